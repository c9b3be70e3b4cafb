/*
 * Pulls fixed-size blocks from the input, runs them through the plug-in and sorts the resulting
 * frames by output position into dropped latency, body and tail. Body frames go straight to
 * OutputStage, which counts and meters them as they are written. Tail frames either run to a fixed
 * length or pass TailGate, while HeldBackAudio keeps those not yet decided on. The plug-in is
 * handed full blocks throughout, padded with silence once the input runs short, so
 * report.processedFrames gives both the clock's time and the position the split is worked out
 * from.
 */
#include "offline_render.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

#include "held_back_audio.h"
#include "host_clock.h"
#include "render_error.h"
#include "tail_gate.h"

namespace render {

namespace {

int64_t countNonFinite(const float* samples, int64_t count) {
    int64_t found = 0;
    for (int64_t i = 0; i < count; ++i) found += std::isfinite(samples[i]) ? 0 : 1;
    return found;
}

// Planar buffers for the plug-in and the pointer arrays it is handed.
struct Channels {
    Channels(int count, int32_t frames)
        : samples(static_cast<size_t>(count), std::vector<float>(static_cast<size_t>(frames))) {
        // The pointers lead into the inner vectors' own buffers, so no channel may be resized
        // afterwards, and a copied Channels would still point at the original's samples.
        for (std::vector<float>& channel : samples) pointers.push_back(channel.data());
        // With no channels, one null entry still gives the plug-in a real array to look at.
        if (pointers.empty()) pointers.push_back(nullptr);
    }
    std::vector<std::vector<float>> samples;
    std::vector<float*> pointers;
};

// A mono file feeds every input; a mono plug-in hears the mix of all
// channels; otherwise channel to input: inputs beyond the file's channels
// hear silence, and channels beyond the inputs are left out (the tool says
// so before the render).
void deinterleave(const float* interleaved, int fileChannels, int64_t frames, Channels& inputs) {
    const int count = static_cast<int>(inputs.samples.size());
    for (int input = 0; input < count; ++input) {
        float* target = inputs.samples[static_cast<size_t>(input)].data();
        for (int64_t frame = 0; frame < frames; ++frame) {
            const float* source = interleaved + frame * fileChannels;
            if (fileChannels == 1) {
                target[frame] = source[0];
            } else if (count == 1) {
                // The mean, not the sum: 1.0 in both channels of a stereo file stays 1.0 instead
                // of reaching 2.0.
                float sum = 0.0f;
                for (int channel = 0; channel < fileChannels; ++channel) sum += source[channel];
                target[frame] = sum / static_cast<float>(fileChannels);
            } else {
                target[frame] = input < fileChannels ? source[input] : 0.0f;
            }
        }
        // The buffers still hold the preceding block. After a read of 200 frames into a block of
        // 512, frames 200 to 511 are cleared here, and after a read of 0 the whole block is.
        std::fill(target + frames, target + inputs.samples[static_cast<size_t>(input)].size(), 0.0f);
    }
}

void interleave(const Channels& outputs, int32_t frames, std::vector<float>& interleaved) {
    const size_t count = outputs.samples.size();
    for (size_t channel = 0; channel < count; ++channel) {
        const float* source = outputs.samples[channel].data();
        for (int32_t frame = 0; frame < frames; ++frame)
            interleaved[static_cast<size_t>(frame) * count + channel] = source[frame];
    }
}

// Writes the output and keeps its books.
class OutputStage {
public:
    OutputStage(OutputSound& sound, int channels, bool countClipping, RenderReport& report)
        : sound_(sound), channels_(channels), countClipping_(countClipping), report_(report) {}

    void write(const float* interleaved, int64_t frames) {
        if (frames <= 0) return;
        const int64_t samples = frames * channels_;
        for (int64_t i = 0; i < samples; ++i) {
            const float sample = interleaved[i];
            // An infinity counts as non-finite only, not as clipped too, and exactly 1.0 is still
            // within range.
            if (!std::isfinite(sample))
                ++report_.nonFiniteSamples;
            else if (countClipping_ && std::fabs(sample) > 1.0f)
                ++report_.clippedSamples;
        }
        report_.output.add(interleaved, samples);
        sound_.write(interleaved, frames);
        report_.outputFrames += frames;
    }

private:
    OutputSound& sound_;
    int channels_;
    bool countClipping_;
    RenderReport& report_;
};

}  // namespace

RenderReport renderOffline(kzuhost::Instance& instance, InputSound& input, OutputSound& output,
                           const RenderSettings& settings, ProgressBar& progress) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    RenderReport report;

