// The 64 host controls inside the processor: their registration, the host values folded into
// the rack as heard, binding and unbinding, the reserved morph and macro controls, gestures, and
// the reports of state changes to the host.

#include "core/ProcessorTestRig.h"
#include "core/RackStore.h"
#include "support/HostHearing.h"
#include "support/SampleLoads.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
// Counts what the processor tells its host.
struct HostListener : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.nonParameterStateChanged)
            ++stateChanges;
    }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { ++begins[index]; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ++ends[index]; }

    int stateChanges = 0;
    std::map<int, int> begins, ends;
};

// The default patch with a workshop: macro 2 drives the vcf's resonance, macro 5 the lfo's rate,
// and, when asked, the scene morph blends the vco's fine tune between scenes A and B.
RackState workshopRack (bool morph)
{
    RackStore store;
    auto rack = store.copyState();
    auto& workshop = rack.workshop;
    workshop.macros[1].targets = { { 3, ModuleType::vcf, 1, 0.2f, 0.6f, 2.0f } };
    workshop.macros[4].targets = { { 7, ModuleType::lfo, 0, 0.0f, 1.0f, 1.0f } };
    workshop.scenes[0].controls = { { 2, ModuleType::vco, 1, -0.5f } };
    workshop.scenes[1].controls = { { 2, ModuleType::vco, 1, 0.5f } };
    for (size_t i = 0; i < 8; ++i)
    {
        workshop.scenes[0].macroValues[i] = 0.1f * (float) i;
        workshop.scenes[1].macroValues[i] = 0.9f - 0.05f * (float) i;
    }
    workshop.morphEnabled = morph;
    return rack;
}

size_t undoCount (OrvekProcessor& p)
{
    return p.undoEntries().size();
}
} // namespace

TEST (HostControlBinding, SixtyFourParametersStartFromTheDefaultPatch)
{
    ProcessorRig rig;
    auto& p = *rig.processor;
    const auto& parameters = p.getParameters();
    ASSERT_EQ (parameters.size(), 64);
    const auto rack = p.rackStore.copyState();
    for (int i = 0; i < 64; ++i)
    {
        auto* parameter = dynamic_cast<HostControlParameter*> (parameters[i]);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter, p.hostControls[(size_t) i]);
        EXPECT_EQ (parameter->getParameterID(), "orvek.control." + juce::String (i + 1).paddedLeft ('0', 2));
        EXPECT_EQ (parameter->getName (32), "Rack Control " + juce::String (i + 1).paddedLeft ('0', 2));
        EXPECT_EQ (parameter->getDefaultValue(), rack.hostControls[(size_t) i].value) << i;
        EXPECT_EQ (parameter->getValue(), rack.hostControls[(size_t) i].value) << i;
    }
    // The vcf's cutoff of 1,800 Hz on a 20..20,000 Hz logarithmic range.
    EXPECT_NEAR (parameters[1]->getDefaultValue(), std::log (90.0) / std::log (1000.0), 1.0e-6);
    EXPECT_EQ (parameters[10]->getDefaultValue(), 0.0f);
}

TEST (HostControlBinding, HostValuesFoldIntoTheRackAndTheEngine)
{
    ProcessorRig rig;
    auto& p = *rig.processor;
    p.hostControls[1]->setValueNotifyingHost (0.5f);

    const auto capture = p.captureRackSnapshot();
    EXPECT_NEAR (capture.state.findPlacement (3)->parameters[0], 632.456f, 0.01f);
    EXPECT_EQ (capture.state.hostControls[1].value, 0.5f);
    EXPECT_EQ (capture.hostValueWords[1], p.hostControlValues[1].valueWord.load());
    // The live rack keeps its own value until something stores the capture.
    EXPECT_NEAR (p.rackStore.copyState().findPlacement (3)->parameters[0], 1800.0f, 0.01f);

    rig.render (64, 64);
    EXPECT_NEAR (rig.engineParameter (3, 0), 632.456f, 0.01f);
}

