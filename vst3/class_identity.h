// Who the plug-in is to a VST 3 host beyond what the effect says of itself:
// the class id, which hosts store in their sessions and so never changes,
// and where the class is filed.
#pragma once

#include "vst3_interfaces.h"

namespace kzuvst3 {

constexpr Uid kClassId = makeUid(0xDE696F11, 0x58130BAF, 0xEF2D117B, 0x364DDCB5);
constexpr const char8* kSubCategories = "Fx|Delay";
// The interface version these declarations follow.
constexpr const char8* kSdkVersion = "VST 3.7";

}  // namespace kzuvst3
