// Module panels: every module type builds its knobs, buttons and jacks; knob ranges, decimals,
// log mapping and defaults; a knob turn as one undo step that reaches the rack.
#include "editor/PanelFixtures.h"
#include "editor/PanelKnobRules.h"
#include "editor/RackGeometry.h"

#include "core/RackStore.h"

#include <gtest/gtest.h>

#include <map>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
// The tests hold module panels against the descriptors they are built from, then work a knob and a
// remove button as a user would. The first tests need no rack content: each takes the placement
// made here, puts it in a panel of its own and counts, reads or measures the children. The later
// ones start from a filled rig, send mouse events to a panel and compare the processor's live rack
// and undo entries with what they read beforehand. The rig must outlive the panels, which are
// given its canvas and processor.
ModulePlacement defaultPlacement (ModuleType type)
{
    RackState scratch;
    // Module id 40 returns in the jack addresses that the first test expects, and 2 and 0 are also
    // the place it gives to modulePanelBounds.
    addDefaultPatchModule (scratch, 40, type, 2, 0);
    return scratch.placements.front();
}
} // namespace

TEST (ModulePanel, EveryModuleTypeBuildsItsKnobsButtonsAndJacks)
{
    PanelRig r (RackState{});
    // Knobs left out, and type buttons, of the types that edit parameters by other means.
    const std::map<int, int> knobsLeftOut{ { 18, 2 },  { 27, 12 }, { 30, 4 },  { 31, 1 }, { 33, 2 },
                                           { 42, 10 }, { 49, 1 },  { 84, 10 }, { 90, 12 } };
    // This needs its own table because buttons and left-out knobs need not match one to one: type
    // 18 leaves out 2 knobs but has 46 buttons, while type 90 leaves out 12 and has 6.
    const std::map<int, int> typeButtons{ { 18, 46 }, { 27, 12 }, { 30, 4 },  { 31, 1 }, { 33, 3 },
                                          { 42, 10 }, { 49, 9 },  { 84, 10 }, { 90, 6 } };
    // The bound is written out, so a module type with a value above 96 is tested only once it is
    // raised.
    for (int t = 0; t <= 96; ++t)
    {
        const auto type = (ModuleType) t;
        const auto& descriptor = getModuleDescriptor (type);
        RackCanvas::ModulePanel panel (*r.canvas, *r.rig.processor, defaultPlacement (type));
        // The panel needs its real size before the checks below can ask whether jacks and knobs
        // lie inside it.
        panel.setBounds (modulePanelBounds (2, 0, (int) descriptor.widthHp));

        const int params = (int) descriptor.parameters.size();
        const int knobs = params - (knobsLeftOut.count (t) ? knobsLeftOut.at (t) : 0);
        const int buttons = typeButtons.count (t) ? typeButtons.at (t) : 0;
        EXPECT_EQ ((int) panel.knobs.size(), knobs) << descriptor.id;
        EXPECT_EQ (panel.knobParameterIndices, knobParametersOf (type)) << descriptor.id;
        EXPECT_EQ ((int) panel.typeButtons().size(), buttons) << descriptor.id;
        // The loop below uses one index for both lists, so a different length has to end the test
        // here.
        ASSERT_EQ (panel.jacks.size(), descriptor.ports.size()) << descriptor.id;
        for (size_t j = 0; j < panel.jacks.size(); ++j)
        {
            const auto& port = descriptor.ports[j];
            // The address is made of the module id, the port's index and a direction flag, 1 for
            // an output and 0 otherwise.
            EXPECT_EQ (panel.jacks[j]->getJackAddress(),
                       (PortAddress{ 40, port.index, (std::uint8_t) (port.direction == PortDirection::output) }));
            EXPECT_TRUE (panel.getLocalBounds().contains (panel.jacks[j]->getBounds())) << descriptor.id;
        }
        // These twelve knobs are children of the sequencer's panel but are not counted in
        // panel.knobs, so they are added to the total separately.
        const int editingKnobs = type == ModuleType::matrixSequencer ? 12 : 0;
        // The 1 is the remove button. An exact total also catches a child that is in none of the
        // lists checked above.
        EXPECT_EQ (panel.getNumChildComponents(), 1 + knobs + buttons + editingKnobs + (int) panel.jacks.size())
            << descriptor.id;
        // JUCE keeps children in drawing order, so index 0 is the rearmost one.
        EXPECT_EQ (panel.getChildComponent (0), &panel.removeButton);
        for (auto& knob : panel.knobs)
            EXPECT_TRUE (panel.getLocalBounds().contains (knob->getBounds())) << descriptor.id;
    }
}