TEST (HostControlBinding, AValueOfAnOlderBindingIsNotFolded)
{
    ProcessorRig rig;
    auto& p = *rig.processor;
    // A rebinding under way: the host control's generation moved on, the rack's slot not yet.
    p.hostControlValues[1].bindingGeneration.fetch_add (1);
    p.hostControls[1]->setValue (0.9f);

    const auto capture = p.captureRackSnapshot();
    EXPECT_NEAR (capture.state.findPlacement (3)->parameters[0], 1800.0f, 0.01f);
    EXPECT_NEAR (capture.state.hostControls[1].value, std::log (90.0) / std::log (1000.0), 1.0e-6);

    rig.render (64, 64);
    EXPECT_NEAR (rig.engineParameter (3, 0), 1800.0f, 0.01f);
}

TEST (HostControlBinding, UnboundSlotsTakeTheHostValueAndVanishedModulesUnbind)
{
    ProcessorRig rig;
    auto& p = *rig.processor;
    p.hostControls[20]->setValue (0.625f);
    {
        // A binding whose module has gone, as a stale slot would look before normalisation.
        const std::scoped_lock lock (p.rackStore.mutex);
        p.rackStore.state.hostControls[30] = { 99, ModuleType::vco, 0, true, 0.5f, 1 };
    }
    const auto capture = p.captureRackSnapshot();
    EXPECT_EQ (capture.state.hostControls[20].value, 0.625f);
    EXPECT_EQ (capture.state.hostControls[20].module, 0u);
    EXPECT_EQ (capture.state.hostControls[30].module, 0u);
}

TEST (HostControlBinding, FindsTheDrivingHostControl)
{
    ProcessorRig rig;
    auto& p = *rig.processor;
    rig.install (workshopRack (false));
    struct Case
    {
        std::uint32_t module;
        std::uint8_t parameter;
        std::optional<int> slot;
    };
    const Case cases[] = {
        { 2, 0, 0 },
        { 3, 0, 1 },
        { 5, 0, 3 },
        { 3, 1, 57 },
        { 7, 0, 60 },
        { 3, 2, std::nullopt },
        { 0, 0, std::nullopt },
        { 42, 0, std::nullopt },
    };
    for (auto& c : cases)
        EXPECT_EQ (p.findHostControlSlot (c.module, c.parameter), c.slot) << c.module << ":" << (int) c.parameter;
}

TEST (HostControlBinding, RefusedBindingsChangeNothing)
{
    struct Case
    {
        const char* name;
        bool morph;
        int index;
        std::uint32_t module;
        std::uint8_t parameter;
    };
    const Case cases[] = {
        { "index 64", false, 64, 3, 2 },
        { "negative index", false, -1, 3, 2 },
        { "missing module", false, 9, 42, 0 },
        { "parameter past the type's", false, 9, 3, 4 },
        { "a macro owning its control", false, 60, 3, 2 },
        { "the morph control while morphing", true, 55, 3, 2 },
        { "a macro target", false, 9, 3, 1 },
    };
    for (auto& c : cases)
    {
        ProcessorRig rig;
        auto& p = *rig.processor;
        rig.install (workshopRack (c.morph));
        const auto before = p.rackStore.copyState();
        ASSERT_EQ (before.workshop.morphEnabled, c.morph) << c.name;
        const auto revision = p.rackStore.getRevision();
        EXPECT_FALSE (p.bindHostControl (c.index, c.module, c.parameter)) << c.name;
        EXPECT_EQ (p.rackStore.getRevision(), revision) << c.name;
        EXPECT_EQ (undoCount (p), 0u) << c.name;
    }
}

