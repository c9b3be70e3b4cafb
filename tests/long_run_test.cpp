// Ten minutes of hostile audio through the loop at its hottest: Feedback
// 110 %, Age 100 %, with bursts of NaN, infinities, denormals and full-scale
// square waves in the input and random automation and tempo changes between
// blocks of random length. Rendered offline as fast as the machine goes, so it
// carries the ctest label "long" and runs natively only.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <vector>

#include "echo_rig.h"
#include "output_bound.h"

namespace {

using echotest::Echo;
using echotest::Settings;
using echotest::Stereo;

constexpr double kRate = 48000.0;
constexpr int64_t kFrames = 10 * 60 * 48000;
constexpr int32_t kLargestBlock = 2048;

// Input made of segments of one kind each; bad values come in short bursts.
class HostileInput {
public:
    explicit HostileInput(uint32_t seed) : random_(seed), noise_(seed) {}

    void fill(float* left, float* right, int32_t frames) {
        for (int32_t i = 0; i < frames; ++i) {
            if (remaining_ == 0) startSegment();
            --remaining_;
            ++phase_;
            left[i] = sample(0);
            right[i] = sample(1);
        }
    }

    int64_t badSamples = 0;  // NaN or infinite, counted per channel

private:
    enum Kind { kNoise, kSquare, kNaN, kInfinity, kDenormal, kSilence, kKinds };

    void startSegment() {
        kind_ = static_cast<Kind>(random_() % kKinds);
        const bool burst = kind_ == kNaN || kind_ == kInfinity;
        remaining_ = burst ? 1 + random_() % 64 : 2400 + random_() % 96000;
        level_ = static_cast<float>(1 + random_() % 1000) / 1000.0f;
        period_ = static_cast<uint32_t>(2 + random_() % 2000);
        channels_ = static_cast<uint32_t>(1 + random_() % 3);  // 1 left, 2 right, 3 both
        phase_ = 0;
    }

    float sample(int channel) {
        const bool hit = (channels_ >> channel) & 1;
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float infinity = std::numeric_limits<float>::infinity();
        float x = 0.0f;
        switch (kind_) {
            case kNoise: x = noise_.next(level_); break;
            case kSquare: x = (phase_ / (period_ / 2)) % 2 == 0 ? 1.0f : -1.0f; break;
            case kNaN: x = hit ? nan : noise_.next(1.0f); break;
            case kInfinity: x = hit ? (phase_ % 2 == 0 ? infinity : -infinity) : noise_.next(1.0f); break;
            case kDenormal:
                x = (phase_ % 2 == 0 ? 1.0f : -1.0f) * 1e-40f * static_cast<float>(1 + phase_ % 7);
                break;
            default: break;
        }
        if (!std::isfinite(x)) ++badSamples;
        return x;
    }

    std::mt19937 random_;
    echotest::Noise noise_;
    Kind kind_ = kSilence;
    uint32_t remaining_ = 0;
    float level_ = 1.0f;
    uint32_t period_ = 2;
    uint32_t channels_ = 3;
    uint32_t phase_ = 0;
};

struct Verdict {
    int64_t outOfBound = 0;  // at finite input: beyond the bound, NaN or infinite
    float loudest = 0.0f;
};

void judge(const float* in, const float* out, int32_t frames, Verdict& verdict) {
    for (int32_t i = 0; i < frames; ++i) {
        // A bad input sample still reaches its own output through the dry path.
        if (!std::isfinite(in[i])) continue;
        if (!(std::fabs(out[i]) <= echotest::outputBound(in[i]))) ++verdict.outOfBound;
        if (std::fabs(out[i]) > verdict.loudest) verdict.loudest = std::fabs(out[i]);
    }
}

int64_t nonZero(const Stereo& out, size_t from) {
    int64_t count = 0;
    for (size_t i = from; i < out.frames(); ++i) count += (out.left[i] != 0.0f) + (out.right[i] != 0.0f);
    return count;
}

TEST(LongRun, TenHostileMinutesAtFullFeedbackAndAge) {
    Settings hot;
    hot.feedback = 110.0f;
    hot.age = 100.0f;
    Echo echo(kRate, hot, kLargestBlock);
    kzuhost::Instance& host = echo.host();
    host.setTempo(120.0);

    // Everything but Feedback and Age moves; the tempo now and then too,
    // nonsense included.
    const int32_t automated[] = {echotest::kVolume, echotest::kTime, echotest::kMix, echotest::kWobble,
                                 echotest::kDuck};
    const double tempos[] = {
        120.0, 33.0, 240.0, 0.0, 1.0, 999.0, 20.0, 300.0, std::numeric_limits<double>::quiet_NaN()};
    std::mt19937 random(2024);
    HostileInput input(77);
    std::vector<float> inLeft(kLargestBlock), inRight(kLargestBlock);
    std::vector<float> outLeft(kLargestBlock), outRight(kLargestBlock);
    Verdict verdict;
    int64_t blocks = 0;
    for (int64_t done = 0; done < kFrames; ++blocks) {
        const int32_t frames =
            static_cast<int32_t>(std::min<int64_t>(1 + random() % kLargestBlock, kFrames - done));
        for (int32_t index : automated)
            if (random() % 4 == 0) host.setParameter(index, static_cast<float>(random() % 1001) / 1000.0f);
        if (random() % 256 == 0) host.setTempo(tempos[random() % 9]);
        input.fill(inLeft.data(), inRight.data(), frames);
        float* inputs[2] = {inLeft.data(), inRight.data()};
        float* outputs[2] = {outLeft.data(), outRight.data()};
        host.processReplacing(inputs, outputs, frames);
        judge(inLeft.data(), outLeft.data(), frames, verdict);
        judge(inRight.data(), outRight.data(), frames, verdict);
        done += frames;
    }
    std::printf(
        "%lld frames in %lld blocks, %lld bad input samples, loudest output %.4f "
        "(bound for full scale %.4f)\n",
        static_cast<long long>(kFrames), static_cast<long long>(blocks),
        static_cast<long long>(input.badSamples), static_cast<double>(verdict.loudest),
        static_cast<double>(echotest::outputBound(1.0f)));
    EXPECT_GT(input.badSamples, 0);
    EXPECT_EQ(verdict.outOfBound, 0);

    // At 110 % the loop may ring for ever, so the tail decays with the
    // feedback off: a NaN or infinity left anywhere in the line would surface
    // when a tap passes it, and stay in the filters.
    const Stereo silence(static_cast<size_t>(6 * kRate));
    host.setParameter(echotest::kFeedback, 0.0f);
    const Stereo tail = echo.render(silence, 512);
    EXPECT_EQ(nonZero(tail, static_cast<size_t>(5 * kRate)), 0) << "the last second of the tail";

    // Back at full feedback, a reset leaves nothing to circulate.
    host.setParameter(echotest::kFeedback, 1.0f);
    host.resume();
    EXPECT_EQ(nonZero(echo.render(silence, 512), 0), 0) << "silence after a reset";
}

}  // namespace
