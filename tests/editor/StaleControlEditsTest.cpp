// The controls of a panel that shows an older rack than the processor's: a host set a state, or
// the user loaded a patch, before the editor's tick saw it. The state gives the ids of modules to
// modules of other types, moves every module (ids and types kept), or keeps every module where it
// was in a new document with other values, so a knob, button, switch, sequencer edit, automation
// menu, module menu or sample dialog that named its module by id alone would write into another
// module, or into a document the panel never showed. Each gesture runs through the real control on panels of the older
// rack, and must leave every module as the host's state holds it (parameters, samples, sequencer data), keep every
// binding and Rack Control, add no undo step, and end with the panels showing the live rack. The
// same gesture without the state applies, which proves it reaches the edit.
#include "editor/ChooserCapture.h"
#include "editor/HostControlMenus.h"
#include "editor/MenuCapture.h"
#include "editor/ModuleContextMenu.h"
#include "editor/PanelFixtures.h"
#include "editor/SampleAssetPanel.h"
#include "editor/SequencerGrid.h"
#include "support/ChangedLines.h"
#include "support/SampleFixtures.h"
#include "support/TemporaryFolder.h"
#include "workshop/AssistantParameters.h"

#include "core/OrvekProcessor.h"
#include "core/RackStore.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
constexpr std::uint32_t vco = 1, vcf = 2, mix = 3, paths = 4, sequencer = 5, lfo = 6, clip = 7, hits = 8, carousel = 9,
                        vca = 10;

// Each pair swaps ids in the host's state: every pair joins modules of two types.
const std::vector<std::pair<std::uint32_t, std::uint32_t>> swappedPairs = {
    { vco, vcf }, { mix, paths }, { sequencer, lfo }, { clip, hits }, { carousel, vca }
};

RackState controlsRack()
{
    RackState rack;
    rack.columns = 200;
    rack.rows = 4;
    addDefaultPatchModule (rack, vco, ModuleType::vco, 2, 0);
    addDefaultPatchModule (rack, vcf, ModuleType::vcf, 30, 0);
    addDefaultPatchModule (rack, mix, ModuleType::stageMix, 60, 0);
    addDefaultPatchModule (rack, paths, ModuleType::pathfinder, 100, 0);
    addDefaultPatchModule (rack, sequencer, ModuleType::matrixSequencer, 2, 1);
    addDefaultPatchModule (rack, lfo, ModuleType::lfo, 100, 1);
    addDefaultPatchModule (rack, clip, ModuleType::clipCell, 2, 2);
    addDefaultPatchModule (rack, hits, ModuleType::hitConstellation, 60, 2);
    addDefaultPatchModule (rack, carousel, ModuleType::voltageCarousel, 2, 3);
    addDefaultPatchModule (rack, vca, ModuleType::vca, 100, 3);
    rack.nextModuleId = vca + 1;
    // Away from its default, so that a reset is seen.
    rack.findPlacement (vco)->parameters[parameterIndexOf (ModuleType::vco, "pulseWidth")] = 0.3f;
    rack.cables.push_back ({ rack.nextCableId++, vco, 1, vcf, 0, 1 });
    rack.cables.push_back ({ rack.nextCableId++, lfo, 0, vcf, 1, 2 });
    return rack;
}

// The same patch with the ids of each pair swapped: cables and bindings follow their modules.
RackState withSwappedIds (RackState rack)
{
    return withIdsSwapped (std::move (rack), swappedPairs);
}

// The same patch with every module one place further right: ids and types kept.
RackState withEveryModuleMoved (RackState rack)
{
    for (auto& p : rack.placements)
        p.column += 1;
    return rack;
}

// Every module where it was, with other values: another cutoff, other steps on the sequencer's
// first track and a slewed first lane.
RackState withKeptModulesChanged (RackState rack)
{
    rack.findPlacement (vcf)->parameters[parameterIndexOf (ModuleType::vcf, "cutoff")] = 333.0f;
    auto& sequencerModule = *rack.findPlacement (sequencer);
    auto bank = *sequencerModule.sequencerBank;
    auto& pattern = bank.patterns[(size_t) bank.currentPattern];
    for (int step : { 1, 2, 6, 11 })
        pattern.steps[0][(size_t) step].gate = 1;
    pattern.steps[0][0].note = 48;
    pattern.laneSlew[0] = 1;
    pattern.laneValues[0][3] = 99;
    sequencerModule.sequencerBank = makeSharedSequencerBank (bank);
    return rack;
}