TEST (HostControlBinding, BindingMovesAParameterBetweenControlsAsOneStep)
{
    ProcessorRig rig;
    auto& p = *rig.processor;
    HostListener host;
    p.addListener (&host);

    // The vca's bias is driven by host control 3 ("Rack Control 04") in the default patch.
    p.hostControls[2]->setValue (0.25f);
    const auto oldGeneration3 = p.hostControlValues[2].bindingGeneration.load();
    const auto oldGeneration9 = p.hostControlValues[9].bindingGeneration.load();

    ASSERT_TRUE (p.bindHostControl (9, 4, 0));
    EXPECT_EQ (undoCount (p), 1u);
    auto rack = p.rackStore.copyState();
    EXPECT_EQ (rack.hostControls[2].module, 0u);
    EXPECT_TRUE (rack.hostControls[2].reserved);
    EXPECT_EQ (rack.hostControls[9].module, 4u);
    EXPECT_EQ (rack.hostControls[9].parameter, 0);
    EXPECT_GT (p.hostControlValues[2].bindingGeneration.load(), oldGeneration3);
    EXPECT_GT (p.hostControlValues[9].bindingGeneration.load(), oldGeneration9);
    EXPECT_EQ (rack.hostControls[9].bindingGeneration, p.hostControlValues[9].bindingGeneration.load());
    // The parameter keeps what it had under host control 3, and host control 9 shows it.
    EXPECT_FLOAT_EQ (rack.findPlacement (4)->parameters[0], 0.25f);
    EXPECT_FLOAT_EQ (p.hostControls[9]->getValue(), 0.25f);
    EXPECT_EQ (host.begins[9], 1);
    EXPECT_EQ (host.ends[9], 1);

    rig.render (64, 64);
    EXPECT_NEAR (rig.engineParameter (4, 0), 0.25f, 1.0e-6f);
    // Host control 3 no longer reaches the vca.
    p.hostControls[2]->setValue (0.9f);
    rig.render (64, 64);
    EXPECT_NEAR (rig.engineParameter (4, 0), 0.25f, 1.0e-6f);
    p.hostControls[9]->setValue (0.5f);
    rig.render (64, 64);
    EXPECT_NEAR (rig.engineParameter (4, 0), 0.5f, 1.0e-6f);

    ASSERT_TRUE (p.bindHostControl (9, 4, 0));
    EXPECT_EQ (undoCount (p), 1u);
    p.removeListener (&host);
}

TEST (HostControlBinding, ABoundLogParameterKeepsItsValue)
{
    ProcessorRig rig;
    auto& p = *rig.processor;
    ASSERT_TRUE (p.bindHostControl (12, 7, 0)); // the lfo's rate, 0.01..30 Hz logarithmic
    EXPECT_NEAR (p.hostControls[12]->getValue(), std::log (100.0) / std::log (3000.0), 1.0e-6);
    rig.render (64, 64);
    EXPECT_NEAR (rig.engineParameter (7, 0), 1.0f, 1.0e-4f);
}

TEST (HostControlBinding, UnbindingAndClearing)
{
    ProcessorRig rig;
    auto& p = *rig.processor;
    p.hostControls[1]->setValue (0.5f);

    EXPECT_FALSE (p.clearHostControl (20));
    EXPECT_FALSE (p.unbindHostControl (20));
    EXPECT_FALSE (p.clearHostControl (64));
    EXPECT_EQ (undoCount (p), 0u);

    ASSERT_TRUE (p.clearHostControl (1));
    EXPECT_EQ (undoCount (p), 1u);
    const auto rack = p.rackStore.copyState();
    EXPECT_EQ (rack.hostControls[1].module, 0u);
    EXPECT_TRUE (rack.hostControls[1].reserved);
    EXPECT_NEAR (rack.findPlacement (3)->parameters[0], 632.456f, 0.01f);

    // The host control is free now: moving it changes nothing in the rack.
    p.hostControls[1]->setValue (1.0f);
    rig.render (64, 64);
    EXPECT_NEAR (rig.engineParameter (3, 0), 632.456f, 0.01f);
    EXPECT_NEAR (p.captureRackSnapshot().state.findPlacement (3)->parameters[0], 632.456f, 0.01f);
}

TEST (HostControlBinding, ReservedControlsDriveMorphAndMacros)
{
    ProcessorRig rig;
    auto& p = *rig.processor;

    EXPECT_FALSE (p.setReservedHostControlValue (54, 0.5f));
    EXPECT_FALSE (p.setReservedHostControlValue (64, 0.5f));

    ASSERT_TRUE (p.setReservedHostControlValue (57, 0.3f));
    EXPECT_EQ (undoCount (p), 1u);
    EXPECT_EQ (p.hostControls[57]->getValue(), 0.3f);
    ASSERT_TRUE (p.setReservedHostControlValue (57, 0.3f));
    EXPECT_EQ (undoCount (p), 1u);
    ASSERT_TRUE (p.setReservedHostControlValue (57, std::nanf ("")));
    EXPECT_EQ (p.hostControls[57]->getValue(), 0.0f);
    EXPECT_EQ (undoCount (p), 2u);

    // Inside a gesture the whole drag is the one step its begin pushed.
    p.beginHostControlGesture (58);
    EXPECT_EQ (undoCount (p), 3u);
    for (float v : { 0.1f, 0.2f, 0.3f })
        ASSERT_TRUE (p.setReservedHostControlValue (58, v));
    p.endHostControlGesture (58);
    EXPECT_EQ (undoCount (p), 3u);

    ASSERT_TRUE (p.bindHostControl (55, 3, 2));
    EXPECT_FALSE (p.setReservedHostControlValue (55, 0.5f));
}

