/*
 * Holds audio frames in order until they are either released to a writer or the object is
 * destroyed. append fills the memory first and sends the rest to a temporary file; release hands
 * out the memory, then the file, and empties both for reuse.
 */
#include "held_back_audio.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "render_error.h"

namespace render {

namespace {

// Reads errno, so it has to be called straight after the failing call.
RenderError spillFailure() {
    return RenderError(std::string("cannot hold the tail in a temporary file: ") + std::strerror(errno));
}

}  // namespace

// Rounded down to whole frames, but at least one, so no frame is split between memory and file.
HeldBackAudio::HeldBackAudio(int channels, size_t memoryBytes)
    : channels_(channels),
      memorySamples_(std::max<size_t>(memoryBytes / sizeof(float) / static_cast<size_t>(channels), 1) *
                     static_cast<size_t>(channels)) {}

HeldBackAudio::~HeldBackAudio() {
    if (spill_ != nullptr) std::fclose(spill_);
}

void HeldBackAudio::append(const float* interleaved, int64_t frames) {
    size_t samples = static_cast<size_t>(frames) * static_cast<size_t>(channels_);
    // Newer frames go to the file once it holds any, so the order stays.
    if (spilledFrames_ == 0) {
        if (memory_.capacity() == 0) memory_.reserve(memorySamples_);
        // With room for 1048576 samples and 1048000 held, 1024 new stereo samples split into 576
        // for memory and 448, or 224 frames, for the file.
        const size_t taken = std::min(samples, memorySamples_ - memory_.size());
        memory_.insert(memory_.end(), interleaved, interleaved + taken);
        interleaved += taken;
        samples -= taken;
    }
    if (samples == 0) return;
    if (spill_ == nullptr && (spill_ = std::tmpfile()) == nullptr) throw spillFailure();
    if (std::fwrite(interleaved, sizeof(float), samples, spill_) != samples) throw spillFailure();
    spilledFrames_ += static_cast<int64_t>(samples) / channels_;
}

// The writer is called at least once, with zero frames if nothing is held. The pointer it gets is
// valid only during the call, as the next block overwrites the memory.
void HeldBackAudio::release(const Writer& write) {
    write(memory_.data(), memoryFrames());
    if (spilledFrames_ > 0) {
        // Buffered samples must reach the file, and the position return to its start, before
        // reading.
        if (std::fflush(spill_) != 0) throw spillFailure();
        std::rewind(spill_);
        // The memory is free again: the file's frames pass through it.
        memory_.resize(memorySamples_);
        const size_t blockFrames = memorySamples_ / static_cast<size_t>(channels_);
        for (int64_t left = spilledFrames_; left > 0;) {
            const size_t frames = std::min(static_cast<size_t>(left), blockFrames);
            const size_t samples = frames * static_cast<size_t>(channels_);
            if (std::fread(memory_.data(), sizeof(float), samples, spill_) != samples) throw spillFailure();
            write(memory_.data(), static_cast<int64_t>(frames));
            left -= static_cast<int64_t>(frames);
        }
    }
    forget();
}

void HeldBackAudio::forget() {
    // Keeps the capacity, so the next append does not allocate again.
    memory_.clear();
    if (spill_ != nullptr) {
        // Also lets the stream change from reading back to writing.
        std::rewind(spill_);
        if (::ftruncate(::fileno(spill_), 0) != 0) throw spillFailure();
    }
    spilledFrames_ = 0;
}

}  // namespace render