TEST (ModulePanel, SkipRulesKeepTheListedParameters)
{
    std::vector<std::uint8_t> carousel;
    // Missing are 7 and 16 to 24. ButtonsShowTheirParameters finds 7 behind the run button, and 16
    // and 17 behind the first two gate buttons.
    for (int i : { 0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 25, 26, 27, 28, 29 })
        carousel.push_back ((std::uint8_t) i);
    EXPECT_EQ (knobParametersOf (ModuleType::voltageCarousel), carousel);
    // A knob's position is therefore not its parameter index: here the knob at position 1 turns
    // parameter 3. Code going from a knob to its parameter must use knobParameterIndices.
    EXPECT_EQ (knobParametersOf (ModuleType::matrixSequencer), (std::vector<std::uint8_t>{ 1, 3, 4, 5, 6, 7 }));
    EXPECT_EQ (knobParametersOf (ModuleType::sliceHarbor), (std::vector<std::uint8_t>{ 1, 2, 3, 4, 6 }));
    EXPECT_EQ (knobParametersOf (ModuleType::pathfinder), (std::vector<std::uint8_t>{ 1, 2 }));
}

TEST (ModulePanel, KnobDecimalsTooltipsAndLogMapping)
{
    // The pairs sit on both sides of each limit: 100 gets one place but 99.9 two, and 10 gets two
    // places but 9.99 three.
    for (auto [maximum, places] :
         { std::pair{ 100.0f, 1 }, { 20000.0f, 1 }, { 99.9f, 2 }, { 10.0f, 2 }, { 9.99f, 3 }, { 1.0f, 3 } })
        EXPECT_EQ (knobDecimalPlaces (maximum), places) << maximum;

    // Both descriptors carry the log flag and differ in their minimum, 20 against 0, which decides
    // the two mapping checks below.
    const ParameterDescriptor withUnit{ "rate", "RATE", 20.0f, 300.0f, 120.0f, "BPM", true };
    const ParameterDescriptor bare{ "mix", "MIX", 0.0f, 1.0f, 0.5f, "", true };
    EXPECT_EQ (knobTooltip (withUnit), "RATE | BPM");
    EXPECT_EQ (knobTooltip (bare), "MIX");
    EXPECT_TRUE (knobTurnsLogarithmically (withUnit));
    EXPECT_FALSE (knobTurnsLogarithmically (bare)); // a log flag needs a positive minimum

    // The carousel's RATE knob turns logarithmically: its middle is the geometric mean.
    PanelRig r (RackState{});
    RackCanvas::ModulePanel panel (*r.canvas, *r.rig.processor, defaultPlacement (ModuleType::voltageCarousel));
    // Parameter 0 belongs to knob 0 here only because the carousel's skip rule keeps index 0. For
    // pathfinder, whose first knob has parameter 1, this pairing would be wrong.
    const auto& rate = getModuleDescriptor (ModuleType::voltageCarousel).parameters[0];
    ASSERT_TRUE (knobTurnsLogarithmically (rate)) << rate.id;
    auto& knob = *panel.knobs[0];
    EXPECT_NEAR (knob.proportionOfLengthToValue (0.5), rate.fromNormalised (0.5), 1.0e-6);
    // The geometric mean lies well below the linear middle: for a range of 20 to 300 it is about
    // 77.5, against 160.
    EXPECT_NEAR (knob.proportionOfLengthToValue (0.5), std::sqrt (rate.minimum * rate.maximum), 0.5);
    EXPECT_EQ (knob.getMinimum(), rate.minimum);
    EXPECT_EQ (knob.getMaximum(), rate.maximum);
    EXPECT_EQ (knob.getDoubleClickReturnValue(), rate.defaultValue);
    EXPECT_EQ (knob.getTooltip(), knobTooltip (rate));
}

