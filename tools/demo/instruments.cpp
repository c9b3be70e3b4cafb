/*
 * Synthesises each note frame by frame into a stereo buffer the caller has already sized. The four
 * instruments share one path: work out a sample from the time or a running state, then pass it to
 * mixIn, which pans it and sums it with what is there, so notes may overlap. Randomness comes only
 * from the seed argument.
 */
#include "instruments.h"

#include <cmath>

namespace demo {

namespace {

constexpr double kPi = 3.14159265358979323846;

// A small linear congruential generator: the same noise everywhere.
class Noise {
public:
    // Multiplying spreads neighbouring seeds apart: 1 starts at 2654435762, 2 wraps round to
    // 1013904227.
    explicit Noise(uint32_t seed) : state_(seed * 2654435761u + 1u) {}
    float next() {
        state_ = state_ * 1664525u + 1013904223u;
        // The low bits of such a generator repeat soonest, so eight are dropped; the 24 left fit a
        // float exactly. 0 gives -1, 8388608 gives 0, and 1 is never reached.
        return static_cast<float>(state_ >> 8) / 8388608.0f - 1.0f;
    }

private:
    uint32_t state_;
};

// Frames outside the buffer are dropped, so a note may ring past its end.
void mixIn(StereoBuffer& buffer, int64_t frame, float sample, float pan) {
    if (frame < 0 || frame >= buffer.frames()) return;
    // Equal-power pan.
    const double angle = (static_cast<double>(pan) + 1.0) * kPi / 4.0;
    // Centre gives pi/4, about 0.707 on both sides; the squares of the two gains sum to 1.
    buffer.left[static_cast<size_t>(frame)] += sample * static_cast<float>(std::cos(angle));
    buffer.right[static_cast<size_t>(frame)] += sample * static_cast<float>(std::sin(angle));
}

int64_t framesOf(double seconds, double sampleRate) { return static_cast<int64_t>(seconds * sampleRate); }

}  // namespace

// Karplus-Strong: a burst of noise circulating through an averaging loop.
void addPluck(StereoBuffer& buffer, int64_t start, double sampleRate, double frequency, float level,
              float pan, uint32_t seed) {
    // Whole frames only, so the pitch is approximate: 44100 / 220 is 200.45 and becomes 200.
    const size_t period = static_cast<size_t>(std::lround(sampleRate / frequency));
    std::vector<float> loop(period);
    Noise noise(seed);
    for (float& sample : loop) sample = noise.next();
    const int64_t length = framesOf(1.6, sampleRate);
    size_t position = 0;
    for (int64_t i = 0; i < length; ++i) {
        const size_t next = (position + 1) % period;
        const float sample = loop[position];
        // Averaging neighbours wears down the high partials first; twice 0.4985 is 0.997, so the
        // low ones fade too.
        loop[position] = 0.4985f * (loop[position] + loop[next]);
        position = next;
        // A short fade-in keeps the attack from clicking.
        const float attack = i < 48 ? static_cast<float>(i) / 48.0f : 1.0f;
        mixIn(buffer, start + i, level * attack * sample, pan);
    }
}

// A sine that falls from 110 Hz to 45 Hz as it dies away.
void addKick(StereoBuffer& buffer, int64_t start, double sampleRate, float level) {
    const int64_t length = framesOf(0.45, sampleRate);
    double phase = 0.0;
    for (int64_t i = 0; i < length; ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        const double frequency = 45.0 + 65.0 * std::exp(-t / 0.04);
        // The phase is summed step by step because the frequency changes; computing it from t
        // alone would bend the pitch wrongly.
        phase += 2.0 * kPi * frequency / sampleRate;
        // The fmin term is a fade-in over the first 0.5 ms.
        const double envelope = std::exp(-t / 0.12) * std::fmin(1.0, t * 2000.0);
        mixIn(buffer, start + i, level * static_cast<float>(envelope * std::sin(phase)), 0.0f);
    }
}

// Noise over a short 185 Hz tone.
void addSnare(StereoBuffer& buffer, int64_t start, double sampleRate, float level, uint32_t seed) {
    Noise noise(seed);
    const int64_t length = framesOf(0.3, sampleRate);
    float previous = 0.0f;
    for (int64_t i = 0; i < length; ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        const float white = noise.next();
        const float bright = white - 0.6f * previous;  // tilt the noise up
        previous = white;
        const double tone = std::sin(2.0 * kPi * 185.0 * t) * std::exp(-t / 0.05);
        // The noise decays more slowly than the tone, so it makes up the tail.
        const double body = 0.55 * static_cast<double>(bright) * std::exp(-t / 0.07);
        mixIn(buffer, start + i, level * static_cast<float>(body + 0.5 * tone), 0.1f);
    }
}

// A tick of high noise.
void addHat(StereoBuffer& buffer, int64_t start, double sampleRate, float level, uint32_t seed) {
    Noise noise(seed);
    const int64_t length = framesOf(0.08, sampleRate);
    float previous = 0.0f;
    for (int64_t i = 0; i < length; ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        const float white = noise.next();
        const float high = white - previous;  // first difference: only the top
        previous = white;
        // A difference of two samples can reach almost 2 either way; the 0.5 brings it back within
        // 1.
        mixIn(buffer, start + i, level * 0.5f * high * static_cast<float>(std::exp(-t / 0.018)), -0.3f);
    }
}

}  // namespace demo
