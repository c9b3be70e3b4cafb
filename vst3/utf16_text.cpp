#include "utf16_text.h"

#include <cstdint>

namespace kzuvst3 {

namespace {

constexpr uint32_t kReplacement = 0xFFFD;

// The next code point of UTF-8 text at i; a malformed byte counts as one U+FFFD.
uint32_t nextCodePoint(const std::string& text, size_t& i) {
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
    const uint8_t lead = byte(i);
    size_t extra = 0;
    uint32_t point = lead;
    if (lead < 0x80) {
        ++i;
        return point;
    }
    if (lead >= 0xC2 && lead < 0xE0) {
        extra = 1;
        point = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead < 0xF0) {
        extra = 2;
        point = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead < 0xF5) {
        extra = 3;
        point = lead & 0x07u;
    } else {
        ++i;
        return kReplacement;
    }
    if (text.size() - i <= extra) {
        ++i;
        return kReplacement;
    }
    for (size_t k = 1; k <= extra; ++k) {
        const uint8_t next = byte(i + k);
        if ((next & 0xC0u) != 0x80u) {
            ++i;
            return kReplacement;
        }
        point = (point << 6) | (next & 0x3Fu);
    }
    i += extra + 1;
    return point > 0x10FFFF ? kReplacement : point;
}

void appendUtf8(std::string& text, uint32_t point) {
    if (point < 0x80) {
        text += static_cast<char>(point);
    } else if (point < 0x800) {
        text += static_cast<char>(0xC0 | (point >> 6));
        text += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        text += static_cast<char>(0xE0 | (point >> 12));
        text += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (point & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (point >> 18));
        text += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (point & 0x3F));
    }
}

}  // namespace

void copyUtf16(TChar* destination, size_t capacity, const std::string& text) {
    if (destination == nullptr || capacity == 0) return;
    size_t written = 0;
    for (size_t i = 0; i < text.size();) {
        const uint32_t point = nextCodePoint(text, i);
        const size_t units = point >= 0x10000 ? 2 : 1;
        if (written + units > capacity - 1) break;
        if (units == 2) {
            const uint32_t v = point - 0x10000;
            destination[written++] = static_cast<TChar>(0xD800 + (v >> 10));
            destination[written++] = static_cast<TChar>(0xDC00 + (v & 0x3FF));
        } else {
            destination[written++] = static_cast<TChar>(point);
        }
    }
    destination[written] = 0;
}

std::string fromUtf16(const TChar* text, size_t limit) {
    std::string result;
    if (text == nullptr) return result;
    for (size_t i = 0; i < limit && text[i] != 0; ++i) {
        const uint32_t unit = text[i];
        uint32_t point = unit;
        if (unit >= 0xD800 && unit < 0xDC00) {
            const uint32_t low = i + 1 < limit ? static_cast<uint32_t>(text[i + 1]) : 0;
            if (low >= 0xDC00 && low < 0xE000) {
                point = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            } else {
                point = kReplacement;
            }
        } else if (unit >= 0xDC00 && unit < 0xE000) {
            point = kReplacement;
        }
        appendUtf8(result, point);
    }
    return result;
}

}  // namespace kzuvst3
