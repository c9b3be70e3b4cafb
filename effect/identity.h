// Who the effect says it is to a host.
#pragma once

#include <cstdint>

namespace tovi {

constexpr const char* kEffectName = "Tovi Kelst";
constexpr const char* kVendorName = "Kalve Murdo";
constexpr int32_t kUniqueId = ('K' << 24) | ('m' << 16) | ('T' << 8) | 'k';
constexpr int32_t kEffectVersion = 1100;

}  // namespace tovi