// What the user may never change by accident, as readable lines, one per module field and binding.
std::map<std::string, std::string> contentsOf (OrvekProcessor& processor)
{
    const auto rack = processor.rackStore.copyState();
    std::map<std::string, std::string> lines;
    for (const auto& p : rack.placements)
    {
        const auto key = "module " + std::to_string (p.id) + " ";
        std::ostringstream place;
        place << (int) p.type << " at " << p.column << "," << p.row;
        lines[key + "place"] = place.str();
        for (size_t i = 0; i < getModuleDescriptor (p.type).parameters.size(); ++i)
            lines[key + "parameter " + std::to_string (i)] = std::to_string (p.parameters[i]);
        for (size_t s = 0; s < p.samples.size(); ++s)
            lines[key + "sample " + std::to_string (s)] =
                (p.samples[s].location + " " + p.samples[s].hash).toStdString();
        if (p.sequencerBank != nullptr)
        {
            const auto& bank = *p.sequencerBank;
            std::ostringstream text;
            for (const auto& pattern : bank.patterns)
                for (const auto& track : pattern.steps)
                    for (const auto& step : track)
                        text << (int) step.gate << (int) step.note << ",";
            for (const auto& pattern : bank.patterns)
                for (const auto& track : pattern.tracks)
                    text << (int) track.mute << (int) track.length;
            for (const auto& pattern : bank.patterns)
                for (int lane = 0; lane < sequencerLanes; ++lane)
                {
                    text << " lane " << (int) pattern.laneSlew[(size_t) lane]
                         << (int) pattern.laneLength[(size_t) lane];
                    for (auto value : pattern.laneValues[(size_t) lane])
                        text << "." << (int) value;
                }
            text << " current " << (int) bank.currentPattern << " fill " << bank.fillMask << " rec "
                 << (int) bank.recordOn;
            lines[key + "sequencer"] = text.str();
        }
    }
    for (const auto& c : rack.cables)
        lines["cable " + std::to_string (c.id)] = std::to_string (c.source) + ":" + std::to_string (c.sourcePort) +
                                                  " -> " + std::to_string (c.target) + ":" +
                                                  std::to_string (c.targetPort);
    for (int k = 0; k < numHostControls; ++k)
    {
        const auto& slot = rack.hostControls[(size_t) k];
        std::ostringstream text;
        text << slot.module << " " << (int) slot.type << " " << (int) slot.parameter << " host value "
             << processor.hostControls[(size_t) k]->getValue();
        lines["rack control " + std::to_string (k + 1)] = text.str();
    }
    return lines;
}

RackCanvas::ModulePanel& panelAt (PanelRig& r, std::uint32_t id)
{
    return panelOf (*r.canvas, id);
}

RackKnob& knobOf (PanelRig& r, std::uint32_t id, std::string_view parameterId)
{
    auto& panel = panelAt (r, id);
    if (auto* knob = knobFor (panel, parameterIndexOf (panel.placement.type, parameterId)))
        return *knob;
    throw std::runtime_error ("no such knob");
}

juce::Point<float> centreOf (juce::Component& c)
{
    return c.getLocalBounds().toFloat().getCentre();
}

// The first half of a knob's drag: pressed and turned.
void pressAndTurn (RackKnob& knob)
{
    const auto centre = centreOf (knob);
    knob.mouseDown (mouseAt (knob, centre, leftButton));
    knob.mouseDrag (mouseAt (knob, centre.translated (0.0f, -10.0f), leftButton, 1, centre));
}

// The rest of a drag pressed at the knob's centre: turned on and released.
void turnOnAndRelease (RackKnob& knob)
{
    const auto centre = centreOf (knob);
    knob.mouseDrag (mouseAt (knob, centre.translated (0.0f, -40.0f), leftButton, 1, centre));
    knob.mouseUp (mouseAt (knob, centre.translated (0.0f, -40.0f), {}, 1, centre));
}

