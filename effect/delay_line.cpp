#include "delay_line.h"

namespace tovi {

DelayLineSize delayLineSize(double rate) {
    // kLineSeconds widened from its float: 3.0999999046325684.
    const int64_t n = static_cast<int64_t>(rate * static_cast<double>(kLineSeconds));
    int64_t length = 16;
    while (length < n + 3) length *= 2;
    return {length, n + 1};
}

}  // namespace tovi
