/*
 * Plays a buffer through one plug-in program in blocks. The constructor prepares the instance, and
 * process then sets the clock before each block and advances a position that carries on from call
 * to call, so successive buffers form one timeline. The echo measurement builds its own render, so
 * no earlier sound is left in it.
 */
#include "program_render.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "host_clock.h"

namespace demo {

namespace {

constexpr int32_t kBlock = 512;

}  // namespace

ProgramRender::ProgramRender(const kzuhost::Library& library, int32_t program, double sampleRate,
                             double tempo)
    : sampleRate_(sampleRate), tempo_(tempo) {
    std::string error;
    instance_ = kzuhost::Instance::create(library, error);
    // Throwing here means no object exists with a null instance_, which the other methods
    // dereference unchecked.
    if (!instance_) throw std::runtime_error(error);
    instance_->dispatch(effOpen);
    instance_->setSampleRate(sampleRate);
    // The largest block process hands over.
    instance_->setBlockSize(kBlock);
    instance_->setProgram(program);
    instance_->resume();
}

StereoBuffer ProgramRender::process(const StereoBuffer& input) {
    StereoBuffer output;
    output.left.assign(input.left.size(), 0.0f);
    output.right.assign(input.right.size(), 0.0f);
    for (int64_t start = 0; start < input.frames(); start += kBlock) {
        // The last block may be shorter: 1200 frames run as 512, 512 and 176.
        const int32_t frames = static_cast<int32_t>(std::min<int64_t>(kBlock, input.frames() - start));
        const size_t at = static_cast<size_t>(start);
        // Both channels must be equally long, since frames() counts only the left.
        float* inputs[2] = {const_cast<float*>(&input.left[at]), const_cast<float*>(&input.right[at])};
        float* outputs[2] = {&output.left[at], &output.right[at]};
        instance_->setTimeInfo(render::clockAt(position_, sampleRate_, tempo_));
        instance_->processReplacing(inputs, outputs, frames);
        position_ += frames;
    }
    return output;
}

double firstEchoSeconds(const kzuhost::Library& library, int32_t program, double sampleRate, double tempo) {
    ProgramRender render(library, program, sampleRate, tempo);
    StereoBuffer click;
    click.left.assign(static_cast<size_t>(4.0 * sampleRate), 0.0f);
    click.right = click.left;
    click.left[0] = click.right[0] = 0.5f;
    const StereoBuffer heard = render.process(click);
    // The dry click is heard at once; after it the line is silent until the
    // echo comes round.
    for (int64_t frame = 2; frame < heard.frames(); ++frame) {
        const size_t i = static_cast<size_t>(frame);
        // The threshold is 1/5000 of the click's 0.5, and either channel may cross it.
        if (std::fabs(heard.left[i]) > 1e-4f || std::fabs(heard.right[i]) > 1e-4f)
            return static_cast<double>(frame) / sampleRate;
    }
    // Nothing was heard within the four seconds rendered.
    return -1.0;
}

}  // namespace demo