void wheelOver (RackKnob& knob)
{
    juce::MouseWheelDetails wheel{};
    wheel.deltaY = 0.2f;
    knob.mouseWheelMove (mouseAt (knob, centreOf (knob), {}), wheel);
}

// Types a value into the knob's text box and presses return, as the user does.
void typeInto (RackKnob& knob, const juce::String& text)
{
    for (auto* child : knob.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
        {
            label->showEditor();
            auto* editor = label->getCurrentTextEditor();
            ASSERT_NE (editor, nullptr);
            editor->setText (text, false);
            editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
            // The editor hands its return key on as a message of its own; a refused value may
            // rebuild the panel, knob and text box included, meanwhile.
            const juce::Component::SafePointer<juce::Label> box (label);
            ASSERT_TRUE (ProcessorRig::pumpMessagesUntil (
                [box] { return box == nullptr || box->getCurrentTextEditor() == nullptr; }));
            return;
        }
    FAIL() << "the knob has no text box";
}

struct Bench
{
    // The files, both sample players loaded and three Rack Controls bound, shown on the panels.
    void setUp()
    {
        writeBytes (original, makePcm16WavBytes (8000, { 0, 1000, -1000, 0, 500 }));
        ASSERT_TRUE (original.copyFileTo (relocated));
        auto& p = *r.rig.processor;
        // Both sample players hold the same file, so that a relink finds matching content in either.
        ASSERT_TRUE (p.requestSampleLoad (clip, 0, original, false));
        ASSERT_TRUE (p.requestSampleLoad (hits, 0, original, false));
        ASSERT_TRUE (waitForDecodes (p.sampleAssets));
        ASSERT_TRUE (p.bindHostControl (0, vcf, parameterIndexOf (ModuleType::vcf, "cutoff")));
        ASSERT_TRUE (p.bindHostControl (1, mix, 3));
        ASSERT_TRUE (p.bindHostControl (2, vco, parameterIndexOf (ModuleType::vco, "coarse")));
        r.canvas->refreshFromProcessor();
    }

    OrvekProcessor& p() { return *r.rig.processor; }

    void answerChooser (const juce::File& chosen) { chooser.answer (chosen); }

    TemporaryFolder folder;
    juce::File original = folder.file ("kick.wav"), relocated = folder.file ("kick-moved.wav");
    PanelRig r{ controlsRack() };
    MenuCapture menus;
    ChooserCapture chooser;
    std::unique_ptr<SampleAssetPanel> samplesPanel;
};

bool panelsShowTheLiveRack (PanelRig& r)
{
    const auto live = r.live();
    if (r.canvas->panels.size() != live.placements.size())
        return false;
    for (size_t i = 0; i < live.placements.size(); ++i)
    {
        const auto& panel = *r.canvas->panels[i];
        if (! panel.shownModule().isShownBy (live.placements[i], live.document))
            return false;
        // A knob whose value was refused shows the live value again.
        for (size_t k = 0; k < panel.knobs.size(); ++k)
            if ((float) panel.knobs[k]->getValue() != live.placements[i].parameters[panel.knobParameterIndices[k]])
                return false;
    }
    return true;
}

struct HostState
{
    const char* name;
    std::function<RackState (RackState)> change; // none: no state arrives
    bool asPatchFile = false;                    // the user loads it as a patch, else the host sets it
};

void PrintTo (const HostState& state, std::ostream* out)
{
    *out << state.name;
}

class StaleControlEdits : public ::testing::TestWithParam<HostState>
{
};
} // namespace