    const AEffect* effect = instance.effect();
    const int32_t block = settings.blockSize;
    const int fileChannels = input.channels();
    const int outputChannels = effect->numOutputs;
    const double rate = input.sampleRate();
    Channels inputs(effect->numInputs, block);
    Channels outputs(outputChannels, block);
    std::vector<float> fileBlock(static_cast<size_t>(block) * static_cast<size_t>(fileChannels));
    std::vector<float> outputBlock(static_cast<size_t>(block) * static_cast<size_t>(outputChannels));
    OutputStage stage(output, outputChannels, settings.countClipping, report);

    // Latency is compensated: the first frames out are dropped and the
    // same number are rendered at the end.
    const int64_t latency = effect->initialDelay > 0 ? effect->initialDelay : 0;
    // -1 stands for ringing out until quiet; 0.5 s at 44100 Hz gives 22050 frames.
    const int64_t fixedTail = settings.tailSeconds ? std::llround(*settings.tailSeconds * rate) : -1;
    TailGate gate(std::llround(kTailSilenceSeconds * rate), std::llround(kTailCapSeconds * rate),
                  kTailThreshold);
    HeldBackAudio heldBack(outputChannels);  // tail frames not yet known to be worth keeping
    int64_t tailFrames = 0;
    bool inputDone = false;
    const int64_t expectedInput = input.frames();

    for (;;) {
        if (settings.interrupted != nullptr && *settings.interrupted != 0)
            throw interruption(*settings.interrupted);
        int64_t got = 0;
        if (!inputDone) {
            got = input.read(fileBlock.data(), block);
            report.input.add(fileBlock.data(), got * fileChannels);
            report.inputNonFiniteSamples += countNonFinite(fileBlock.data(), got * fileChannels);
            report.inputFrames += got;
            // A read shorter than the block is taken as the end. A file of exactly two blocks
            // therefore ends on the third read, which brings 0 frames.
            if (got < block) inputDone = true;
            if (inputDone && report.inputFrames == 0)
                throw RenderError("input holds no audio (0 frames could be read)");
        }
        deinterleave(fileBlock.data(), fileChannels, got, inputs);
        // The clock is set before processedFrames grows, so it names the first sample of this
        // block.
        instance.setTimeInfo(clockAt(report.processedFrames, rate, settings.tempo));
        instance.processReplacing(inputs.pointers.data(), outputs.pointers.data(), block);
        interleave(outputs, block, outputBlock);

        // Split the block by output position: dropped latency, body, tail.
        const int64_t firstPosition = report.processedFrames - latency;
        report.processedFrames += block;
        int64_t offset = firstPosition < 0 ? std::min<int64_t>(-firstPosition, block) : 0;
        const int64_t bodyEnd = inputDone ? report.inputFrames : INT64_MAX;
        const int64_t bodyFrames =
            std::max<int64_t>(0, std::min<int64_t>(block - offset, bodyEnd - (firstPosition + offset)));
        stage.write(outputBlock.data() + offset * outputChannels, bodyFrames);
        offset += bodyFrames;
        const int64_t tailPart = block - offset;
        const float* tail = outputBlock.data() + offset * outputChannels;
        bool finished = false;
        if (inputDone && fixedTail >= 0) {
            const int64_t wanted = std::min(tailPart, fixedTail - tailFrames);
            stage.write(tail, wanted);
            tailFrames += wanted;
            finished = tailFrames >= fixedTail;
        } else if (inputDone && tailPart > 0) {
            // Read before add, which may change it. The release count starts from the oldest held
            // frame: with 1000 held and 1200 released, the held frames go out first, then the
            // first 200 of this block, and the rest of the block is held in turn.
            const int64_t heldBefore = gate.held();
            const int64_t release = gate.add(tail, tailPart, outputChannels);
            int64_t fresh = 0;  // frames of this block released with the held ones
            if (release > 0) {
                heldBack.release([&](const float* frames, int64_t count) { stage.write(frames, count); });
                fresh = release - heldBefore;
                stage.write(tail, fresh);
            }
            heldBack.append(tail + fresh * outputChannels, tailPart - fresh);
            finished = gate.finished();
            // Reaching the cap, 1440000 frames at 48000 Hz, is what tells a tail cut short from
            // one that fell quiet.
            report.tailCapped = finished && gate.seen() >= std::llround(kTailCapSeconds * rate);
            if (finished) report.silenceLeftOut = gate.held();
        }
        // Until the input ends, its announced length is only an estimate, so a file that yields
        // more frames raises the plan.
        const int64_t inputLength =
            inputDone ? report.inputFrames : std::max(expectedInput, report.inputFrames);
        const int64_t planned = inputLength + latency + std::max<int64_t>(fixedTail, 0);
        progress.update(report.processedFrames, inputDone && fixedTail < 0 ? 0 : planned, rate);
        if (finished) break;
    }
    progress.finish();
    report.wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    return report;
}

}  // namespace render
