// Renders through the VST 3 plug-in with our own minimal host, block by block
// as the golden renders do, so its output can be held against the VST 2
// plug-in's bit for bit. Settings, programs and bypass travel as a VST 3
// host's automation does: points at the start of the next block's queues.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "chunk_builder.h"
#include "echo_rig.h"
#include "golden_renders.h"
#include "vst3_host.h"

namespace vst3test {

using echotest::Settings;
using echotest::Stereo;
using vst3host::ParamID;

inline const vst3host::Module& module() {
    return echotest::openedOnce<vst3host::Module>(TOVIKELST_VST3_BINARY);
}

inline std::unique_ptr<vst3host::Instance> create() {
    std::string error;
    auto instance = vst3host::Instance::create(module(), error);
    EXPECT_NE(instance, nullptr) << error;
    return instance;
}

// Where the controller lists the controls (in the effect's order), the
// program change and the bypass.
struct ParameterIds {
    std::vector<ParamID> controls;
    ParamID program = 0;
    int32_t programSteps = 0;
    ParamID bypass = 0;
    bool hasProgram = false;
    bool hasBypass = false;
};

inline ParameterIds parameterIds(vst3host::IEditController& controller) {
    ParameterIds ids;
    for (int32_t i = 0; i < controller.getParameterCount(); ++i) {
        vst3host::ParameterInfo info{};
        if (controller.getParameterInfo(i, info) != vst3host::kResultOk) continue;
        if ((info.flags & vst3host::ParameterInfo::kIsProgramChange) != 0) {
            ids.program = info.id;
            ids.programSteps = info.stepCount;
            ids.hasProgram = true;
        } else if ((info.flags & vst3host::ParameterInfo::kIsBypass) != 0) {
            ids.bypass = info.id;
            ids.hasBypass = true;
        } else {
            ids.controls.push_back(info.id);
        }
    }
    return ids;
}

// The state a host keeps for these settings: the framework's chunk, written
// byte by byte.
inline std::vector<uint8_t> stateOf(const Settings& settings) {
    kzutest::ChunkBuilder chunk(2, static_cast<uint32_t>(echotest::kParameterCount));
    for (int32_t i = 0; i < echotest::kParameterCount; ++i)
        chunk.entry(tovi::kParameters[i].id, settings.plain(i), echotest::normalised(i, settings.plain(i)));
    return chunk.u32(0).bytes;
}

// One instance switched on for rate and block, its settings restored before
// switching on, as a host opens a session (and as a VST 2 host sets them
// before switching on). A tempo above 0 goes with every block as a valid
// tempo.
class Echo {
public:
    Echo(double rate, const Settings& settings, double tempo, int32_t block = 256)
        : Echo(rate, stateOf(settings), tempo, block) {}
    Echo(double rate, const std::vector<uint8_t>& state, double tempo, int32_t block = 256) {
        open(rate, tempo, block, &state);
    }

    vst3host::Instance& host() { return *instance_; }
    const ParameterIds& ids() const { return ids_; }
    explicit operator bool() const { return instance_ != nullptr; }

    // A normalised value for the next block, as a host's automation sends it.
    void setNormalised(int32_t index, double value) {
        instance_->changes().add(ids_.controls[static_cast<size_t>(index)], value);
    }
    void set(int32_t index, float plain) { setNormalised(index, echotest::normalised(index, plain)); }
    void set(const Settings& settings) {
        for (int32_t index = 0; index < echotest::kParameterCount; ++index) set(index, settings.plain(index));
    }
    void setProgram(int32_t index) {
        instance_->changes().add(ids_.program, static_cast<double>(index) / ids_.programSteps);
    }
    void setBypass(bool on) { instance_->changes().add(ids_.bypass, on ? 1.0 : 0.0); }

    void render(const Stereo& in, Stereo& out, size_t begin, size_t end) {
        float* inputs[2] = {const_cast<float*>(&in.left[begin]), const_cast<float*>(&in.right[begin])};
        float* outputs[2] = {&out.left[begin], &out.right[begin]};
        const vst3host::tresult result =
            instance_->process(inputs, outputs, static_cast<int32_t>(end - begin));
        EXPECT_EQ(result, vst3host::kResultOk);
    }
    Stereo render(const Stereo& in, size_t block) {
        Stereo out(in.frames());
        for (size_t at = 0; at < in.frames(); at += block)
            render(in, out, at, std::min(in.frames(), at + block));
        return out;
    }

private:
    bool open(double rate, double tempo, int32_t block, const std::vector<uint8_t>* state) {
        instance_ = create();
        if (!instance_) return false;
        ids_ = parameterIds(*instance_->controller());
        if (ids_.controls.size() != static_cast<size_t>(echotest::kParameterCount) || !ids_.hasProgram ||
            !ids_.hasBypass) {
            ADD_FAILURE() << "the controller lists " << ids_.controls.size() << " controls";
            instance_.reset();
            return false;
        }
        if (state != nullptr && instance_->loadState(*state) != vst3host::kResultOk) {
            ADD_FAILURE() << "the state was refused";
            instance_.reset();
            return false;
        }
        const std::string refused = instance_->start(vst3host::HostSetup{rate, block});
        if (!refused.empty()) {
            ADD_FAILURE() << refused << " refused";
            instance_.reset();
            return false;
        }
        instance_->setTempo(tempo);
        return true;
    }

    std::unique_ptr<vst3host::Instance> instance_;
    ParameterIds ids_;
};

// A golden scenario through the VST 3 plug-in, its automation sent before
// each block.
inline Stereo renderScenario(const golden::Scenario& scenario) {
    const size_t frames = static_cast<size_t>(scenario.rate * scenario.seconds);
    const Stereo in = echotest::phrase(frames, scenario.rate, scenario.level);
    Echo echo(scenario.rate, scenario.settings, scenario.tempo, golden::kBlock);
    Stereo out(frames);
    const size_t blocks = (frames + golden::kBlock - 1) / golden::kBlock;
    for (size_t block = 0; echo && block < blocks; ++block) {
        golden::automate(echo, scenario, block, blocks);
        const size_t begin = block * golden::kBlock;
        echo.render(in, out, begin, std::min(frames, begin + golden::kBlock));
    }
    return out;
}

}  // namespace vst3test