TEST_P (StaleControlEdits, AControlOnAnOlderRackWritesIntoNoOtherModule)
{
    const auto& state = GetParam();
    struct Gesture
    {
        const char* name;
        std::function<void (Bench&)> begin;  // before the host's state (a press, an open menu or dialog)
        std::function<void (Bench&)> finish; // on panels that still show the older rack
        size_t undoSteps;                    // when it applies
        // The view the gesture was made in shows the live rack again; the canvas when none.
        std::function<bool (Bench&)> showsLiveRack = {};
    };
    // The automation map shows the live rack at its next tick, from the revision the state moved.
    const auto mapNeedsNoRefresh = [] (Bench&) { return true; };
    const auto sequencerPanel = [] (Bench& b) -> RackCanvas::ModulePanel& { return panelAt (b.r, sequencer); };
    const auto cell = [] (int track, int step) { return stepCellBounds (track, step).toFloat().getCentre(); };

    const Gesture gestures[] = {
        { "a drag on the VCO's COARSE knob", {}, [] (Bench& b) { dragKnobUp (knobOf (b.r, vco, "coarse")); }, 1 },
        { "a drag pressed before the state and moved after it",
          [] (Bench& b)
          {
              auto& knob = knobOf (b.r, vco, "coarse");
              knob.mouseDown (mouseAt (knob, centreOf (knob), leftButton));
          },
          [] (Bench& b)
          {
              auto& knob = knobOf (b.r, vco, "coarse");
              const auto centre = centreOf (knob);
              knob.mouseDrag (mouseAt (knob, centre.translated (0.0f, -30.0f), leftButton, 1, centre));
              knob.mouseUp (mouseAt (knob, centre.translated (0.0f, -30.0f), {}, 1, centre));
          },
          1 },
        { "a wheel notch on the VCO's COARSE knob", {}, [] (Bench& b) { wheelOver (knobOf (b.r, vco, "coarse")); }, 1 },
        { "a wheel notch on PULSE WIDTH", {}, [] (Bench& b) { wheelOver (knobOf (b.r, vco, "pulseWidth")); }, 1 },
        { "a value typed into COARSE", {}, [] (Bench& b) { typeInto (knobOf (b.r, vco, "coarse"), "5"); }, 1 },
        { "PULSE WIDTH reset with a double-click",
          {},
          [] (Bench& b)
          {
              auto& knob = knobOf (b.r, vco, "pulseWidth");
              knob.mouseDoubleClick (mouseAt (knob, centreOf (knob), leftButton, 2));
          },
          1 },
        { "the STAGE MIX's MUTE A button",
          {},
          [] (Bench& b) { clickWith (panelAt (b.r, mix).channelMuteButtons[0], leftButton); },
          1 },
        { "the PATHFINDER's direction switch",
          {},
          [] (Bench& b) { clickWith (panelAt (b.r, paths).directionButton, leftButton); },
          1 },
        { "the VOLTAGE CAROUSEL's reset-mode button",
          {},
          [] (Bench& b) { clickWith (panelAt (b.r, carousel).resetModeButton, leftButton); },
          1 },
        { "the sequencer's clock source switch",
          {},
          [=] (Bench& b)
          {
              auto& panel = sequencerPanel (b);
              panel.mouseDown (mouseAt (panel, { 50.0f, 45.0f }, leftButton));
          },
          1 },
        { "a double-click on a sequencer cell",
          {},
          [=] (Bench& b)
          {
              auto& panel = sequencerPanel (b);
              panel.mouseDown (mouseAt (panel, cell (3, 5), leftButton, 2));
          },
          1 },
        { "the sequencer's track MUTE button",
          {},
          [=] (Bench& b)
          { clickWith (sequencerPanel (b).sequencer->button (SequencerButton::trackMuteButton), leftButton); },
          1 },
        { "a wheel notch on the sequencer's step pitch knob",
          {},
          [=] (Bench& b) { wheelOver (sequencerPanel (b).sequencer->knob (SequencerKnob::stepPitchKnob)); },
          1 },
        // A turn that spans the state: its first write before it keeps the turn's undo step.
        { "a drag on COARSE pressed and turned before the state, turned on after it",
          [] (Bench& b) { pressAndTurn (knobOf (b.r, vco, "coarse")); },
          [] (Bench& b) { turnOnAndRelease (knobOf (b.r, vco, "coarse")); }, 0 },
        { "a drag on the sequencer's step pitch knob pressed before the state and moved after it",
          [=] (Bench& b)
          {
              auto& knob = sequencerPanel (b).sequencer->knob (SequencerKnob::stepPitchKnob);
              knob.mouseDown (mouseAt (knob, centreOf (knob), leftButton));
          },
          [=] (Bench& b) { turnOnAndRelease (sequencerPanel (b).sequencer->knob (SequencerKnob::stepPitchKnob)); }, 1 },
        { "a drag on the step pitch knob pressed and turned before the state, turned on after it",
          [=] (Bench& b) { pressAndTurn (sequencerPanel (b).sequencer->knob (SequencerKnob::stepPitchKnob)); },
          [=] (Bench& b) { turnOnAndRelease (sequencerPanel (b).sequencer->knob (SequencerKnob::stepPitchKnob)); }, 0 },
        // Whole-pattern and whole-track writes computed from the panel's bank.
        { "the sequencer's MOD SLEW button",
          {},
          [=] (Bench& b)
          { clickWith (sequencerPanel (b).sequencer->button (SequencerButton::modSlewButton), leftButton); },
          1 },
        { "the sequencer's CLEAR TRK button",
          {},
          [=] (Bench& b)
          { clickWith (sequencerPanel (b).sequencer->button (SequencerButton::clearTrackButton), leftButton); },
          1 },
        { "the sequencer's SHIFT LATER button",
          {},
          [=] (Bench& b)
          { clickWith (sequencerPanel (b).sequencer->button (SequencerButton::shiftLaterButton), leftButton); },
          1 },
        // The pattern undo entry belongs to the document it was made in; UNDO PAT keeps no rack step.
        { "UNDO PAT after a pattern edit made before the state",
          [=] (Bench& b)
          {
              clickWith (sequencerPanel (b).sequencer->button (SequencerButton::clearTrackButton), leftButton);
              ASSERT_FALSE (sequencerPanel (b).sequencer->editor.patternUndo.empty());
          },
          [=] (Bench& b)
          { clickWith (sequencerPanel (b).sequencer->button (SequencerButton::patternUndoButton), leftButton); },
          0 },
        { "a Rack Control chosen from the menu of the VCO's LEVEL knob",
          [] (Bench& b)
          {
              auto& knob = knobOf (b.r, vco, "level");
              knob.mouseDown (mouseAt (knob, { 5.0f, 5.0f }, rightButton));
          },
          [] (Bench& b)
          {
              ASSERT_EQ (b.menus.shown.size(), 1u);
              b.menus.shown.back().choose (100 + 9);
          },
          1 },
        { "the VCO's COARSE chosen as Rack Control 10's target in the automation map",
          [] (Bench& b) { showHostControlTargetMenu (b.p(), 9, *b.r.canvas); },
          [] (Bench& b)
          {
              ASSERT_EQ (b.menus.shown.size(), 1u);
              b.menus.shown.back().choose (100); // the first module's first parameter
          },
          1, mapNeedsNoRefresh },
        { "Clear this mapping of Rack Control 1 in the automation map",
          [] (Bench& b) { showHostControlTargetMenu (b.p(), 0, *b.r.canvas); },
          [] (Bench& b)
          {
              ASSERT_EQ (b.menus.shown.size(), 1u);
              b.menus.shown.back().choose (1);
          },
          1, mapNeedsNoRefresh },
        { "Disconnect all from the VCF's module menu",
          [] (Bench& b) {
              clickWith (panelAt (b.r, vcf), rightButton, { 30.0f, 200.0f });
          },
          [] (Bench& b)
          {
              ASSERT_EQ (b.menus.shown.size(), 1u);
              b.menus.shown.back().choose (moduleMenu::disconnectAll);
          },
          1 },
        { "a file chosen in the CLIP CELL's LOAD SAMPLE dialog",
          [] (Bench& b) { clickWith (panelAt (b.r, clip).loadSampleButton, leftButton); },
          [] (Bench& b) { b.answerChooser (b.relocated); }, 0 },
        { "a file chosen to locate the CLIP CELL's sample",
          [] (Bench& b)
          {
              b.samplesPanel = std::make_unique<SampleAssetPanel> (b.p());
              ASSERT_EQ (b.samplesPanel->rows.at (0).moduleId, clip);
              b.samplesPanel->list.selectRow (0);
              b.samplesPanel->locateSelected();
          },
          [] (Bench& b) { b.answerChooser (b.relocated); }, 0,
          [] (Bench& b)
          {
              const auto live = b.r.live();
              for (const auto& row : b.samplesPanel->rows)
                  if (const auto* module = live.findPlacement (row.moduleId);
                      module == nullptr || ! row.module.isShownBy (*module, live.document))
                      return false;
              return ! b.samplesPanel->rows.empty();
          } },
    };

    for (const auto& g : gestures)
    {
        SCOPED_TRACE (std::string (g.name) + ", " + state.name);
        Bench b;
        b.setUp();
        if (HasFatalFailure())
            return;
        if (g.begin)
            g.begin (b);
        if (HasFatalFailure())
            return;
        if (state.change)
        {
            const auto undoBeforeState = b.r.undoCount();
            const auto next = state.change (b.r.live());
            if (state.asPatchFile)
                ASSERT_EQ (loadAsPatchFile (b.p(), next, b.folder.file ("next.vmopatch")), "");
            else
                setStateAsHost (b.p(), next);
            ASSERT_TRUE (waitForDecodes (b.p().sampleAssets));
            // The host's state empties the undo lists; the user's load is one step.
            ASSERT_EQ (b.r.undoCount(), state.asPatchFile ? undoBeforeState + 1 : 0u);
        }
        const auto before = contentsOf (b.p());
        const auto undoBefore = b.r.undoCount();

        g.finish (b);
        ASSERT_TRUE (waitForDecodes (b.p().sampleAssets));
        const auto changed = changedLines (before, contentsOf (b.p()));

        if (! state.change)
        {
            EXPECT_NE (changed, "") << "the gesture did not reach its edit";
            EXPECT_EQ (b.r.undoCount(), undoBefore + g.undoSteps);
            continue;
        }
        EXPECT_EQ (changed, "");
        EXPECT_EQ (b.r.undoCount(), undoBefore);
        EXPECT_TRUE (ProcessorRig::pumpMessagesUntil (
            [&] { return g.showsLiveRack ? g.showsLiveRack (b) : panelsShowTheLiveRack (b.r); }));
    }
}

