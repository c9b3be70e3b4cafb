// Frames of the tail kept out of the output until the render knows whether
// an echo still follows them. Up to a fixed amount they are held in memory,
// beyond it in an unnamed temporary file, so the memory a render needs does
// not grow with the sample rate.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

namespace render {

// 4 MiB: 12 s of stereo at 44.1 kHz, 5 s at 96 kHz.
constexpr size_t kHeldBackMemoryBytes = size_t{4} << 20;

class HeldBackAudio {
public:
    HeldBackAudio(int channels, size_t memoryBytes = kHeldBackMemoryBytes);
    ~HeldBackAudio();
    HeldBackAudio(const HeldBackAudio&) = delete;
    HeldBackAudio& operator=(const HeldBackAudio&) = delete;

    // Throws RenderError when the temporary file cannot take them.
    void append(const float* interleaved, int64_t frames);
    int64_t frames() const { return memoryFrames() + spilledFrames_; }
    int64_t spilledFrames() const { return spilledFrames_; }

    using Writer = std::function<void(const float* interleaved, int64_t frames)>;
    // Hands every frame held to write, oldest first, and then holds none.
    void release(const Writer& write);

private:
    int64_t memoryFrames() const { return static_cast<int64_t>(memory_.size()) / channels_; }
    void forget();

    int channels_;
    size_t memorySamples_;
    std::vector<float> memory_;  // the oldest frames
    std::FILE* spill_ = nullptr;
    int64_t spilledFrames_ = 0;
};

}  // namespace render
