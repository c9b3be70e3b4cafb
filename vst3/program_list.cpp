// The unit face: one root unit whose program list is the effect's programs,
// picked through the program-change parameter.
#include <string>

#include "parameter_ids.h"
#include "single_component.h"
#include "utf16_text.h"

namespace kzuvst3 {

namespace {

constexpr size_t kString128 = 128;

}  // namespace

int32 SingleComponent::getUnitCount() { return 1; }

tresult SingleComponent::getUnitInfo(int32 unitIndex, UnitInfo& info) {
    if (unitIndex != 0) return kInvalidArgument;
    try {
        info.id = kRootUnitId;
        info.parentUnitId = kNoParentUnitId;
        copyUtf16(info.name, kString128, "Root");
        info.programListId = plugin_->presetCount() > 0 ? kProgramListId : kNoProgramListId;
        return kResultOk;
    } catch (...) {
        return kInternalError;
    }
}

int32 SingleComponent::getProgramListCount() { return plugin_->presetCount() > 0 ? 1 : 0; }

tresult SingleComponent::getProgramListInfo(int32 listIndex, ProgramListInfo& info) {
    if (listIndex != 0 || plugin_->presetCount() < 1) return kInvalidArgument;
    try {
        info.id = kProgramListId;
        copyUtf16(info.name, kString128, "Programs");
        info.programCount = plugin_->presetCount();
        return kResultOk;
    } catch (...) {
        return kInternalError;
    }
}

tresult SingleComponent::getProgramName(ProgramListID listId, int32 programIndex, String128 name) {
    if (listId != kProgramListId || programIndex < 0 || programIndex >= plugin_->presetCount() ||
        name == nullptr)
        return kInvalidArgument;
    try {
        copyUtf16(name, kString128, plugin_->presets[static_cast<size_t>(programIndex)].name);
        return kResultOk;
    } catch (...) {
        return kInternalError;
    }
}

tresult SingleComponent::getProgramInfo(ProgramListID, int32, CString, String128) {
    return kResultFalse;
}

tresult SingleComponent::hasProgramPitchNames(ProgramListID, int32) { return kResultFalse; }

tresult SingleComponent::getProgramPitchName(ProgramListID, int32, int16, String128) {
    return kResultFalse;
}

UnitID SingleComponent::getSelectedUnit() { return kRootUnitId; }

tresult SingleComponent::selectUnit(UnitID unitId) {
    return unitId == kRootUnitId ? kResultOk : kInvalidArgument;
}

tresult SingleComponent::getUnitByBus(MediaType, BusDirection, int32, int32, UnitID&) {
    return kResultFalse;
}

tresult SingleComponent::setUnitProgramData(int32, int32, IBStream*) { return kNotImplemented; }

}  // namespace kzuvst3
