// One VST 3 instance: a single object that is the component, its audio
// processor and its edit controller at once (hosts find the controller by
// asking the component for it), around the same Plugin the other formats
// build. Host contract: process comes on the audio thread and neither
// allocates, locks nor makes a system call; everything else comes from
// control threads. No exception leaves any method.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "plugin.h"
#include "vst3_interfaces.h"

namespace kzuvst3 {

// IComponent and IEditController both name a getState and a setState, for two
// different states; these steps give each its own name.
class ComponentSide : public IComponent {
public:
    tresult setState(IBStream* state) final { return loadComponentState(state); }
    tresult getState(IBStream* state) final { return saveComponentState(state); }

protected:
    ~ComponentSide() = default;
    virtual tresult loadComponentState(IBStream* state) = 0;
    virtual tresult saveComponentState(IBStream* state) = 0;
};

class ControllerSide : public IEditController {
public:
    tresult setState(IBStream* state) final { return loadControllerState(state); }
    tresult getState(IBStream* state) final { return saveControllerState(state); }

protected:
    ~ControllerSide() = default;
    virtual tresult loadControllerState(IBStream* state) = 0;
    virtual tresult saveControllerState(IBStream* state) = 0;
};

class SingleComponent final : public ComponentSide,
                              public IAudioProcessor,
                              public IProcessContextRequirements,
                              public ControllerSide,
                              public IUnitInfo {
public:
    // Takes the plugin over; throws only what allocation throws.
    explicit SingleComponent(kzu::Plugin* plugin);
    ~SingleComponent();
    SingleComponent(const SingleComponent&) = delete;
    SingleComponent& operator=(const SingleComponent&) = delete;

    // FUnknown
    tresult queryInterface(const TUID iid, void** obj) override;
    uint32 addRef() override;
    uint32 release() override;

    // IPluginBase, for the component and the controller alike
    tresult initialize(FUnknown* context) override;
    tresult terminate() override;

    // IComponent
    tresult getControllerClassId(TUID classId) override;
    tresult setIoMode(IoMode mode) override;
    int32 getBusCount(MediaType type, BusDirection dir) override;
    tresult getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) override;
    tresult getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) override;
    tresult activateBus(MediaType type, BusDirection dir, int32 index, TBool state) override;
    tresult setActive(TBool state) override;

    // IAudioProcessor
    tresult setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                               SpeakerArrangement* outputs, int32 numOuts) override;
    tresult getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) override;
    tresult canProcessSampleSize(int32 symbolicSampleSize) override;
    uint32 getLatencySamples() override;
    tresult setupProcessing(ProcessSetup& setup) override;
    tresult setProcessing(TBool state) override;
    tresult process(ProcessData& data) override;
    uint32 getTailSamples() override;

    // IProcessContextRequirements
    uint32 getProcessContextRequirements() override;

    // IEditController
    tresult setComponentState(IBStream* state) override;
    int32 getParameterCount() override;
    tresult getParameterInfo(int32 paramIndex, ParameterInfo& info) override;
    tresult getParamStringByValue(ParamID id, ParamValue valueNormalized,
                                  String128 string) override;
    tresult getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) override;
    ParamValue normalizedParamToPlain(ParamID id, ParamValue valueNormalized) override;
    ParamValue plainParamToNormalized(ParamID id, ParamValue plainValue) override;
    ParamValue getParamNormalized(ParamID id) override;
    tresult setParamNormalized(ParamID id, ParamValue value) override;
    tresult setComponentHandler(IComponentHandler* handler) override;
    IPlugView* createView(FIDString name) override;

    // IUnitInfo
    int32 getUnitCount() override;
    tresult getUnitInfo(int32 unitIndex, UnitInfo& info) override;
    int32 getProgramListCount() override;
    tresult getProgramListInfo(int32 listIndex, ProgramListInfo& info) override;
    tresult getProgramName(ProgramListID listId, int32 programIndex, String128 name) override;
    tresult getProgramInfo(ProgramListID listId, int32 programIndex, CString attributeId,
                           String128 attributeValue) override;
    tresult hasProgramPitchNames(ProgramListID listId, int32 programIndex) override;
    tresult getProgramPitchName(ProgramListID listId, int32 programIndex, int16 midiPitch,
                                String128 name) override;
    UnitID getSelectedUnit() override;
    tresult selectUnit(UnitID unitId) override;
    tresult getUnitByBus(MediaType type, BusDirection dir, int32 busIndex, int32 channel,
                         UnitID& unitId) override;
    tresult setUnitProgramData(int32 listOrUnitId, int32 programIndex, IBStream* data) override;

private:
    tresult loadComponentState(IBStream* state) override;
    tresult saveComponentState(IBStream* state) override;
    tresult loadControllerState(IBStream* state) override;
    tresult saveControllerState(IBStream* state) override;

    // The index of the effect's parameter with this id, or -1.
    int32 effectParameter(ParamID id) const;
    // The value, or for a NaN the parameter's current one.
    ParamValue valueOrCurrent(ParamID id, ParamValue valueNormalized);
    // The program a normalised program-change value picks.
    int32 programAt(ParamValue normalised) const;
    // The program change's normalised value that picks program.
    ParamValue programNormal(int32 program) const;
    // A value for a control or the bypass, from either thread: the effect's
    // parameter through the VST 2 edition's path.
    void applyValue(ParamID id, ParamValue value);
    // Loads a program, from either thread, and has the next block report the
    // values it set.
    void pickProgram(int32 program);
    // Control thread: each control's value to the host as an edit, at once.
    void announceValues();
    // Audio thread: the last point of each queue, before the block runs.
    void takeParameterChanges(IParameterChanges& changes);
    // Audio thread: every control's value as the processor's output changes.
    void reportValues(IParameterChanges& changes);
    // Audio thread: each input channel to its output unchanged, or silence without one.
    static void passThrough(float* const inputs[2], float* const outputs[2], int32 frames);

    std::unique_ptr<kzu::Plugin> plugin_;
    std::atomic<uint32> references_{1};
    std::atomic<bool> bypassed_{false};
    // The program picked last, through the controller or a block; none yet.
    std::atomic<int32> lastPick_{-1};
    std::atomic<bool> valuesToReport_{false};
    // Switched on by setActive; before that a block is silence.
    std::atomic<bool> active_{false};
    // Audio thread only: whether the last block passed the input through.
    bool bypassedBlock_ = false;
    IComponentHandler* handler_ = nullptr;
};

}  // namespace kzuvst3
