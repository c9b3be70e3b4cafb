#include "smoother.h"

#include <cmath>

namespace tovi {

float smoothingCoefficient(float rate, float seconds) {
    const float samples = rate * seconds;
    if (samples <= 1.0f) return 1.0f;  // no smoothing rather than a division by almost nothing
    return 1.0f - std::exp(-1.0f / samples);
}

}  // namespace tovi
