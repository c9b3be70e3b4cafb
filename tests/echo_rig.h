// Drives the built Tovi Kelst library through our host the way a DAW would:
// rate and block size, plain parameter values, switch on, then stereo blocks.
// Also the test signals, made from integer and IEEE arithmetic only, so every
// architecture feeds the plug-in the same bits.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <memory>
#include <string>
#include <vector>

#include "noise.h"
#include "program_table.h"
#include "vst_host.h"

namespace echotest {

using tovi::kAge;
using tovi::kDuck;
using tovi::kFeedback;
using tovi::kMix;
using tovi::kParameterCount;
using tovi::kTime;
using tovi::kVolume;
using tovi::kWobble;

// Plain values in the units the user sees: dB, "Time" label index, percent.
// A fresh Settings holds the parameters' defaults.
struct Settings {
    float volume = tovi::kParameters[kVolume].defaultValue;
    float time = tovi::kParameters[kTime].defaultValue;
    float feedback = tovi::kParameters[kFeedback].defaultValue;
    float mix = tovi::kParameters[kMix].defaultValue;
    float age = tovi::kParameters[kAge].defaultValue;
    float wobble = tovi::kParameters[kWobble].defaultValue;
    float duck = tovi::kParameters[kDuck].defaultValue;

    float plain(int32_t index) const {
        const float all[kParameterCount] = {volume, time, feedback, mix, age, wobble, duck};
        return all[index];
    }
};

// A factory program by value, to set it as automation would.
inline Settings program(int32_t index) {
    const float* v = tovi::kPrograms[index].plainValues;
    return {v[kVolume], v[kTime], v[kFeedback], v[kMix], v[kAge], v[kWobble], v[kDuck]};
}

// The host's normalised value for a plain one.
inline float normalised(int32_t index, float plain) { return tovi::normalisedValue(index, plain); }

struct Stereo {
    std::vector<float> left;
    std::vector<float> right;

    Stereo() = default;
    explicit Stereo(size_t frames) : left(frames, 0.0f), right(frames, 0.0f) {}
    size_t frames() const { return left.size(); }