TEST (ModulePanel, ButtonsShowTheirParameters)
{
    PanelRig r (RackState{});
    auto mix = defaultPlacement (ModuleType::stageMix);
    // Exactly 0.5 already counts as on. The value is set before the panel is built, because the
    // panel receives the placement in its constructor.
    mix.parameters[7] = 0.5f; // B muted
    RackCanvas::ModulePanel mixPanel (*r.canvas, *r.rig.processor, mix);
    // The four channel mutes are buttons, so they take no knobs.
    EXPECT_EQ (mixPanel.knobs.size(), mixPanel.descriptor.parameters.size() - 4);
    EXPECT_FALSE (mixPanel.channelMuteButtons[0].getToggleState());
    EXPECT_TRUE (mixPanel.channelMuteButtons[1].getToggleState());
    EXPECT_EQ (mixPanel.channelMuteButtons[3].getButtonText(), "MUTE D");
    EXPECT_EQ (mixPanel.channelMuteButtons[3].getTooltip(), "Mute channel D");

    auto carousel = defaultPlacement (ModuleType::voltageCarousel);
    carousel.parameters[7] = 1.0f;
    // Zero in the first gate must read REST and one in the second GATE, so both texts are covered
    // by one panel.
    carousel.parameters[16] = 0.0f;
    carousel.parameters[17] = 1.0f;
    RackCanvas::ModulePanel carouselPanel (*r.canvas, *r.rig.processor, carousel);
    EXPECT_EQ (carouselPanel.carouselRunButton.getButtonText(), "RUNNING");
    EXPECT_EQ (carouselPanel.carouselGateButtons[0].getButtonText(), "REST");
    EXPECT_EQ (carouselPanel.carouselGateButtons[1].getButtonText(), "GATE");
    EXPECT_TRUE (carouselPanel.carouselGateButtons[1].getToggleState());

    RackCanvas::ModulePanel multiple (*r.canvas, *r.rig.processor, defaultPlacement (ModuleType::multiple));
    EXPECT_TRUE (multiple.knobs.empty());
    EXPECT_EQ (multiple.getNumChildComponents(), 1 + (int) multiple.jacks.size());
}

