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
#include <memory>
#include <string>
#include <vector>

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
    bool operator==(const Stereo& other) const {
        return bitsEqual(left, other.left) && bitsEqual(right, other.right);
    }

    // Bit-for-bit, so NaNs and signed zeros count too.
    static bool bitsEqual(const std::vector<float>& a, const std::vector<float>& b) {
        return a.size() == b.size() &&
               (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
    }
};

// Deterministic noise in [-amplitude, amplitude): 24 random bits, exact scaling.
class Noise {
public:
    explicit Noise(uint32_t seed) : state_(seed != 0 ? seed : 1u) {}
    float next(float amplitude) {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        const float unit = static_cast<float>(state_ >> 8) * (1.0f / 16777216.0f);
        return (2.0f * unit - 1.0f) * amplitude;
    }

private:
    uint32_t state_;
};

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

inline const kzuhost::Library& library() {
    static std::unique_ptr<kzuhost::Library> loaded;
    if (!loaded) {
        std::string error;
        // KZU_TOVIKELST_PLUGIN: another build of the plug-in to run the same
        // renders through (the one held to the baseline echo loop).
        const char* chosen = std::getenv("KZU_TOVIKELST_PLUGIN");
        const char* path = chosen != nullptr && chosen[0] != '\0' ? chosen : TOVIKELST_PLUGIN;
        loaded = kzuhost::Library::open(path, error);
        if (!loaded) {
            std::fprintf(stderr, "cannot load %s: %s\n", path, error.c_str());
            std::abort();
        }
    }
    return *loaded;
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

    // Renders in blocks of blockSize (the last one may be shorter).
    void render(const Stereo& in, Stereo& out, int32_t blockSize) {
        render(in, out, 0, in.frames(), blockSize);
    }
    void render(const Stereo& in, Stereo& out, size_t begin, size_t end, int32_t blockSize) {
        for (size_t at = begin; at < end; at += static_cast<size_t>(blockSize)) {
            const int32_t frames = static_cast<int32_t>(
                std::min(static_cast<size_t>(blockSize), end - at));
            float* inputs[2] = {const_cast<float*>(&in.left[at]), const_cast<float*>(&in.right[at])};
            float* outputs[2] = {&out.left[at], &out.right[at]};
            instance_->processReplacing(inputs, outputs, frames);
        }
    }
    Stereo render(const Stereo& in, int32_t blockSize = 512) {
        Stereo out(in.frames());
        render(in, out, blockSize);
        return out;
    }

private:
    std::unique_ptr<kzuhost::Instance> instance_;
};

}  // namespace echotest
