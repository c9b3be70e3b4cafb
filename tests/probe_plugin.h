// A bare kzu::Plugin for framework tests: records every notification, reset
// and extra-state call, so a test sees exactly what the framework did.
#pragma once

#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "plugin.h"

namespace kzutest {

struct Notification {
    int32_t index;
    float plain;
    bool operator==(const Notification& other) const { return index == other.index && plain == other.plain; }
};

class ProbePlugin : public kzu::Plugin {
public:
    ProbePlugin() {
        name = "Probe";
        vendor = "Kzu Tests";
        uniqueId = 0x4B7A5072;
        version = 1;
    }

    void process(const kzu::ProcessContext&) override {}
    void reset() override { ++resets; }
    void parameterChanged(int32_t index, float plain) override { notifications.push_back({index, plain}); }
    void saveExtraState(std::vector<uint8_t>& bytes) override {
        ++extraSaves;
        if (exhaustMemoryOnSave) throw std::bad_alloc();
        bytes.insert(bytes.end(), extraToSave.begin(), extraToSave.end());
    }
    void loadExtraState(const uint8_t* bytes, uint32_t size) override {
        extraLoaded.push_back(std::vector<uint8_t>(bytes, bytes + size));
    }

    int32_t addContinuous(const std::string& id, float minimum, float maximum, float defaultValue) {
        kzu::Parameter parameter;
        parameter.id = id;
        parameter.name = id;
        parameter.minimum = minimum;
        parameter.maximum = maximum;
        parameter.defaultValue = defaultValue;
        return addParameter(parameter);
    }

    int32_t addChoice(const char* id, int32_t labelCount, int32_t defaultIndex) {
        std::vector<std::string> labels;
        for (int32_t i = 0; i < labelCount; ++i) labels.push_back("L" + std::to_string(i));
        return addParameter(kzu::choiceParameter(id, id, labels, defaultIndex));
    }

    // One parameter of every mapping, so a state exercises them all.
    void addEveryKind() {
        addContinuous("vol", -24.0f, 6.0f, 0.0f);
        addChoice("time", 9, 4);
        addContinuous("fb", 0.0f, 110.0f, 50.0f);
        kzu::Parameter toggle;
        toggle.kind = kzu::ParameterKind::Toggle;
        toggle.id = "sw";
        addParameter(toggle);
        kzu::Parameter steps;
        steps.kind = kzu::ParameterKind::Integer;
        steps.id = "steps";
        steps.maximum = 10.0f;
        addParameter(steps);
        kzu::Parameter frequency;
        frequency.id = "freq";
        frequency.minimum = 20.0f;
        frequency.maximum = 20000.0f;
        frequency.logarithmic = true;
        addParameter(frequency);
        kzu::Parameter curve;
        curve.id = "curve";
        curve.skew = 2.0f;
        addParameter(curve);
        addContinuous("", 10.0f, 0.0f, 2.5f);  // empty id, falling range
    }

    float cell(int32_t index) const { return values[static_cast<size_t>(index)]->load(); }
    std::vector<float> cells() const {
        std::vector<float> result;
        for (const auto* value : values) result.push_back(value->load());
        return result;
    }
    // Forgets what was recorded, including a pending reset request.
    void clearRecords() {
        notifications.clear();
        extraLoaded.clear();
        resets = 0;
        resetPending.store(false);
    }

    std::vector<Notification> notifications;
    std::vector<uint8_t> extraToSave;
    bool exhaustMemoryOnSave = false;
    int extraSaves = 0;
    std::vector<std::vector<uint8_t>> extraLoaded;
    int resets = 0;
};

}  // namespace kzutest