TEST (HostControlBinding, NestedGesturesGiveOneHostGesture)
{
    ProcessorRig rig;
    auto& p = *rig.processor;
    HostListener host;
    p.addListener (&host);

    for (int i = 0; i < 3; ++i)
        p.beginParameterGesture (3, 0);
    EXPECT_EQ (p.gestureDepth[1], 3);
    for (int i = 0; i < 3; ++i)
        p.endParameterGesture (3, 0);
    p.endParameterGesture (3, 0);
    EXPECT_EQ (host.begins[1], 1);
    EXPECT_EQ (host.ends[1], 1);
    EXPECT_EQ (p.gestureDepth[1], 0);
    // A parameter no host control drives opens nothing.
    p.beginParameterGesture (3, 2);
    EXPECT_EQ (host.begins.size(), 1u);

    // A requested end closes every open gesture at once.
    p.beginHostControlGesture (40);
    p.beginHostControlGesture (40);
    p.beginParameterGesture (2, 0);
    p.endGesturesRequested = true;
    p.endPendingGestures();
    EXPECT_EQ (host.ends[40], 1);
    EXPECT_EQ (host.ends[0], 1);
    EXPECT_EQ (p.gestureDepth[40], 0);
    p.endHostControlGesture (40);
    EXPECT_EQ (host.ends[40], 1);
    p.removeListener (&host);
}

TEST (HostControlBinding, MorphPositionSetsTheStoredMacroPositions)
{
    ProcessorRig rig;
    auto& p = *rig.processor;
    rig.install (workshopRack (true));
    ASSERT_TRUE (p.rackStore.copyState().workshop.morphEnabled);
    p.hostControls[55]->setValue (0.25f);

    const auto rack = p.captureRackSnapshot().state;
    for (size_t i = 0; i < 8; ++i)
    {
        const float a = 0.1f * (float) i, b = 0.9f - 0.05f * (float) i;
        EXPECT_NEAR (rack.hostControls[56 + i].value, a + (b - a) * 0.25f, 1.0e-6f) << i;
    }
    // The morphed parameter is heard a quarter of the way from scene A to scene B.
    EXPECT_NEAR (rack.findPlacement (2)->parameters[1], -0.25f, 1.0e-5f);
}

TEST (HostControlBinding, NonParameterChangesAreReportedToTheHost)
{
    ProcessorRig rig;
    auto& p = *rig.processor;
    HostListener host;
    p.addListener (&host);

    p.pushUndoCheckpoint();
    EXPECT_EQ (host.stateChanges, 1);

    // A decoded sample reaching the rack is a change made on the decode thread: the host hears of
    // it from the message thread.
    auto rack = p.rackStore.copyState();
    const auto clip = rack.nextModuleId++;
    addDefaultPatchModule (rack, clip, ModuleType::clipCell, 60, 0);
    ASSERT_TRUE (p.applyRackState (rack, true, false));
    ASSERT_EQ (host.stateChanges, 1); // a replacement itself is no undo step
    HostHearing hearing (p);
    TemporaryFolder folder;
    ASSERT_TRUE (p.requestSampleLoad (clip, 0, distinctSampleFile (folder, 1), false));
    EXPECT_TRUE (ProcessorRig::pumpMessagesUntil ([&] { return host.stateChanges == 2; }));
    for (const auto& heard : hearing.heard())
        EXPECT_TRUE (heard.onMessageThread);

    // Host automation is a parameter change and reports no state change.
    p.hostControls[5]->setValueNotifyingHost (0.4f);
    EXPECT_EQ (host.stateChanges, 2);
    p.removeListener (&host);
}
