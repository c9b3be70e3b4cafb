// The controller face: the effect's parameters under their registry indices
// as ids, with the framework's own texts and mappings (the VST 2 edition's),
// then the program change and the bypass. The controller has no state of its
// own: its values are the component's.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "parameter_ids.h"
#include "single_component.h"
#include "utf16_text.h"

namespace kzuvst3 {

namespace {

constexpr size_t kString128 = 128;
// Longer than any text a parameter reads; a host's text past it is cut.
constexpr size_t kLongestHostText = 1024;

const char* const kProgramTitle = "Program";
const char* const kBypassTitle = "Bypass";
const char* const kOn = "On";
const char* const kOff = "Off";

int32 stepsOf(const kzu::Parameter& parameter) {
    switch (parameter.kind) {
        case kzu::ParameterKind::Choice:
            return std::max(static_cast<int32>(parameter.choices.size()) - 1, 0);
        case kzu::ParameterKind::Integer:
            return static_cast<int32>(std::lround(parameter.maximum - parameter.minimum));
        case kzu::ParameterKind::Toggle:
            return 1;
        case kzu::ParameterKind::Continuous:
        default:
            return 0;
    }
}

double clampedNormal(ParamValue value) { return std::min(std::max(value, 0.0), 1.0); }

}  // namespace

tresult SingleComponent::setComponentState(IBStream* state) {
    // The same object read it as the component already; reading it again
    // keeps a host that hands it only to the controller in step.
    return loadComponentState(state);
}

tresult SingleComponent::loadControllerState(IBStream*) { return kResultOk; }

tresult SingleComponent::saveControllerState(IBStream*) { return kResultOk; }

int32 SingleComponent::getParameterCount() { return plugin_->parameterCount() + 2; }

tresult SingleComponent::getParameterInfo(int32 paramIndex, ParameterInfo& info) {
    const int32 count = plugin_->parameterCount();
    if (paramIndex < 0 || paramIndex >= count + 2) return kInvalidArgument;
    try {
        std::memset(&info, 0, sizeof info);
        info.unitId = kRootUnitId;
        if (paramIndex < count) {
            const kzu::Parameter& parameter = plugin_->parameters[static_cast<size_t>(paramIndex)];
            info.id = static_cast<ParamID>(paramIndex);
            copyUtf16(info.title, kString128, parameter.name);
            copyUtf16(info.shortTitle, kString128, parameter.name);
            copyUtf16(info.units, kString128, parameter.unit);
            info.stepCount = stepsOf(parameter);
            info.defaultNormalizedValue =
                static_cast<double>(kzu::clamp01(parameter.toNormalized(parameter.defaultValue)));
            if (parameter.automatable) info.flags |= ParameterInfo::kCanAutomate;
            if (parameter.kind == kzu::ParameterKind::Choice) info.flags |= ParameterInfo::kIsList;
        } else if (paramIndex == count) {
            info.id = kProgramChangeId;
            copyUtf16(info.title, kString128, kProgramTitle);
            copyUtf16(info.shortTitle, kString128, kProgramTitle);
            info.stepCount = std::max(plugin_->presetCount() - 1, 0);
            info.flags = ParameterInfo::kIsProgramChange | ParameterInfo::kIsList;
        } else {
            info.id = kBypassId;
            copyUtf16(info.title, kString128, kBypassTitle);
            copyUtf16(info.shortTitle, kString128, kBypassTitle);
            info.stepCount = 1;
            info.flags = ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass;
        }
        return kResultOk;
    } catch (...) {
        return kInternalError;
    }
}

// A NaN is no value: as a set ignores it, a question about it is answered
// with the parameter's current value.
ParamValue SingleComponent::valueOrCurrent(ParamID id, ParamValue valueNormalized) {
    return std::isnan(valueNormalized) ? getParamNormalized(id) : valueNormalized;
}

tresult SingleComponent::getParamStringByValue(ParamID id, ParamValue valueNormalized,
                                               String128 string) {
    if (string == nullptr) return kInvalidArgument;
    valueNormalized = valueOrCurrent(id, valueNormalized);
    try {
        const int32 index = effectParameter(id);
        std::string text;
        if (index >= 0) {
            const kzu::Parameter& parameter = plugin_->parameters[static_cast<size_t>(index)];
            const float normalised = static_cast<float>(clampedNormal(valueNormalized));
            text = plugin_->parameterText(index, parameter.toPlain(normalised));
        } else if (id == kProgramChangeId && plugin_->presetCount() > 0) {
            text = plugin_->presets[static_cast<size_t>(programAt(valueNormalized))].name;
        } else if (id == kBypassId) {
            text = valueNormalized >= 0.5 ? kOn : kOff;
        } else {
            return kInvalidArgument;
        }
        copyUtf16(string, kString128, text);
        return kResultOk;
    } catch (...) {
        return kInternalError;
    }
}

tresult SingleComponent::getParamValueByString(ParamID id, TChar* string,
                                               ParamValue& valueNormalized) {
    if (string == nullptr) return kInvalidArgument;
    try {
        const std::string text = fromUtf16(string, kLongestHostText);
        const int32 index = effectParameter(id);
        if (index >= 0) {
            const kzu::Parameter& parameter = plugin_->parameters[static_cast<size_t>(index)];
            float plain = 0.0f;
            if (!parameter.plainFromText(text.c_str(), plain)) return kResultFalse;
            valueNormalized = static_cast<double>(kzu::clamp01(parameter.toNormalized(plain)));
            return kResultOk;
        }
        if (id == kProgramChangeId) {
            for (int32 p = 0; p < plugin_->presetCount(); ++p) {
                if (plugin_->presets[static_cast<size_t>(p)].name != text) continue;
                valueNormalized = programNormal(p);
                return kResultOk;
            }
            return kResultFalse;
        }
        if (id == kBypassId) {
            if (text != kOn && text != kOff) return kResultFalse;
            valueNormalized = text == kOn ? 1.0 : 0.0;
            return kResultOk;
        }
        return kInvalidArgument;
    } catch (...) {
        return kInternalError;
    }
}

ParamValue SingleComponent::normalizedParamToPlain(ParamID id, ParamValue valueNormalized) {
    valueNormalized = valueOrCurrent(id, valueNormalized);
    const int32 index = effectParameter(id);
    if (index >= 0) {
        const kzu::Parameter& parameter = plugin_->parameters[static_cast<size_t>(index)];
        return static_cast<double>(
            parameter.toPlain(static_cast<float>(clampedNormal(valueNormalized))));
    }
    if (id == kProgramChangeId) return programAt(valueNormalized);
    if (id == kBypassId) return valueNormalized >= 0.5 ? 1.0 : 0.0;
    return 0.0;
}

ParamValue SingleComponent::plainParamToNormalized(ParamID id, ParamValue plainValue) {
    if (std::isnan(plainValue)) return 0.0;
    const int32 index = effectParameter(id);
    if (index >= 0) {
        const kzu::Parameter& parameter = plugin_->parameters[static_cast<size_t>(index)];
        return static_cast<double>(
            kzu::clamp01(parameter.toNormalized(static_cast<float>(plainValue))));
    }
    if (id == kProgramChangeId) {
        const int32 last = plugin_->presetCount() - 1;
        return last > 0 ? clampedNormal(std::round(plainValue) / last) : 0.0;
    }
    if (id == kBypassId) return plainValue >= 0.5 ? 1.0 : 0.0;
    return 0.0;
}

ParamValue SingleComponent::getParamNormalized(ParamID id) {
    const int32 index = effectParameter(id);
    if (index >= 0)
        return static_cast<double>(
            plugin_->values[static_cast<size_t>(index)]->load(std::memory_order_relaxed));
    if (id == kProgramChangeId)
        return programNormal(plugin_->currentProgram.load(std::memory_order_relaxed));
    if (id == kBypassId) return bypassed_.load(std::memory_order_relaxed) ? 1.0 : 0.0;
    return 0.0;
}

void SingleComponent::announceValues() {
    if (handler_ == nullptr) return;
    for (ParamID index = 0; index < static_cast<ParamID>(plugin_->parameterCount()); ++index) {
        handler_->beginEdit(index);
        handler_->performEdit(index, getParamNormalized(index));
        handler_->endEdit(index);
    }
}

// The controller's values are the component's: a host's edit reaches the
// cells at once, as a VST 2 host's setParameter does. A program picked here
// moves every other value; the next block reports them to the host.
tresult SingleComponent::setParamNormalized(ParamID id, ParamValue value) {
    if (effectParameter(id) < 0 && id != kProgramChangeId && id != kBypassId)
        return kInvalidArgument;
    try {
        if (id != kProgramChangeId) {
            applyValue(id, value);
        } else if (!std::isnan(value)) {
            pickProgram(programAt(value));
            // Told at once too: Ardour 7.3 reads its controls right after the
            // pick, and a value it queued before the pick would otherwise
            // reach the next block after the program's.
            announceValues();
        }
        return kResultOk;
    } catch (...) {
        return kInternalError;
    }
}

tresult SingleComponent::setComponentHandler(IComponentHandler* handler) {
    if (handler == handler_) return kResultOk;
    if (handler != nullptr) handler->addRef();
    if (handler_ != nullptr) handler_->release();
    handler_ = handler;
    return kResultOk;
}

IPlugView* SingleComponent::createView(FIDString) { return nullptr; }

}  // namespace kzuvst3