TEST (ModulePanel, AKnobTurnIsOneUndoStepThatReachesTheRack)
{
    PanelRig r;
    auto& panel = r.panel (0);
    auto& knob = *panel.knobs[0];
    // The rack stores values by parameter index, so the knob's position has to be translated
    // first.
    const auto index = panel.knobParameterIndices[0];
    const auto before = r.live().placements[0].parameters[index];
    const auto undo = r.undoCount();

    const auto centre = knob.getLocalBounds().toFloat().getCentre();
    knob.mouseDown (mouseAt (knob, centre, leftButton));
    // Y grows downwards, so subtracting dy moves the mouse up, which raises the value. Three drags
    // in one press must still make a single undo step.
    for (float dy : { 10.0f, 30.0f, 60.0f })
        knob.mouseDrag (mouseAt (knob, centre.translated (0.0f, -dy), leftButton, 1, centre));
    knob.mouseUp (mouseAt (knob, centre.translated (0.0f, -60.0f), {}, 1, centre));

    EXPECT_EQ (r.undoCount(), undo + 1);
    const auto after = r.live().placements[0].parameters[index];
    EXPECT_GT (after, before);
    // The knob and the live rack must agree once the mouse is released.
    EXPECT_FLOAT_EQ (after, (float) knob.getValue());
    // The undo step holds the rack from before the turn.
    EXPECT_FLOAT_EQ (r.rig.processor->undoEntries().back().state.placements[0].parameters[index], before);

    // A double-click resets to the default: one more step.
    knob.mouseDoubleClick (mouseAt (knob, centre, leftButton, 2));
    EXPECT_EQ (r.undoCount(), undo + 2);
    EXPECT_FLOAT_EQ (r.live().placements[0].parameters[index], panel.descriptor.parameters[index].defaultValue);

    // A wheel turn over the circle: one more.
    juce::MouseWheelDetails wheel{};
    // The braces above set the other wheel fields to zero, so this is a purely vertical turn.
    wheel.deltaY = 0.2f;
    knob.mouseWheelMove (mouseAt (knob, centre, {}), wheel);
    EXPECT_EQ (r.undoCount(), undo + 3);
    // The double-click has just put the default in place, so a different value can only come from
    // the wheel.
    EXPECT_NE (r.live().placements[0].parameters[index], panel.descriptor.parameters[index].defaultValue);
}

TEST (ModulePanel, TheRemoveButtonRemovesTheModuleAndItsCablesAsOneStep)
{
    PanelRig r;
    const auto undo = r.undoCount();
    // Clicked with the mouse: the panels are rebuilt at the next message, after the click.
    clickWith (r.panel (1).removeButton, leftButton);
    EXPECT_EQ (r.undoCount(), undo + 1);
    // The rack has already changed when the click returns; only the canvas's panels lag behind.
    EXPECT_EQ (r.live().placements.size(), 1u);
    EXPECT_TRUE (r.live().cables.empty());
    // Rebuilding inside the click would delete the button whose handler is still running, so the
    // test has to let messages through before it counts the panels.
    EXPECT_TRUE (ProcessorRig::pumpMessagesUntil ([&] { return r.canvas->panels.size() == 1u; }));
    EXPECT_TRUE (r.canvas->rack.cables.empty());
}

TEST (ModulePanel, AKnobTurnIsOneHostGestureOnTheBoundRackControl)
{
    PanelRig r;
    auto& panel = r.panel (0);
    auto& knob = *panel.knobs[0];
    // Slot 0 is the control fetched below as the processor's first parameter. Without the binding
    // the knob would have no host control to report to.
    ASSERT_TRUE (r.rig.processor->bindHostControl (0, vcoId, panel.knobParameterIndices[0]));

    struct GestureCounter : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override { ++values; }
        // The conditional picks one of the two counters and the increment applies to that one
        // alone.
        void parameterGestureChanged (int, bool starting) override { (starting ? begins : ends)++; }
        int begins = 0, ends = 0, values = 0;
    } counter;
    auto* control = r.rig.processor->getParameters()[0];
    control->addListener (&counter);

    const auto centre = knob.getLocalBounds().toFloat().getCentre();
    knob.mouseDown (mouseAt (knob, centre, leftButton));
    knob.mouseDrag (mouseAt (knob, centre.translated (0.0f, -20.0f), leftButton, 1, centre));
    knob.mouseDrag (mouseAt (knob, centre.translated (0.0f, -40.0f), leftButton, 1, centre));
    knob.mouseUp (mouseAt (knob, centre.translated (0.0f, -40.0f), {}, 1, centre));
    // The counter is a local object that is destroyed before the rig, so the control must not keep
    // a pointer to it.
    control->removeListener (&counter);

    // Two drags lie between press and release, yet the host must see one begin and one end, as it
    // takes everything between them for one continuous move.
    EXPECT_EQ (counter.begins, 1);
    EXPECT_EQ (counter.ends, 1);
}
