#pragma once
// A processor holding the sampler rack, for the tests of sample loads against undo, redo and other
// documents: the user's steps as the editor takes them, and a decode held until the moment a test
// names.

#include "core/ProcessorTestRig.h"
#include "core/RackStore.h"
#include "support/ParameterLookup.h"
#include "support/SampleLoads.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vemla::orvek::testing
{

// The rack with its sample locations relative to the folder, to compare with another bench's.
inline RackState byFolder (RackState rack, const TemporaryFolder& folder)
{
    for (auto& placement : rack.placements)
        for (auto& sample : placement.samples)
            if (sample.location.isNotEmpty())
                sample.location = juce::File (sample.location).getRelativePathFrom (folder.path());
    return rack;
}

struct SampleHistoryBench
{
    SampleHistoryBench() { rig.install (samplerRack()); }

    OrvekProcessor& p() { return *rig.processor; }
    float coarseValue() { return p().rackStore.copyState().findPlacement (samplerVco)->parameters[coarse]; }
    juce::String slotLocation (int slot)
    {
        return p().rackStore.copyState().findPlacement (samplerClip)->samples[(size_t) slot].location;
    }
    // A knob turn as the editor makes it: its undo step first.
    void turnKnob (float value)
    {
        const auto edit = p().beginEdit();
        p().pushUndoCheckpoint();
        ASSERT_TRUE (p().setModuleParameter (samplerVco, coarse, value));
    }
    // A file picked as the editor picks it: its own undo step, kept only when the request was made.
    bool pick (std::uint32_t moduleId, int slot, const juce::File& picked, bool verifyIdentity)
    {
        const auto edit = p().beginEdit();
        auto snapshot = p().makeUndoSnapshot();
        if (! p().requestSampleLoad (moduleId, slot, picked, verifyIdentity))
            return false;
        p().pushUndoSnapshot (std::move (snapshot));
        return true;
    }
    // The clip-cell removed as the editor removes it, as one undo step.
    void removeClip()
    {
        const auto edit = p().beginEdit();
        auto snapshot = p().makeUndoSnapshot();
        ASSERT_TRUE (p().removeModule (samplerClip));
        p().pushUndoSnapshot (std::move (snapshot));
    }
    // The sampler rack with the VCO tuned elsewhere, loaded from a patch file: a new document.
    void loadPatch()
    {
        auto rack = samplerRack();
        rack.findPlacement (samplerVco)->parameters[coarse] = -5.0f;
        ASSERT_EQ (loadAsPatchFile (p(), rack, folder.file ("other.vmopatch")), "");
    }
    RackState liveRackByFolder() { return byFolder (p().rackStore.copyState(), folder); }
    void landNow (std::optional<DecodeGate>& gate)
    {
        gate.reset();
        ASSERT_TRUE (waitForDecodes (p().sampleAssets));
    }

    const std::uint8_t coarse = (std::uint8_t) parameterIndexOf (ModuleType::vco, "coarse");
    ProcessorRig rig;
    TemporaryFolder folder;
    const juce::File file = distinctSampleFile (folder, 1);
};

// The engine's binding of a module's sample slot, after the blocks rendered so far.
inline const BoundSample* engineBinding (OrvekProcessor& p, std::uint32_t moduleId, int slot)
{
    for (const auto& engineSlot : p.engine->slots)
        if (engineSlot.active && engineSlot.moduleId == moduleId)
            return &engineSlot.samples[slot];
    return nullptr;
}

// The engine, after the blocks rendered so far, binds the slot to audio of the file's length.
inline ::testing::AssertionResult enginePlays (OrvekProcessor& p, std::uint32_t moduleId, int slot,
                                               const FileIdentity& file)
{
    const auto* bound = engineBinding (p, moduleId, slot);
    if (bound == nullptr)
        return ::testing::AssertionFailure() << "the engine has no module " << moduleId;
    if (! SampleSlotView::isValid (*bound) || bound->frames != file.frames)
        return ::testing::AssertionFailure()
               << "the engine plays " << bound->frames << " frames of module " << moduleId << ", not " << file.frames;
    return ::testing::AssertionSuccess();
}

// Blocks run again: the engine binds the slot to audio of the file's length.
inline ::testing::AssertionResult blocksPlay (ProcessorRig& rig, std::uint32_t moduleId, int slot,
                                              const FileIdentity& file)
{
    rig.render (256, 64);
    return enginePlays (*rig.processor, moduleId, slot, file);
}

// A moment, named for the test's name.
template <typename Moment> struct Named
{
    const char* name;
    Moment moment;
};
template <typename Moment> std::string nameOf (const ::testing::TestParamInfo<Named<Moment>>& info)
{
    return info.param.name;
}

} // namespace vemla::orvek::testing
