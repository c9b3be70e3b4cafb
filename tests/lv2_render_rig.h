// Renders through the LV2 plug-in with our own minimal host, block by block
// as the golden renders do, so its output can be held against the VST 2
// plug-in's bit for bit.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "echo_rig.h"
#include "lv2_host.h"
#include "tovi_kelst.h"

namespace lv2test {

using echotest::Settings;
using echotest::Stereo;

inline kzulv2::PortLayout layout() {
    const tovi::ToviKelst effect;
    return kzulv2::PortLayout{effect.numInputs, effect.numOutputs, effect.parameterCount()};
}

inline const lv2host::Library& library() {
    return echotest::openedOnce<lv2host::Library>(TOVIKELST_LV2_BINARY);
}

// One activated instance whose controls hold the settings; a tempo above 0
// goes out as a time:Position before the first block.
class Echo {
public:
    Echo(double rate, const Settings& settings, float tempo) {
        instance_ = lv2host::Instance::create(library(), rate, layout());
        if (!instance_) {
            ADD_FAILURE() << "instantiate refused " << rate;
            return;
        }
        set(settings);
        if (tempo > 0.0f) instance_->sendTempo(tempo);
        instance_->activate();
    }

    lv2host::Instance& host() { return *instance_; }
    void set(int32_t index, float plain) { instance_->control(index) = plain; }
    void set(const Settings& settings) {
        for (int32_t index = 0; index < echotest::kParameterCount; ++index) set(index, settings.plain(index));
    }
    // A preset load, as hosts do it: the preset's values written to the ports.
    void setProgram(int32_t index) { set(echotest::program(index)); }

    void render(const Stereo& in, Stereo& out, size_t begin, size_t end) {
        const uint32_t frames = static_cast<uint32_t>(end - begin);
        const kzulv2::PortLayout& ports = instance_->layout();
        std::copy(&in.left[begin], &in.left[end], instance_->audio(ports.firstInput()));
        std::copy(&in.right[begin], &in.right[end], instance_->audio(ports.firstInput() + 1));
        instance_->run(frames);
        instance_->clearTime();
        std::copy(instance_->audio(ports.firstOutput()), instance_->audio(ports.firstOutput()) + frames,
                  &out.left[begin]);
        std::copy(instance_->audio(ports.firstOutput() + 1),
                  instance_->audio(ports.firstOutput() + 1) + frames, &out.right[begin]);
    }
    Stereo render(const Stereo& in, size_t block) {
        Stereo out(in.frames());
        for (size_t at = 0; at < in.frames(); at += block)
            render(in, out, at, std::min(in.frames(), at + block));
        return out;
    }

private:
    std::unique_ptr<lv2host::Instance> instance_;
};

}  // namespace lv2test
