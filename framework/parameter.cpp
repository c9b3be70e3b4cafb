#include "parameter.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace kzu {

float clamp01(float x) {
    if (x > 1.0f) return 1.0f;
    if (x < 0.0f) return 0.0f;
    return x;
}

namespace {

int32_t labelCount(const Parameter& p) { return static_cast<int32_t>(p.choices.size()); }

// Nearest whole number, halves away from zero, kept inside low..high (a NaN
// gives low). Clamped before rounding: lround's long is 32 bits on armhf, so
// an unclamped value past it would round differently there than on 64 bits.
int32_t nearestWhole(float x, int32_t low, int32_t high) {
    if (!(x > static_cast<float>(low))) return low;
    if (x >= static_cast<float>(high)) return high;
    return static_cast<int32_t>(std::lround(x));
}

}  // namespace

bool Parameter::usesLogMapping() const { return logarithmic && minimum > 0.0f && maximum > 0.0f; }

float Parameter::toPlain(float normalised) const {
    const float n = clamp01(normalised);
    const float min = minimum;
    const float max = maximum;
    switch (kind) {
        case ParameterKind::Integer:
            return std::round(std::fma(n, max - min, min));
        case ParameterKind::Choice: {
            const int32_t labels = labelCount(*this);
            if (labels < 2) return 0.0f;
            long i = std::lround(n * static_cast<float>(labels - 1));
            if (i < 0) i = 0;
            if (i > labels - 1) i = labels - 1;
            return static_cast<float>(i);
        }
        case ParameterKind::Toggle:
            return n >= 0.5f ? 1.0f : 0.0f;
        case ParameterKind::Continuous:
        default:
            if (usesLogMapping()) return min * std::pow(max / min, n);
            if (skew == 1.0f) return std::fma(n, max - min, min);
            return std::fma(max - min, std::pow(n, 1.0f / skew), min);
    }
}

float Parameter::toNormalized(float plain) const {
    switch (kind) {
        case ParameterKind::Choice: {
            const int32_t labels = labelCount(*this);
            if (labels < 2) return 0.0f;
            return clamp01(plain / static_cast<float>(labels - 1));
        }
        case ParameterKind::Toggle:
            return plain >= 0.5f ? 1.0f : 0.0f;
        case ParameterKind::Continuous:
        case ParameterKind::Integer:
        default: {
            const float min = minimum;
            const float max = maximum;
            if (max == min) return 0.0f;
            const float low = min < max ? min : max;
            const float high = min < max ? max : min;
            float p = plain;
            if (p < low) p = low;
            if (p > high) p = high;
            if (kind == ParameterKind::Continuous && usesLogMapping())
                return clamp01(std::log(p / min) / std::log(max / min));
            const float b = (p - min) / (max - min);
            if (kind == ParameterKind::Integer || skew == 1.0f) return clamp01(b);
            return clamp01(std::pow(b, skew));
        }
    }
}

std::string Parameter::formatValue(float plain) const {
    switch (kind) {
        case ParameterKind::Integer: {
            char text[32];
            std::snprintf(text, sizeof text, "%d",
                          static_cast<int>(nearestWhole(plain, INT32_MIN, INT32_MAX)));
            return text;
        }
        case ParameterKind::Choice: {
            const int32_t labels = labelCount(*this);
            if (labels == 0) return std::string();
            return choices[static_cast<size_t>(nearestWhole(plain, 0, labels - 1))];
        }
        case ParameterKind::Toggle:
            return plain >= 0.5f ? "On" : "Off";
        case ParameterKind::Continuous:
        default: {
            char text[64];
            std::snprintf(text, sizeof text, "%.*f", static_cast<int>(decimals),
                          static_cast<double>(plain));
            // A value that rounds to zero from below prints as "-0.00": show it unsigned.
            if (text[0] == '-') {
                bool onlyZeros = true;
                for (const char* c = text + 1; *c != '\0'; ++c)
                    if (*c != '0' && *c != '.') onlyZeros = false;
                if (onlyZeros) return std::string(text + 1);
            }
            return text;
        }
    }
}

bool Parameter::plainFromText(const char* text, float& plain) const {
    if (kind == ParameterKind::Choice) {
        const size_t length = std::strlen(text);
        for (size_t i = 0; i < choices.size(); ++i) {
            if (choices[i].size() == length && std::memcmp(choices[i].data(), text, length) == 0) {
                plain = static_cast<float>(i);
                return true;
            }
        }
        return false;
    }
    char* end = nullptr;
    const double number = std::strtod(text, &end);
    if (end == text) return false;
    // "nan" parses, but no cell may hold it; infinities clamp like any far number.
    if (std::isnan(number)) return false;
    plain = static_cast<float>(number);
    return true;
}

Parameter choiceParameter(const char* id, const char* name, std::vector<std::string>& labels,
                          int32_t defaultIndex) {
    Parameter p;
    p.kind = ParameterKind::Choice;
    p.id = id;
    p.name = name;
    p.choices = std::move(labels);
    labels.clear();
    const int32_t count = static_cast<int32_t>(p.choices.size());
    p.minimum = 0.0f;
    p.maximum = count > 0 ? static_cast<float>(count - 1) : 0.0f;
    p.defaultValue = static_cast<float>(defaultIndex);
    return p;
}

}  // namespace kzu