INSTANTIATE_TEST_SUITE_P (
    HostStates, StaleControlEdits,
    ::testing::Values (HostState{ "WithoutANewState", {} }, HostState{ "AfterIdsSwappedBetweenTypes", withSwappedIds },
                       HostState{ "AfterEveryModuleMoved", withEveryModuleMoved },
                       HostState{ "AfterKeptModulesInANewDocument", withKeptModulesChanged },
                       HostState{ "AfterKeptModulesLoadedAsAPatch", withKeptModulesChanged, true }),
    [] (const auto& info) { return std::string (info.param.name); });

// The place is part of what a panel shows: after the user moves a module by its title, its panel
// shows the new place, and its knob turns it.
TEST (StaleControlEdits, AKnobTurnsItsModuleAfterTheUserMovedIt)
{
    PanelRig r{ controlsRack() };
    auto& panel = panelAt (r, vco);
    const juce::Point<float> grab{ 20.0f, 20.0f }, dropped{ 20.0f + 16.0f * 4, 20.0f };
    panel.mouseDown (mouseAt (panel, grab, leftButton));
    panel.mouseDrag (mouseAt (panel, dropped, leftButton, 1, grab));
    panel.mouseUp (mouseAt (panel, dropped, {}, 1, grab));
    const auto moved = r.live();
    ASSERT_NE (moved.findPlacement (vco)->column, controlsRack().findPlacement (vco)->column);
    // The panels are rebuilt in the new drawing order at the next message.
    ASSERT_TRUE (ProcessorRig::pumpMessagesUntil ([&] { return panelsShowTheLiveRack (r); }));

    const auto index = parameterIndexOf (ModuleType::vco, "coarse");
    const float before = moved.findPlacement (vco)->parameters[index];
    wheelOver (knobOf (r, vco, "coarse"));
    EXPECT_NE (r.live().findPlacement (vco)->parameters[index], before);
    EXPECT_EQ (r.undoCount(), 2u);
}
