/*
 * Works out the musical position from the sample count alone, so a block's time info needs nothing
 * carried over from the block before.
 */
#include "host_clock.h"

#include <cmath>

namespace render {

VstTimeInfo clockAt(int64_t samplePosition, double sampleRate, const std::optional<double>& tempo) {
    VstTimeInfo info = {};
    info.samplePos = static_cast<double>(samplePosition);
    info.sampleRate = sampleRate;
    info.flags = kVstTransportPlaying;
    if (tempo) {
        info.tempo = *tempo;
        info.ppqPos = info.samplePos / sampleRate * (*tempo / 60.0);
        // 132000 samples at 48000 Hz and 120 BPM give ppqPos 5.5 and a bar start of 4.
        info.barStartPos = std::floor(info.ppqPos / 4.0) * 4.0;
        info.timeSigNumerator = 4;
        info.timeSigDenominator = 4;
        info.flags |= kVstTempoValid | kVstPpqPosValid | kVstBarsValid | kVstTimeSigValid;
    }
    return info;
}

}  // namespace render