    // Bit for bit, so NaNs and signed zeros count too. A failure says where
    // the two first part: frame, channel and both values.
    testing::AssertionResult operator==(const Stereo& other) const {
        if (frames() != other.frames() || other.left.size() != other.right.size())
            return testing::AssertionFailure() << frames() << " frames against " << other.frames();
        for (size_t i = 0; i < frames(); ++i) {
            const std::vector<float>* channels[2][2] = {{&left, &other.left}, {&right, &other.right}};
            for (int channel = 0; channel < 2; ++channel) {
                const float a = (*channels[channel][0])[i];
                const float b = (*channels[channel][1])[i];
                if (std::memcmp(&a, &b, sizeof a) != 0)
                    return testing::AssertionFailure()
                           << "first differ at frame " << i << ", channel " << channel << ": "
                           << std::setprecision(9) << a << " against " << b;
            }
        }
        return testing::AssertionSuccess() << "the same " << frames() << " frames";
    }
};

using kzuhost::Noise;

// A noise burst, then a quieter sine from a rotation recurrence (no sinf,
// whose last bit may differ between C libraries), then silence.
inline Stereo phrase(size_t frames, double rate, float level = 0.5f, uint32_t seed = 7) {
    Stereo signal(frames);
    Noise noise(seed);
    const size_t burst = static_cast<size_t>(rate * 0.03);
    const size_t toneEnd = frames - frames / 4;
    const float turn = 2.0f * 3.14159265f * 330.0f / static_cast<float>(rate);
    float s = 0.0f;
    float c = 1.0f;
    for (size_t i = 0; i < frames; ++i) {
        if (i < burst) {
            signal.left[i] = noise.next(level);
            signal.right[i] = noise.next(level);
        } else if (i < toneEnd) {
            s = s + turn * c;
            c = c - turn * s;
            signal.left[i] = 0.5f * level * s;
            signal.right[i] = 0.25f * level * c;
        }
    }
    return signal;
}

inline Stereo noise(size_t frames, float level, uint32_t seed) {
    Stereo signal(frames);
    Noise source(seed);
    for (size_t i = 0; i < frames; ++i) {
        signal.left[i] = source.next(level);
        signal.right[i] = source.next(level);
    }
    return signal;
}

// A plug-in library opened once for the whole test program. One that cannot
// be opened ends the program: every test after it would fail the same way.
template <typename Library>
const Library& openedOnce(const char* path) {
    static std::unique_ptr<Library> loaded;
    if (!loaded) {
        std::string error;
        loaded = Library::open(path, error);
        if (!loaded) {
            std::fprintf(stderr, "cannot load %s: %s\n", path, error.c_str());
            std::abort();
        }
    }
    return *loaded;
}

inline const kzuhost::Library& library() {
    // KZU_TOVIKELST_PLUGIN: another build of the plug-in to run the same
    // renders through (the one held to the baseline echo loop).
    const char* chosen = std::getenv("KZU_TOVIKELST_PLUGIN");
    return openedOnce<kzuhost::Library>(chosen != nullptr && chosen[0] != '\0' ? chosen : TOVIKELST_PLUGIN);
}

// Renders frames begin to end in blocks of blockSize (the last one may be shorter).
inline void render(kzuhost::Instance& instance, const Stereo& in, Stereo& out, size_t begin, size_t end,
                   int32_t blockSize) {
    for (size_t at = begin; at < end; at += static_cast<size_t>(blockSize)) {
        const int32_t frames = static_cast<int32_t>(std::min(static_cast<size_t>(blockSize), end - at));
        float* inputs[2] = {const_cast<float*>(&in.left[at]), const_cast<float*>(&in.right[at])};
        float* outputs[2] = {&out.left[at], &out.right[at]};
        instance.processReplacing(inputs, outputs, frames);
    }
}
inline Stereo render(kzuhost::Instance& instance, const Stereo& in, int32_t blockSize = 512) {
    Stereo out(in.frames());
    render(instance, in, out, 0, in.frames(), blockSize);
    return out;
}

// Wobble 0, Feedback 0, wet only, no ducking, no lo-fi: one clean tap.
inline Settings cleanTap(float time) {
    Settings s;
    s.time = time;
    s.feedback = 0.0f;
    s.mix = 100.0f;
    s.age = 0.0f;
    s.wobble = 0.0f;
    s.duck = 0.0f;
    return s;
}

// One switched-on instance.
class Echo {
public:
    Echo(double rate, const Settings& settings, int32_t blockSize = 512) {
        std::string error;
        instance_ = kzuhost::Instance::create(library(), error);
        if (!instance_) {
            ADD_FAILURE() << error;
            return;
        }
        instance_->setSampleRate(rate);
        instance_->setBlockSize(blockSize);
        set(settings);
        instance_->resume();
    }

    kzuhost::Instance& host() { return *instance_; }

    void set(int32_t index, float plain) { instance_->setParameter(index, normalised(index, plain)); }
    void set(const Settings& settings) {
        for (int32_t index = 0; index < kParameterCount; ++index) set(index, settings.plain(index));
    }
    void setProgram(int32_t index) { instance_->setProgram(index); }

    void render(const Stereo& in, Stereo& out, int32_t blockSize) {
        echotest::render(*instance_, in, out, 0, in.frames(), blockSize);
    }
    void render(const Stereo& in, Stereo& out, size_t begin, size_t end, int32_t blockSize) {
        echotest::render(*instance_, in, out, begin, end, blockSize);
    }
    Stereo render(const Stereo& in, int32_t blockSize = 512) {
        return echotest::render(*instance_, in, blockSize);
    }

private:
    std::unique_ptr<kzuhost::Instance> instance_;
};

}  // namespace echotest
