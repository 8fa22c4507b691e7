// The workshop panel against a real processor, built headless: the shell (tabs, list dispatch,
// refresh rule, callbacks, status), then each tab's actions as its controls would call them,
// checked in the rack store, the undo list and the host parameters.
#include "workshop/PatchWorkshopPanel.h"

#include "core/ProcessorTestRig.h"
#include "editor/OrvekLookAndFeel.h"
#include "support/ChangedLines.h"
#include "support/MouseEvents.h"
#include "support/TemporaryFolder.h"
#include "support/WiringRacks.h"
#include "workshop/AssistantParameters.h"
#include "workshop/AutoPatch.h"
#include "workshop/LabVariation.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
using T = ModuleType;

// The classic voice unwired, plus an LFO: MIDI POLY CV 1, ORVEK VCO 2, CASCADE VCF 3, CURVE VCA 4,
// CONTOUR 5, MAIN OUTPUT 6, ORBIT LFO 7.
struct Voice : VoiceRack
{
    // Initialised after the VoiceRack base has added its six modules, which is what makes the LFO
    // number 7. Tests that write 2 or 3 for the VCO or VCF rely on this numbering.
    std::uint32_t lfo = add (T::lfo, 1);
};

// What the panel told its owner, in order of the calls. patchChanged keeps the flag of each
// onPatchChanged: true after a whole new patch, false for edits and refusals. highlights keeps
// each request as module ids, then cable ids; two empty lists mean that the highlight is cleared.
struct Calls
{
    std::vector<bool> patchChanged;
    std::vector<std::pair<std::vector<std::uint32_t>, std::vector<std::uint32_t>>> highlights;
};

// A processor with a rack installed and a panel on top of it, without a window. The rack goes in
// before the panel is built, so the panel starts out showing it. The two callbacks are hooked up
// only after construction, so anything the constructor might report is not in calls.
struct PanelRig
{
    explicit PanelRig (RackState rack = Voice().rack)
    {
        rig.install (std::move (rack));
        panel = std::make_unique<PatchWorkshopPanel> (p());
        panel->setSize (1320, 410);
        panel->onPatchChanged = [this] (bool replaced) { calls.patchChanged.push_back (replaced); };
        panel->onHighlightRequest = [this] (const auto& modules, const auto& cables)
        { calls.highlights.push_back ({ modules, cables }); };
    }
    // Members die in reverse order, so calls would go before panel. Resetting the panel here lets
    // it shut down while both the processor and the lists its callbacks write to still exist.
    ~PanelRig() { panel.reset(); }

    OrvekProcessor& p() { return *rig.processor; }
    // A fresh copy of the stored rack at each call, so a value kept from before an edit stays as
    // it was. Tests that ask what is heard, with macros and morph applied, use getCurrentRack()
    // instead.
    RackState live() { return p().rackStore.copyState(); }
    size_t undos() { return p().undoEntries().size(); }
    // The host's view of a Rack Control, 0..1. The index counts from 0, so host (55) is Rack
    // Control 56.
    float host (int index) { return p().hostControls[(size_t) index]->getValue(); }

    ProcessorRig rig;
    std::unique_ptr<PatchWorkshopPanel> panel;
    Calls calls;
};

// The text a slider's own value box shows.
juce::String shownText (juce::Slider& slider)
{
    // A juce::Slider draws its value box as a child Label, so the first Label found is the box.
    // This reads the text on screen, which getTextFromValue alone would not prove.
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label->getText();
    // A readable marker instead of an empty string, so a slider without a box fails its comparison
    // with a clear message.
    return "(no text box)";
}

// Looks the parameter up by its id, so the tests hold if a descriptor's order changes, and narrows
// the index to the type that targets and scene controls store.
std::uint8_t indexOf (T type, const char* id) { return (std::uint8_t) findParameterIndex (type, id); }

// Two scenes of the VCF's cutoff, so that scene morph can be switched on.
RackState voiceWithTwoScenes (float cutoffA, float cutoffB)
{
    Voice v;
    const auto cutoff = indexOf (T::vcf, "cutoff");
    // Scenes 0 and 1 are the pair a new workshop morphs between, so morph can be enabled without
    // choosing scenes first. The controls are written straight into the rack, which adds no undo
    // step.
    v.rack.workshop.scenes[0].controls = { { v.vcf, T::vcf, cutoff, cutoffA } };
    v.rack.workshop.scenes[1].controls = { { v.vcf, T::vcf, cutoff, cutoffB } };
    return v.rack;
}
} // namespace

// ---- Shell

TEST (PatchWorkshopPanel, BuildsTheShellAndEveryTabHidden)
{
    PanelRig r;
    auto& panel = *r.panel;
    EXPECT_EQ (panel.getName(), "Patch Workshop");
    EXPECT_EQ (panel.contentComponent.getName(), "Workshop content");
    EXPECT_EQ (panel.titleLabel.getText(), "PATCH WORKSHOP");
    EXPECT_TRUE (panel.titleLabel.getFont().isBold());
    EXPECT_EQ (panel.titleLabel.getFont().getHeight(), 14.0f);
    EXPECT_TRUE (panel.statusLabel.getText().isEmpty());
    EXPECT_EQ (panel.statusLabel.findColour (juce::Label::textColourId), juce::Colour (0xff9fdbbe));
    EXPECT_TRUE (panel.isTimerRunning());
    // 83 ms is about twelve ticks a second. The tests do not wait for them; they call refresh or
    // timerCallback themselves.
    EXPECT_EQ (panel.getTimerInterval(), 83);
    EXPECT_FALSE (panel.contentViewport.isHorizontalScrollBarShown());
    EXPECT_EQ (panel.workshopList.getName(), "Workshop list");
    EXPECT_EQ (panel.workshopList.getRowHeight(), 38);

    const char* tabs[] = { "INSPIRE LAB", "PATCH DOCTOR", "LEARN", "SCENES", "PERFORM" };
    for (int i = 0; i < numWorkshopTabs; ++i)
    {
        EXPECT_EQ (panel.tabButtons[(size_t) i].getButtonText(), tabs[i]);
        EXPECT_EQ (panel.tabButtons[(size_t) i].getName(), tabs[i]);
        EXPECT_EQ (panel.tabButtons[(size_t) i].getToggleState(), i == 0);
    }

    // The hint labels, by index, with their tab.
    ASSERT_EQ (panel.hintLabels.size(), 6u);
    // hintTab[i] is the tab that owns hint i, so tabs 0 and 3 have two hints each and LEARN, tab
    // 2, has none.
    const int hintTab[] = { 0, 0, 1, 3, 3, 4 };
    for (size_t i = 0; i < 6; ++i)
    {
        const auto& list = panel.tabControls[(size_t) hintTab[i]];
        EXPECT_NE (std::find (list.begin(), list.end(), panel.hintLabels[i].get()), list.end()) << i;
        EXPECT_EQ (panel.hintLabels[i]->getName(), panel.hintLabels[i]->getText());
        EXPECT_EQ (panel.hintLabels[i]->findColour (juce::Label::textColourId), juce::Colour (0xffdacdb9));
    }
    EXPECT_EQ (panel.hintLabels[4]->getText(), "Scene morph uses DAW Rack Control 56. Each recall / store / clear is one Undo step.");

    // Only INSPIRE LAB's controls show; every control's name is set.
    for (int t = 0; t < numWorkshopTabs; ++t)
        for (auto* control : panel.tabControls[(size_t) t])
        {
            // Hidden controls stay children of the content component; a tab change only switches
            // visibility, so each control exists from the start and can be used here whatever tab
            // is shown.
            EXPECT_EQ (control->isVisible(), t == 0) << control->getName();
            EXPECT_FALSE (control->getName().isEmpty());
            EXPECT_EQ (control->getParentComponent(), &panel.contentComponent);
        }
    EXPECT_EQ (panel.newPatchButton.getName(), "New inspiration patch");
    EXPECT_EQ (panel.morphSlider.getName(), "Scene morph");
    EXPECT_EQ (panel.macroSliders[7].getName(), "Performance macro 8");
    EXPECT_EQ (panel.goalBox.getBounds(), juce::Rectangle<int> (3, 0, 184, 32));
}

TEST (PatchWorkshopPanel, TabChangesShowOneTabAndClearHighlights)
{
    PanelRig r;
    auto& panel = *r.panel;
    // Tab numbers outside the range are clamped, 7 to the last tab 4 and -1 to tab 0. list says
    // whether the tab uses the shared list box, whose rows grow from 38 to 78 px for the doctor's
    // findings.
    struct Case
    {
        int asked, shown, rowHeight, contentHeight;
        bool list;
    };
    for (const auto& c : { Case { 7, 4, 38, 330, true }, Case { -1, 0, 38, 327, true }, Case { 1, 1, 78, 327, true },
                           Case { 2, 2, 38, 327, false }, Case { 3, 3, 38, 327, false } })
    {
        r.calls.highlights.clear();
        panel.tabButtons[0].onClick(); // from somewhere else, so each case changes the tab
        // The click above reports a cleared highlight of its own; dropping it leaves only what
        // setActiveTab sends.
        r.calls.highlights.clear();
        panel.setActiveTab (c.asked);
        EXPECT_EQ (panel.getActiveTab(), c.shown);
        EXPECT_EQ (panel.workshopList.isVisible(), c.list) << c.asked;
        EXPECT_EQ (panel.workshopList.getRowHeight(), c.rowHeight) << c.asked;
        EXPECT_EQ (panel.contentComponent.getHeight(), c.contentHeight) << c.asked;
        EXPECT_EQ (panel.contentComponent.getWidth(), 1296 - 12);
        for (int t = 0; t < numWorkshopTabs; ++t)
            for (auto* control : panel.tabControls[(size_t) t])
            {
                // The scene summary is left out because it also depends on the height left over,
                // which is checked after the loop.
                if (control != &panel.capturedControlsText)
                {
                    EXPECT_EQ (control->isVisible(), t == c.shown) << control->getName();
                }
            }
        // This holds for the case -1 too, which lands on the tab already shown: asking for a tab
        // clears the highlight even if the tab stays the same. LEARN may add its own highlight
        // afterwards, so only the first entry is looked at.
        ASSERT_FALSE (r.calls.highlights.empty());
        EXPECT_TRUE (r.calls.highlights[0].first.empty());
        EXPECT_TRUE (r.calls.highlights[0].second.empty());
        if (! c.list)
        {
            // Tabs without a list report no rows, so no rows of another tab can be left behind in
            // the hidden list box.
            EXPECT_EQ (panel.getNumRows(), 0);
        }
    }
    // The scene summary is shown only when 48 px are left for it.
    EXPECT_TRUE (r.panel->capturedControlsText.isVisible());
    // The loop ended on SCENES, so the summary is visible at the full height of 410. At 250 the
    // content shrinks to 230 and the summary gives way.
    r.panel->setSize (1320, 250);
    EXPECT_EQ (r.panel->contentComponent.getHeight(), 230);
    EXPECT_FALSE (r.panel->capturedControlsText.isVisible());
}

TEST (PatchWorkshopPanel, StatusKeepsTheWholeMessageInItsTooltip)
{
    PanelRig r;
    // 40 times 15 characters make 600, far more than the status line can show at once. The label
    // keeps them all, and the tooltip is where the user can read them.
    const juce::String longText = juce::String::repeatedString ("a long message ", 40);
    r.panel->setStatus (longText);
    EXPECT_EQ (r.panel->statusLabel.getText(), longText);
    EXPECT_EQ (r.panel->statusLabel.getTooltip(), longText);
}

TEST (PatchWorkshopPanel, RefreshFollowsTheChangeSum)
{
    PanelRig r;
    auto& panel = *r.panel;
    const auto seen = panel.lastChangeSum;
    // The sum joins two counters, one for host moves of the Rack Controls and one for edits of the
    // rack, so one comparison tells the panel whether either has moved.
    EXPECT_EQ (seen, r.p().hostControlChangeCount.load() + r.p().rackStore.getRevision());

    // Nothing moved: no refresh, even if the copy is stale.
    panel.rackCopy.placements.clear();
    // refresh (false) works only if the sum has moved. The emptied copy is the probe: had the
    // panel copied the rack again, the placements would be back.
    panel.refresh (false);
    EXPECT_TRUE (panel.rackCopy.placements.empty());

    // A host moving a Rack Control moves the sum though the rack's revision stays.
    const auto revision = r.p().rackStore.getRevision();
    // Index 58 is macro 3, the first macro being 56, so the change must show on macroSliders[2].
    // The revision check after it proves that the host counter alone triggers the refresh.
    r.p().hostControls[58]->setValueNotifyingHost (0.25f);
    EXPECT_EQ (r.p().rackStore.getRevision(), revision);
    panel.refresh (false);
    EXPECT_EQ (panel.rackCopy.placements.size(), 7u);
    EXPECT_FLOAT_EQ ((float) panel.macroSliders[2].getValue(), 0.25f);
    EXPECT_GT (panel.lastChangeSum, seen);

    // Not showing (no window): the timer does nothing however much changes.
    r.p().hostControls[58]->setValueNotifyingHost (0.75f);
    // The knob keeps 0.25 although the host now says 0.75. This is why the tests call refresh
    // themselves wherever the panel has to catch up.
    panel.timerCallback();
    EXPECT_FLOAT_EQ ((float) panel.macroSliders[2].getValue(), 0.25f);
}

TEST (PatchWorkshopPanel, DestructorEndsOpenGestures)
{
    PanelRig r;
    r.panel->setActiveTab (scenesTab);
    // Called directly, as the slider would at the start of a drag, and with no onDragEnd to
    // follow. It stands for a panel closed in the middle of a drag, where the host would otherwise
    // wait for the end of the gesture.
    r.panel->morphSlider.onDragStart();
    EXPECT_EQ (r.p().gestureDepth[(size_t) morphHostControl], 1);
    // rig outlives the panel, so the processor's gesture count can still be read after the panel
    // is gone.
    r.panel.reset();
    EXPECT_EQ (r.p().gestureDepth[(size_t) morphHostControl], 0);
}

// ---- INSPIRE LAB

TEST (PatchWorkshopPanel, NewPatchReplacesTheRackWithTheChosenOptions)
{
    PanelRig r;
    auto& panel = *r.panel;
    // Box ids count from 1 while the options count from 0: goal 2 becomes 1 and complexity 3
    // becomes 2. The mode box has another order, where id 2, MIDI KEYBOARD, becomes mode 0.
    panel.goalBox.setSelectedId (2, juce::sendNotificationSync); // BASS
    panel.modeBox.setSelectedId (2, juce::sendNotificationSync); // MIDI KEYBOARD
    panel.complexityBox.setSelectedId (3, juce::sendNotificationSync); // RICH
    panel.seedEditor.setText ("ff");
    EXPECT_EQ (panel.parseSeed(), 255u);
    // Taken before the click, because inspirePatch also works from the rack it replaces. The same
    // rack, options and seed must give the same patch, which lets the test compute the expected
    // result itself.
    const auto before = r.live();
    const auto undos = r.undos();

    panel.newPatchButton.onClick();
    InspireOptions options;
    options.mode = 0;
    options.goal = 1;
    options.complexity = 2;
    const auto expected = inspirePatch (before, options, 255);
    ASSERT_TRUE (expected.accepted);
    EXPECT_EQ (r.live().guide, expected.state.guide);
    EXPECT_EQ (r.live().placements.size(), expected.state.placements.size());
    EXPECT_EQ (r.undos(), undos + 1);
    // true marks a replaced patch, the one kind of edit in these tests that reports it; locks,
    // variations, Auto Patch and scenes report false.
    EXPECT_EQ (r.calls.patchChanged, std::vector<bool> { true });
    EXPECT_EQ (panel.statusLabel.getText(), expected.message);
    EXPECT_TRUE (expected.message.endsWith (" - play your MIDI keyboard."));
    EXPECT_EQ (panel.rackCopy.guide, expected.state.guide); // refreshed before telling the editor
    EXPECT_EQ (panel.getNumRows(), (int) expected.state.placements.size());

    // An empty seed draws a new one every time.
    panel.seedEditor.setText ("");
    EXPECT_NE (panel.parseSeed(), panel.parseSeed());
    // The editor admits only up to 16 hexadecimal digits.
    panel.seedEditor.setText ("");
    // insertTextAtCaret passes through the input filter as typing does. x, y and z drop out,
    // leaving 12AB34567890abcdef99, and the limit of 16 keeps 12AB34567890abcd; the case of the
    // letters stays as typed.
    panel.seedEditor.insertTextAtCaret ("12xyzAB34567890abcdef99");
    EXPECT_EQ (panel.seedEditor.getText(), "12AB34567890abcd");
}

TEST (PatchWorkshopPanel, RefusedNewPatchAndVariationKeepTheRack)
{
    auto rack = voiceWithTwoScenes (900.0f, 2000.0f);
    // Only 15 ids are left before the 32-bit counter ends, too few for this new patch, so it must
    // be refused rather than wrap round to ids already in use.
    rack.nextModuleId = 0xFFFFFFF0u;
    rack.workshop.morphEnabled = true;
    PanelRig r (rack);
    // Guards the second half of the test: if installing the rack had switched morph off, the
    // variation would not be refused for the reason checked below.
    ASSERT_TRUE (r.live().workshop.morphEnabled);
    const auto before = r.live();
    const auto undos = r.undos();

    r.panel->seedEditor.setText ("1");
    r.panel->newPatchButton.onClick();
    EXPECT_EQ (r.panel->statusLabel.getText(), "Patch identity space is exhausted.");
    r.panel->variationButtons[1].onClick();
    EXPECT_EQ (r.panel->statusLabel.getText(), "Disable scene morph before creating a Lab variation.");
    // The editor is told after a refusal too, and New Patch then sends false, since nothing was
    // replaced.
    EXPECT_EQ (r.calls.patchChanged, (std::vector<bool> { false, false }));
    EXPECT_EQ (r.undos(), undos);
    EXPECT_EQ (r.live().placements.size(), before.placements.size());
    EXPECT_EQ (r.live().workshop, before.workshop);
}

TEST (PatchWorkshopPanel, VariationsUseTheirModeAndTheTypedSeed)
{
    const char* texts[] = { "NEW TIMBRE", "NEW FILTER", "NEW MODULATION", "NEW MELODY", "NEW RHYTHM", "SUBTLE VARIATION" };
    for (int mode = 0; mode < 6; ++mode)
    {
        // A new rig for each mode, so every variation starts from the same rack and one mode's
        // result does not feed the next.
        PanelRig r;
        auto& button = r.panel->variationButtons[(size_t) mode];
        EXPECT_EQ (button.getButtonText(), texts[mode]);
        EXPECT_EQ (button.getName(), texts[mode]);
        r.panel->seedEditor.setText ("ABC");
        // ABC read as hexadecimal is 10 * 256 + 11 * 16 + 12 = 2748. The expected variation is
        // computed before the click, from the rack the panel is about to change.
        const auto expected = createLabVariation (r.p().getCurrentRack(), (LabVariationMode) mode, 2748);
        const auto undos = r.undos();
        button.onClick();
        EXPECT_EQ (r.panel->statusLabel.getText(), expected.message) << mode;
        // A mode may find nothing to vary in this rack. The refusal's message is shown all the
        // same, but the undo list must not grow.
        EXPECT_EQ (r.undos(), undos + (expected.accepted ? 1 : 0)) << mode;
        if (expected.accepted)
        {
            const auto live = r.live();
            for (size_t i = 0; i < expected.state.placements.size(); ++i)
                EXPECT_EQ (live.placements[i].parameters, expected.state.placements[i].parameters) << mode;
        }
        EXPECT_EQ (r.calls.patchChanged, std::vector<bool> { false });
    }
}

TEST (PatchWorkshopPanel, LockRowsToggleAsUndoSteps)
{
    Voice v;
    PanelRig r (v.rack);
    auto& panel = *r.panel;
    ASSERT_EQ (panel.getNumRows(), 7);
    const auto undos = r.undos();
    // Rows follow the order of the placements, so row 2 is the third module, the VCF.
    panel.listRowClicked (2);
    EXPECT_EQ (r.live().workshop.lockedModules, std::vector<std::uint32_t> { v.vcf });
    panel.listRowClicked (0);
    // The VCF was locked first, yet MIDI comes first in the list: locks are kept in order, not in
    // the sequence of the clicks. Clicking a locked row again takes its lock away.
    EXPECT_EQ (r.live().workshop.lockedModules, (std::vector<std::uint32_t> { v.midi, v.vcf }));
    panel.listRowClicked (2);
    panel.listRowClicked (0);
    EXPECT_TRUE (r.live().workshop.lockedModules.empty());
    EXPECT_EQ (r.undos(), undos + 4);
    EXPECT_EQ (r.calls.patchChanged, std::vector<bool> (4, false));
    EXPECT_TRUE (panel.statusLabel.getText().isEmpty());
    // Rows outside the list are ignored.
    panel.listRowClicked (7);
    // Neither 7, one past the last row, nor -1 may reach the module list or leave an undo step.
    panel.listRowClicked (-1);
    EXPECT_EQ (r.undos(), undos + 4);

    // A rack without modules shows an empty list.
    PanelRig empty (RackState {});
    EXPECT_EQ (empty.panel->getNumRows(), 0);
}

// ---- PATCH DOCTOR and LEARN

TEST (PatchWorkshopPanel, DoctorListsFindingsAndHighlightsTheirModule)
{
    Voice v;
    PanelRig r (v.rack);
    auto& panel = *r.panel;
    EXPECT_TRUE (panel.findings.empty()); // computed only on its own tab
    panel.setActiveTab (patchDoctorTab);
    // Live findings too: the engine's readings of the silent rack.
    const auto expected = runPatchDoctor (r.p().getCurrentRack(), [&] (std::uint32_t module, int port)
                                          { return r.p().engine->readOutput (module, port); });
    // The checks below read the first finding, so an empty result has to end the test here.
    ASSERT_FALSE (expected.empty());
    ASSERT_EQ (panel.findings.size(), expected.size());
    EXPECT_EQ (panel.findings[0].title, expected[0].title);
    EXPECT_EQ (panel.getNumRows(), (int) expected.size());

    for (int row = 0; row < (int) panel.findings.size(); ++row)
    {
        r.calls.highlights.clear();
        panel.listRowClicked (row);
        ASSERT_EQ (r.calls.highlights.size(), 1u);
        // Module id 0 marks a finding about the whole rack, which has no module to point at, so
        // the panel sends an empty list instead of one holding 0.
        const auto id = panel.findings[(size_t) row].moduleId;
        EXPECT_EQ (r.calls.highlights[0].first, id == 0 ? std::vector<std::uint32_t>() : std::vector<std::uint32_t> { id });
        EXPECT_TRUE (r.calls.highlights[0].second.empty());
    }

    // A finding of the whole rack clears the highlight.
    panel.findings = { { 0, "Rack", "detail", true } };
    r.calls.highlights.clear();
    // The finding is written by hand, since the rack above need not produce one with id 0. No
    // refresh comes between, so the panel still uses it for the click.
    panel.listRowClicked (0);
    ASSERT_EQ (r.calls.highlights.size(), 1u);
    EXPECT_TRUE (r.calls.highlights[0].first.empty());

    // Painting a row of each kind, and one outside the list, does not fail.
    juce::Image image (juce::Image::ARGB, 600, 78, true);
    juce::Graphics g (image);
    // Row 0 is painted as selected. Row 5 does not exist, as one finding is left, and goes onto
    // the same image.
    panel.paintListBoxItem (0, g, 600, 78, true);
    panel.paintListBoxItem (5, g, 600, 78, false);
    // The colour of the selected row is still there, so painting the row outside the list drew
    // nothing over it.
    EXPECT_EQ (image.getPixelAt (300, 2), juce::Colour (0xff314b43));
}

TEST (PatchWorkshopPanel, AutoPatchWiresTheVoiceOrShowsTheRefusal)
{
    Voice v;
    PanelRig r (v.rack);
    r.panel->setActiveTab (patchDoctorTab);
    const auto undos = r.undos();
    // Auto Patch is worked out here from the same rack the button will use, so the cables can be
    // compared as a whole and not only counted.
    const auto expected = autoPatch (r.p().getCurrentRack());
    ASSERT_TRUE (expected.accepted);
    r.panel->autoPatchButton.onClick();
    EXPECT_EQ (r.live().cables, expected.state.cables);
    EXPECT_EQ (r.undos(), undos + 1);
    EXPECT_EQ (r.panel->statusLabel.getText(), expected.message);
    // The panel's own copy is already up to date when the click returns, without waiting for a
    // tick.
    EXPECT_EQ (r.panel->rackCopy.cables, expected.state.cables);
    EXPECT_EQ (r.calls.patchChanged, std::vector<bool> { false });

    // A rack with a source but no MAIN OUTPUT gives Auto Patch no end to wire towards. The refusal
    // changes no cable but still reaches the status line and the editor.
    WiringRack noOutput;
    noOutput.add (T::midiCv);
    noOutput.add (T::vco);
    PanelRig refused (noOutput.rack);
    refused.panel->autoPatchButton.onClick();
    EXPECT_EQ (refused.panel->statusLabel.getText(), "Add MAIN OUTPUT, then try Auto Patch.");
    EXPECT_TRUE (refused.live().cables.empty());
    EXPECT_EQ (refused.calls.patchChanged, std::vector<bool> { false });
}

TEST (PatchWorkshopPanel, LessonsStepAndHighlight)
{
    Voice v;
    // The pitch cable is added first and gets id 1, the id the first lesson has to highlight. The
    // gate cable serves the second lesson; the rest of the voice stays unwired, so the last lesson
    // finds no cables.
    v.cable (v.midi, "pitch", v.vco, "pitch");
    v.cable (v.midi, "gate", v.envelope, "gate");
    PanelRig r (v.rack);
    auto& panel = *r.panel;
    r.calls.highlights.clear();
    panel.setActiveTab (learnTab);
    // Cleared by the tab change, then the lesson's own lists.
    ASSERT_GE (r.calls.highlights.size(), 2u);
    EXPECT_TRUE (r.calls.highlights.front().first.empty());
    EXPECT_EQ (r.calls.highlights.back().first, (std::vector<std::uint32_t> { v.midi, v.vco }));
    EXPECT_EQ (r.calls.highlights.back().second, std::vector<std::uint32_t> { 1 });
    EXPECT_TRUE (panel.lessonText.getText().startsWith ("1 / 4    Pitch: choose the note\n\n"));
    EXPECT_FALSE (panel.previousButton.isEnabled());
    EXPECT_TRUE (panel.nextButton.isEnabled());

    panel.nextButton.onClick();
    EXPECT_EQ (panel.currentLesson, 1);
    EXPECT_EQ (r.calls.highlights.back().first, (std::vector<std::uint32_t> { v.midi, v.envelope }));
    // Lesson numbers are clamped, so 99 shows the last of the four, index 3, and NEXT is disabled
    // there just as PREVIOUS is on the first.
    panel.showLesson (99);
    EXPECT_EQ (panel.currentLesson, 3);
    EXPECT_FALSE (panel.nextButton.isEnabled());
    EXPECT_TRUE (panel.lessonText.getText().contains ("no cables of this kind"));
    // A lesson without cables clears the highlight, so the modules of the lesson before it do not
    // stay lit.
    EXPECT_TRUE (r.calls.highlights.back().first.empty());

    // The lesson survives tab changes and refreshes.
    panel.setActiveTab (scenesTab);
    panel.setActiveTab (learnTab);
    EXPECT_EQ (panel.currentLesson, 3);

    panel.showLesson (0);
    // Called directly because the timer does nothing without a window. Lesson 0 is chosen first,
    // since its MIDI to VCO cable is what the live line reports on.
    panel.updateLiveLine();
    EXPECT_TRUE (panel.liveLabel.getText().startsWith ("LIVE: MIDI POLY CV "));
    EXPECT_TRUE (panel.liveLabel.getText().endsWith (" ch   "));
}

// ---- SCENES

TEST (PatchWorkshopPanel, StoreRecallAndClearScenes)
{
    Voice v;
    PanelRig r (v.rack);
    auto& panel = *r.panel;
    panel.setActiveTab (scenesTab);
    EXPECT_EQ (panel.sceneNameEditors[1].getText(), "Scene 2");
    EXPECT_FALSE (panel.recallButtons[1].isEnabled());
    EXPECT_FALSE (panel.clearButtons[1].isEnabled());
    const auto cutoff = indexOf (T::vcf, "cutoff");
    // A cutoff and a macro value away from their defaults, so the stored scene can be told from
    // one filled with defaults. Index 60 is the Rack Control of macro 5, so it must turn up in
    // macroValues[4].
    r.p().setModuleParameter (v.vcf, cutoff, 700.0f);
    r.p().hostControls[60]->setValueNotifyingHost (0.6f);

    panel.sceneNameEditors[1].setText ("Bright");
    const auto undos = r.undos();
    panel.storeButtons[1].onClick();
    const auto stored = r.live().workshop.scenes[1];
    // captureScene on the current rack is the reference: a stored scene holds what is heard at the
    // moment of the click, under the name in the field.
    EXPECT_EQ (stored, captureScene (r.p().getCurrentRack(), "Bright"));
    EXPECT_FLOAT_EQ (stored.macroValues[4], 0.6f);
    EXPECT_EQ (r.undos(), undos + 1);
    EXPECT_EQ (panel.statusLabel.getText(), "Scene stored. Undo restores the previous scene.");
    EXPECT_TRUE (panel.recallButtons[1].isEnabled());
    EXPECT_TRUE (panel.capturedControlsText.getText().contains (
        "SCENE 2  Bright  /  " + juce::String ((int) stored.controls.size()) + " captured controls\n"));

    // An emptied name is stored empty; the field shows the default again.
    panel.sceneNameEditors[2].setText ("");
    panel.storeButtons[2].onClick();
    // The stored name and the shown name differ on purpose: the default text Scene 3 is display
    // only and does not enter the rack.
    EXPECT_EQ (r.live().workshop.scenes[2].name, "");
    EXPECT_EQ (panel.sceneNameEditors[2].getText(), "Scene 3");

    // Recall brings the stored sound back as one undo step.
    r.p().setModuleParameter (v.vcf, cutoff, 3000.0f);
    r.p().hostControls[60]->setValueNotifyingHost (0.1f);
    r.calls.patchChanged.clear();
    const auto beforeRecall = r.undos();
    panel.recallButtons[1].onClick();
    EXPECT_FLOAT_EQ (r.live().findPlacement (v.vcf)->parameters[cutoff], 700.0f);
    // The macro value is read back from the host parameter and not from the rack, since a recall
    // has to move the host's control as well.
    EXPECT_NEAR (r.host (60), 0.6f, 1e-6f);
    // The parameter and the macro come back in a single step, so one Undo returns to the sound
    // before the recall.
    EXPECT_EQ (r.undos(), beforeRecall + 1);
    EXPECT_EQ (panel.statusLabel.getText(), "Scene recalled. Morph disabled; Undo returns to your previous sound.");
    EXPECT_EQ (r.calls.patchChanged, std::vector<bool> { false });

    // An empty scene recalls nothing and says nothing.
    panel.setStatus ("");
    // Scene 4 was not stored, so its button is disabled; calling the handler directly shows that
    // it also checks the scene itself.
    panel.recallButtons[3].onClick();
    EXPECT_EQ (r.undos(), beforeRecall + 1);
    EXPECT_TRUE (panel.statusLabel.getText().isEmpty());

    // Clear: empty scene, morph off, no message.
    panel.clearButtons[1].onClick();
    // Equal to a default scene, so the name, the controls and the macro values are all gone, not
    // just the controls.
    EXPECT_EQ (r.live().workshop.scenes[1], WorkshopScene {});
    EXPECT_EQ (r.undos(), beforeRecall + 2);
    EXPECT_FALSE (panel.recallButtons[1].isEnabled());
    EXPECT_TRUE (panel.statusLabel.getText().isEmpty());
}

TEST (PatchWorkshopPanel, MorphNeedsTwoScenesAndAFreeRackControl)
{
    PanelRig r (voiceWithTwoScenes (900.0f, 2000.0f));
    auto& panel = *r.panel;
    panel.setActiveTab (scenesTab);
    EXPECT_FALSE (panel.morphSlider.isEnabled());

    // Scene 3 is empty: refused, toggle back off, no undo step.
    const auto undos = r.undos();
    // The box and the toggle are set without notification, so nothing is stored until onClick
    // runs. The handler has to read both from the controls.
    panel.sceneBBox.setSelectedId (3, juce::dontSendNotification);
    panel.morphToggle.setToggleState (true, juce::dontSendNotification);
    panel.morphToggle.onClick();
    // The toggle was already on when the handler ran, so a refusal has to put it back, or it would
    // show a morph that the rack does not have.
    EXPECT_FALSE (panel.morphToggle.getToggleState());
    EXPECT_EQ (panel.statusLabel.getText(), "Store two scenes first. DAW Rack Control 56 must be free for morph.");
    EXPECT_EQ (r.undos(), undos);
    EXPECT_FALSE (r.live().workshop.morphEnabled);

    // Scenes 1 and 2: on, one undo step; the slider is Rack Control 56.
    panel.sceneBBox.setSelectedId (2, juce::dontSendNotification);
    panel.morphToggle.setToggleState (true, juce::dontSendNotification);
    panel.morphToggle.onClick();
    EXPECT_TRUE (r.live().workshop.morphEnabled);
    EXPECT_EQ (r.undos(), undos + 1);
    EXPECT_TRUE (panel.morphSlider.isEnabled());
    // The slider runs 0..1 but shows and reads percent: 0.25 is written as 25.0% and a typed 40
    // means 0.4.
    EXPECT_EQ (panel.morphSlider.getTextFromValue (0.25), "25.0% A > B");
    EXPECT_DOUBLE_EQ (panel.morphSlider.getValueFromText ("40"), 0.4);

    // Outside a drag each move is its own undo step and host gesture.
    panel.morphSlider.setValue (0.5, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (r.host (morphHostControl), 0.5f);
    // Setting a value outside a drag, as typing does, makes one undo step of its own: undos + 1
    // came from switching morph on, this is undos + 2.
    EXPECT_EQ (r.undos(), undos + 2);
    // A drag is one undo step however many moves it makes.
    panel.morphSlider.onDragStart();
    // onDragStart has opened the gesture and the step, so both moves join it and only the last
    // value, 0.7, matters to the host.
    panel.morphSlider.setValue (0.6, juce::sendNotificationSync);
    panel.morphSlider.setValue (0.7, juce::sendNotificationSync);
    panel.morphSlider.onDragEnd();
    EXPECT_FLOAT_EQ (r.host (morphHostControl), 0.7f);
    EXPECT_EQ (r.undos(), undos + 3);
    // Each gesture begun must be ended; a count above 0 would leave the host thinking the control
    // is still held.
    EXPECT_EQ (r.p().gestureDepth[(size_t) morphHostControl], 0);

    // Scene A = scene B is accepted.
    panel.sceneBBox.setSelectedId (1, juce::sendNotificationSync);
    // Item 1 is scene index 0, which is also scene A. Morph stays on, though the two ends are now
    // the same.
    EXPECT_EQ (r.live().workshop.sceneB, 0);
    EXPECT_TRUE (r.live().workshop.morphEnabled);

    // Rack Control 56 bound to a parameter: refused.
    panel.morphToggle.setToggleState (false, juce::sendNotificationSync);
    ASSERT_FALSE (r.live().workshop.morphEnabled);
    // Gives Rack Control 56 to parameter 0 of module 2, the VCO. One host control cannot drive
    // both a parameter and the morph, so enabling has to fail although both scenes are filled.
    ASSERT_TRUE (r.p().bindHostControl (morphHostControl, 2, 0));
    panel.morphToggle.setToggleState (true, juce::dontSendNotification);
    panel.morphToggle.onClick();
    EXPECT_FALSE (panel.morphToggle.getToggleState());
    EXPECT_FALSE (r.live().workshop.morphEnabled);
}

TEST (PatchWorkshopPanel, HostAutomationOfTheMorphMovesTheSliderAndTheSoundAlike)
{
    // Through the panel.
    PanelRig byPanel (voiceWithTwoScenes (300.0f, 6000.0f));
    byPanel.panel->setActiveTab (scenesTab);
    byPanel.panel->morphToggle.setToggleState (true, juce::sendNotificationSync);
    ASSERT_TRUE (byPanel.live().workshop.morphEnabled);
    // The same position, 0.5, is set by two routes on two equal racks: here by the slider, below
    // by the host parameter.
    byPanel.panel->morphSlider.setValue (0.5, juce::sendNotificationSync);

    // Through the host.
    PanelRig byHost (voiceWithTwoScenes (300.0f, 6000.0f));
    byHost.panel->setActiveTab (scenesTab);
    byHost.panel->morphToggle.setToggleState (true, juce::sendNotificationSync);
    byHost.p().hostControls[(size_t) morphHostControl]->setValueNotifyingHost (0.5f);
    // The host's move has already reached the processor; this call only lets the slider catch up,
    // since no timer tick does it here.
    byHost.panel->refresh (false);
    EXPECT_DOUBLE_EQ (byHost.panel->morphSlider.getValue(), 0.5);

    const auto cutoff = indexOf (T::vcf, "cutoff");
    // Module 3 is the VCF. getCurrentRack has the morph folded in, so this is the cutoff heard,
    // not the stored one.
    const float heardByPanel = byPanel.p().getCurrentRack().findPlacement (3)->parameters[cutoff];
    const float heardByHost = byHost.p().getCurrentRack().findPlacement (3)->parameters[cutoff];
    EXPECT_FLOAT_EQ (heardByPanel, heardByHost);
    // Lying strictly between the two scene values proves that the morph is at work; two untouched
    // cutoffs could be equal as well.
    EXPECT_GT (heardByPanel, 300.0f);
    EXPECT_LT (heardByPanel, 6000.0f);
}

TEST (PatchWorkshopPanel, CvSourceAndDepthAreStored)
{
    Voice v;
    PanelRig r (v.rack);
    auto& panel = *r.panel;
    panel.setActiveTab (scenesTab);
    // The box and morphCvSources run in step: item id = index + 1, with NONE at index 0. The
    // lookup below depends on it.
    ASSERT_EQ (panel.cvSourceBox.getNumItems(), (int) panel.morphCvSources.size());
    EXPECT_EQ (panel.cvSourceBox.getItemText (0), "MORPH CV: NONE");
    int lfoSine = -1;
    for (size_t i = 0; i < panel.morphCvSources.size(); ++i)
        if (panel.morphCvSources[i] == MorphCvSource { v.lfo, 0 })
            lfoSine = (int) i + 1;
    // The start value -1 means not found. The LFO cannot be item 1, which is NONE, so choosing it
    // is a real change of the box.
    ASSERT_GT (lfoSine, 0);
    panel.cvSourceBox.setSelectedId (lfoSine, juce::sendNotificationSync);
    EXPECT_EQ (r.live().workshop.morphCvModule, v.lfo);
    EXPECT_EQ (panel.cvSourceBox.getSelectedId(), lfoSine);

    // Typing a depth stores it at once.
    panel.depthSlider.setValue (-1.5, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (r.live().workshop.morphDepth, -1.5f);
    EXPECT_EQ (panel.depthSlider.getTextBoxWidth(), 104);

    // The source's module removed: the list loses it and falls back to none.
    r.p().removeModule (v.lfo);
    panel.refresh (false);
    // Item 1 is NONE. The panel must not go on showing a source whose module is gone, nor move on
    // to whatever now stands at the old position.
    EXPECT_EQ (panel.cvSourceBox.getSelectedId(), 1);
}

// ---- PERFORM

TEST (PatchWorkshopPanel, MacroTargetsAddUpdateAndRemove)
{
    Voice v;
    PanelRig r (v.rack);
    auto& panel = *r.panel;
    panel.setActiveTab (performTab);
    // MIDI POLY CV has no targetable parameter: the VCO comes first.
    ASSERT_EQ (panel.mappingModuleIds.front(), v.vco);
    EXPECT_EQ (panel.mappingModuleBox.getItemText (0), "ORVEK VCO #2");
    EXPECT_FALSE (panel.macroSliders[0].isEnabled()); // no targets yet

    // The box lists only modules with something to map, so neither a module's id nor its place in
    // the rack gives the item; it has to be looked up and counted from 1.
    const int vcfItem = (int) (std::find (panel.mappingModuleIds.begin(), panel.mappingModuleIds.end(), v.vcf) -
                               panel.mappingModuleIds.begin()) + 1;
    const auto cutoff = indexOf (T::vcf, "cutoff");
    panel.macroSelectBox.setSelectedId (2, juce::sendNotificationSync);
    panel.mappingModuleBox.setSelectedId (vcfItem, juce::sendNotificationSync);
    // Parameter items use the parameter index + 1 as their id, not their position in the list.
    panel.mappingParameterBox.setSelectedId (cutoff + 1, juce::sendNotificationSync);
    // With a parameter not yet mapped and no row selected, ADD is the only one of the three
    // actions that makes sense, so it alone is enabled.
    EXPECT_TRUE (panel.addTargetButton.isEnabled());
    EXPECT_FALSE (panel.updateTargetButton.isEnabled());
    EXPECT_FALSE (panel.removeTargetButton.isEnabled());

    // MIN above MAX is accepted and reverses the direction.
    panel.minSlider.setValue (80.0, juce::sendNotificationSync);
    panel.maxSlider.setValue (20.0, juce::sendNotificationSync);
    panel.curveSlider.setValue (0.5, juce::sendNotificationSync);
    const auto undos = r.undos();
    panel.addTargetButton.onClick();
    const auto targets = r.live().workshop.macros[1].targets;
    ASSERT_EQ (targets.size(), 1u);
    // The sliders show percent while the target stores fractions: 80 and 20 become 0.8 and 0.2,
    // with low above high.
    EXPECT_EQ (targets[0], (MacroTarget { v.vcf, T::vcf, cutoff, 0.8f, 0.2f, 0.5f }));
    EXPECT_EQ (r.live().workshop.macros[1].name, "Macro 2");
    EXPECT_EQ (r.undos(), undos + 1);
    EXPECT_EQ (panel.statusLabel.getText(), "Target added. Drag the macro to hear the group.");
    // The new target is selected at once, so its range can be changed and updated without looking
    // for its row.
    EXPECT_EQ (panel.selectedTargetRow, 0);
    EXPECT_TRUE (panel.workshopList.isRowSelected (0));
    EXPECT_FALSE (panel.addTargetButton.isEnabled()); // already mapped
    EXPECT_TRUE (panel.updateTargetButton.isEnabled());
    EXPECT_TRUE (panel.macroSliders[1].isEnabled());
    // Macro 2 is host control index 57, which the user sees as Rack Control 58.
    EXPECT_EQ (panel.macroSliders[1].getTooltip(), "DAW Rack Control 58 / 1 targets");
    EXPECT_EQ (panel.getNumRows(), 1);

    // Adding it again is refused by the panel itself.
    panel.addTargetButton.onClick();
    EXPECT_EQ (panel.statusLabel.getText(), "This parameter is already mapped. Select its row and use UPDATE TARGET.");
    EXPECT_EQ (r.undos(), undos + 1);

    // Update with the row selected.
    panel.maxSlider.setValue (60.0, juce::sendNotificationSync);
    panel.updateTargetButton.onClick();
    EXPECT_EQ (panel.statusLabel.getText(), "Selected target updated.");
    EXPECT_FLOAT_EQ (r.live().workshop.macros[1].targets[0].high, 0.6f);
    EXPECT_EQ (r.undos(), undos + 2);

    // Another module chosen: UPDATE disabled; update by hand is refused with its message.
    panel.mappingModuleBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_FALSE (panel.updateTargetButton.isEnabled());
    // The button is disabled, so the handler is called directly to show that it checks the choice
    // itself. The selected row names the VCF while the box now names the VCO, and updating would
    // write one module's range to the other.
    panel.updateTargetButton.onClick();
    EXPECT_EQ (panel.statusLabel.getText(), "Select the existing target in the list to update its range and curve.");

    // Selecting the row chooses its module, parameter and range again.
    panel.minSlider.setValue (0.0, juce::sendNotificationSync);
    // MIN was moved to 0 without an update, so coming back as 80 proves that the range is read
    // from the stored target and not left over in the slider.
    panel.selectMacroTarget (0);
    EXPECT_EQ (panel.mappingModuleBox.getSelectedId(), vcfItem);
    EXPECT_EQ (panel.mappingParameterBox.getSelectedId(), cutoff + 1);
    EXPECT_NEAR (panel.minSlider.getValue(), 80.0, 1e-4);
    EXPECT_NEAR (panel.maxSlider.getValue(), 60.0, 1e-4);
    EXPECT_NEAR (panel.curveSlider.getValue(), 0.5, 1e-6);

    // Switching macros clears the row.
    panel.macroSelectBox.setSelectedId (3, juce::sendNotificationSync);
    // A selected row belongs to one macro. Kept across the switch, the same number would point at
    // another macro's target, and UPDATE or REMOVE would hit that one.
    EXPECT_EQ (panel.selectedTargetRow, -1);
    EXPECT_FALSE (panel.updateTargetButton.isEnabled());
    EXPECT_FALSE (panel.removeTargetButton.isEnabled());
    EXPECT_EQ (panel.getNumRows(), 0);

    // Remove keeps the sound the macro gave and is one undo step.
    panel.macroSelectBox.setSelectedId (2, juce::sendNotificationSync);
    // Goes through the list box, as a click on the row would, where selectMacroTarget above was
    // called directly.
    panel.workshopList.selectRow (0);
    EXPECT_EQ (panel.selectedTargetRow, 0);
    EXPECT_TRUE (panel.removeTargetButton.isEnabled());
    const float heard = r.p().getCurrentRack().findPlacement (v.vcf)->parameters[cutoff];
    panel.removeTargetButton.onClick();
    EXPECT_TRUE (r.live().workshop.macros[1].targets.empty());
    // Without the target the stored cutoff is what sounds, so the removal has to write the value
    // the macro last gave into the rack, or the sound would jump.
    EXPECT_FLOAT_EQ (r.live().findPlacement (v.vcf)->parameters[cutoff], heard);
    // Add, update and remove make three steps; the refusals between them added none.
    EXPECT_EQ (r.undos(), undos + 3);
    EXPECT_EQ (panel.selectedTargetRow, -1);
}

// A lock, a macro target added and one removed and a morph CV source, on lists that show an older rack than the
// processor's: a host's state swapped the ids of the VCO and the VCF and of the LFO and the VCA (bindings and targets
// follow their modules), or moved every module. Nothing changes and no undo step is added; the lists show the live rack
// afterwards. Without the state each applies as one undo step.
TEST (PatchWorkshopPanel, ListsOfAnOlderRackChangeNoOtherModule)
{
    const auto cutoff = indexOf (T::vcf, "cutoff");
    // Finds the box item of the VCF in the panel's own list, which is the list the user would be
    // choosing from.
    const auto vcfItem = [] (PatchWorkshopPanel& panel, std::uint32_t vcf)
    {
        const auto& ids = panel.mappingModuleIds;
        return (int) (std::find (ids.begin(), ids.end(), vcf) - ids.begin()) + 1;
    };
    // begin brings the panel to the point just before the edit, with the tab open and the rows or
    // boxes chosen; finish makes the edit. A new state comes between the two, so finish acts on
    // lists that show the older rack.
    struct Gesture
    {
        const char* name;
        std::function<void (PanelRig&, const Voice&)> begin, finish;
    };
    const Gesture gestures[] = {
        { "the VCF's lock row clicked", [] (PanelRig& r, const Voice&) { r.panel->setActiveTab (inspireLabTab); },
          [] (PanelRig& r, const Voice&) { r.panel->listRowClicked (2); } },
        { "the VCF's CUTOFF added to macro 2",
          [=] (PanelRig& r, const Voice& v)
          {
              auto& panel = *r.panel;
              panel.setActiveTab (performTab);
              panel.macroSelectBox.setSelectedId (2, juce::sendNotificationSync);
              panel.mappingModuleBox.setSelectedId (vcfItem (panel, v.vcf), juce::sendNotificationSync);
              panel.mappingParameterBox.setSelectedId (cutoff + 1, juce::sendNotificationSync);
          },
          [] (PanelRig& r, const Voice&) { r.panel->addTargetButton.onClick(); } },
        { "macro 1's target on the VCF removed",
          [] (PanelRig& r, const Voice&)
          {
              auto& panel = *r.panel;
              panel.setActiveTab (performTab);
              panel.macroSelectBox.setSelectedId (1, juce::sendNotificationSync);
              panel.workshopList.selectRow (0);
          },
          [] (PanelRig& r, const Voice&) { r.panel->removeTargetButton.onClick(); } },
        { "the LFO's first output chosen as the morph CV source",
          [] (PanelRig& r, const Voice&) { r.panel->setActiveTab (scenesTab); },
          [] (PanelRig& r, const Voice& v)
          {
              auto& panel = *r.panel;
              const auto& sources = panel.morphCvSources;
              const auto found = std::find_if (sources.begin(), sources.end(),
                                               [&] (const MorphCvSource& s) { return s.module == v.lfo; });
              ASSERT_NE (found, sources.end());
              panel.cvSourceBox.setSelectedId ((int) (found - sources.begin()) + 1, juce::sendNotificationSync);
          } },
    };
    // Trades the ids within each pair and leaves the others alone: 2 becomes 3, 3 becomes 2, 7
    // becomes 4 and 4 becomes 7. An edit that trusted an old id would then hit an existing module
    // of the wrong type, not merely fail to find one.
    const auto swapped = [] (std::uint32_t id, const Voice& v)
    {
        const std::pair<std::uint32_t, std::uint32_t> pairs[] = { { v.vco, v.vcf }, { v.lfo, v.vca } };
        for (const auto& [x, y] : pairs)
            if (id == x || id == y)
                return id == x ? y : x;
        return id;
    };
    // An empty function stands for no new state. These runs are the control: they prove that each
    // gesture does edit something when the lists are up to date.
    const std::pair<const char*, std::function<RackState (RackState, const Voice&)>> states[] = {
        { "without a new state", {} },
        { "after a state that swaps the ids of the VCO and the VCF, and of the LFO and the VCA",
          [=] (RackState rack, const Voice& v)
          {
              // Placements, macro targets and Rack Control bindings all take the new ids, so the
              // state is consistent in itself and only the panel's lists are out of date.
              for (auto& p : rack.placements)
                  p.id = swapped (p.id, v);
              for (auto& macro : rack.workshop.macros)
                  for (auto& target : macro.targets)
                      target.module = swapped (target.module, v);
              for (auto& slot : rack.hostControls)
                  slot.module = swapped (slot.module, v);
              return rack;
          } },
        { "after a state that moves every module",
          [] (RackState rack, const Voice&)
          {
              // Every id still fits its module here; only the positions differ. The gestures must
              // leave this rack alone as well.
              for (auto& p : rack.placements)
                  p.column += 1;
              return rack;
          } },
    };
    // What the gestures may change: the morph source, the locks, the macro targets and the parameters.
    const auto contents = [] (const RackState& rack)
    {
        // Text lines instead of a direct comparison, so a failure shows which lock, target or
        // value differs.
        std::vector<std::string> lines;
        lines.push_back ("morph source " + std::to_string (rack.workshop.morphCvModule) + ":" +
                         std::to_string ((int) rack.workshop.morphCvPort));
        for (auto id : rack.workshop.lockedModules)
            lines.push_back ("lock " + std::to_string (id));
        for (const auto& macro : rack.workshop.macros)
            for (const auto& t : macro.targets)
                lines.push_back ("target " + std::to_string (t.module) + " " + std::to_string ((int) t.type) + " " +
                                 std::to_string ((int) t.parameter));
        for (const auto& p : rack.placements)
            for (float value : p.parameters)
                lines.push_back (std::to_string (p.id) + " " + std::to_string (value));
        return lines;
    };

    for (const auto& [stateName, change] : states)
        for (const auto& g : gestures)
        {
            SCOPED_TRACE (std::string (g.name) + ", " + stateName);
            Voice v;
            {
                // The target is assigned through a processor and not written into the workshop by
                // hand, so the rack carries everything an assignment sets. The inner block ends
                // that processor before the panel's own is made.
                ProcessorRig targets;
                targets.install (v.rack);
                ASSERT_TRUE (
                    targets.processor->assignMacroTarget (0, { v.vcf, T::vcf, cutoff, 0.0f, 1.0f, 1.0f }, "Macro 1"));
                v.rack = targets.processor->rackStore.copyState();
            }
            PanelRig r (v.rack);
            g.begin (r, v);
            if (change)
                setStateAsHost (r.p(), change (r.live(), v));
            // Taken after the new state has arrived, so the comparison covers the gesture alone
            // and not the swap or the move.
            const auto before = contents (r.live());
            const auto undos = r.undos();
            g.finish (r, v);
            if (! change)
            {
                EXPECT_NE (contents (r.live()), before) << "the gesture did not reach its edit";
                EXPECT_EQ (r.undos(), undos + 1);
                continue;
            }
            EXPECT_EQ (contents (r.live()), before);
            // Taking over a host's state leaves the undo list empty, and a refused gesture must
            // not start it again.
            EXPECT_EQ (r.undos(), 0u);
            const auto live = r.live();
            // The refusal also brings the panel up to date: its copy must match the live rack
            // without a call to refresh by the test.
            ASSERT_EQ (r.panel->rackCopy.placements.size(), live.placements.size());
            for (size_t i = 0; i < live.placements.size(); ++i)
                EXPECT_TRUE (isSameModule (r.panel->rackCopy.placements[i], live.placements[i]));
        }
}

// ---- Controls of an older document: a host's state, or the user's patch load, arrives before the
// panel's refresh, while its controls still show the document before it.

namespace
{
// Scenes 1 and 2 stored on the VCF's cutoff and macro 3 driving its resonance; morph on or off.
RackState workshopRack (bool morphOn)
{
    // The document the panel shows first. Scenes 1 and 2 differ in cutoff, so recalling or
    // morphing them has an effect, and macro 3 has a target, so its knob is enabled while morph is
    // off.
    Voice v;
    auto& w = v.rack.workshop;
    const auto cutoff = indexOf (T::vcf, "cutoff");
    w.scenes[0] = { "Dark", { { v.vcf, T::vcf, cutoff, 900.0f } }, {} };
    w.scenes[1] = { "Bright", { { v.vcf, T::vcf, cutoff, 2000.0f } }, {} };
    w.macros[2].targets = { { v.vcf, T::vcf, indexOf (T::vcf, "resonance"), 0.0f, 1.0f, 1.0f } };
    w.morphEnabled = morphOn;
    return v.rack;
}

// The same rack as the new document holds it: other scenes (a third one too) with their own macro
// values, scenes 2 and 3 morphed from the LFO at depth 0.5, other macro names, Rack Controls 56
// to 64 elsewhere and another cutoff. Any setting the older panel wrote would show.
RackState newDocumentRack (bool morphOn)
{
    const Voice v;
    auto rack = workshopRack (morphOn);
    auto& w = rack.workshop;
    const auto cutoff = indexOf (T::vcf, "cutoff");
    // Scene s gets cutoff 300 + 1000 * s, so 300, 1300 and 2300, and macro values of 0.1, 0.2 and
    // 0.3. None of these occurs in the older document, so a scene written from the panel stands
    // out.
    for (int s = 0; s < 3; ++s)
    {
        auto& scene = w.scenes[(size_t) s];
        scene = { "Host " + juce::String (s + 1), { { v.vcf, T::vcf, cutoff, 300.0f + 1000.0f * (float) s } }, {} };
        scene.macroValues.fill (0.1f * (float) (s + 1));
    }
    // Indices 1 and 2 are scenes 2 and 3. The older document morphs scenes 1 and 2, so a stored
    // box choice would show in either index.
    w.sceneA = 1;
    w.sceneB = 2;
    w.morphCvModule = v.lfo;
    w.morphCvPort = 0;
    w.morphDepth = 0.5f;
    for (int m = 0; m < numWorkshopMacros; ++m)
        w.macros[(size_t) m].name = "Host macro " + juce::String (m + 1);
    // Nine different values, from 0.15 for Rack Control 56 up to 0.15 + 0.08 * 8 = 0.79 for 64, so
    // a value written to the wrong control is noticed too.
    for (int k = morphHostControl; k < numHostControls; ++k)
        rack.hostControls[(size_t) k].value = 0.15f + 0.08f * (float) (k - morphHostControl);
    rack.findPlacement (v.vcf)->parameters[cutoff] = 4321.0f;
    return rack;
}

// How a new document reaches the processor, if one does. none is the control run, in which the
// same gesture must succeed.
enum class Arrival
{
    none,
    hostState,
    patchLoad
};

const std::pair<const char*, Arrival> arrivals[] = { { "without a new document", Arrival::none },
                                                     { "after a host's state", Arrival::hostState },
                                                     { "after the user's patch load", Arrival::patchLoad } };

// Brings the new document in without refreshing the panel. The ASSERT inside ends only this
// function, so the callers ask HasFatalFailure before they go on.
void arrive (PanelRig& r, Arrival arrival, const RackState& rack, const TemporaryFolder& folder)
{
    if (arrival == Arrival::hostState)
    {
        setStateAsHost (r.p(), rack);
    }
    else if (arrival == Arrival::patchLoad)
    {
        ASSERT_EQ (loadAsPatchFile (r.p(), rack, folder.file ("new.vmopatch")), "");
    }
}

// What the workshop's controls may change, as readable lines: the scenes, the morph settings, the
// macros, Rack Controls 56 to 64 (the rack's slots and the host's values) and the parameters.
NamedLines workshopContents (PanelRig& r)
{
    // Each part of the workshop gets a line under its own name, so changedLines can name what a
    // gesture touched.
    const auto rack = r.live();
    const auto& w = rack.workshop;
    NamedLines lines;
    for (int s = 0; s < numWorkshopScenes; ++s)
    {
        const auto& scene = w.scenes[(size_t) s];
        std::ostringstream text;
        text << '"' << scene.name.toStdString() << '"';
        for (const auto& c : scene.controls)
            text << " " << c.module << ":" << (int) c.parameter << "=" << c.value;
        text << " macros";
        for (float value : scene.macroValues)
            text << " " << value;
        lines["scene " + std::to_string (s + 1)] = text.str();
    }
    std::ostringstream morph;
    morph << "A " << w.sceneA << " B " << w.sceneB << (w.morphEnabled ? " on" : " off") << " cv " << w.morphCvModule
          << ":" << (int) w.morphCvPort << " depth " << w.morphDepth;
    lines["morph"] = morph.str();
    for (int m = 0; m < numWorkshopMacros; ++m)
    {
        const auto& macro = w.macros[(size_t) m];
        std::ostringstream text;
        text << '"' << macro.name.toStdString() << '"';
        for (const auto& t : macro.targets)
            text << " " << t.module << ":" << (int) t.parameter;
        lines["macro " + std::to_string (m + 1)] = text.str();
    }
    // The rack's slot and the host's parameter are written side by side, since a control could
    // change one and leave the other.
    for (int k = morphHostControl; k < numHostControls; ++k)
        lines["rack control " + std::to_string (k + 1)] =
            std::to_string (rack.hostControls[(size_t) k].value) + " host " + std::to_string (r.host (k));
    for (const auto& p : rack.placements)
    {
        std::ostringstream text;
        // Only the parameters the type has are listed; the array may have room for more.
        for (size_t i = 0; i < getModuleDescriptor (p.type).parameters.size(); ++i)
            text << p.parameters[i] << " ";
        lines["module " + std::to_string (p.id)] = text.str();
    }
    return lines;
}

// The change gestures the host hears on Rack Controls 56 to 64.
class GestureLog : private juce::AudioProcessorListener
{
public:
    // Listens from construction to destruction, so a test sets the span it counts by where it
    // declares the log. It must be declared after the rig and so die first, because it takes
    // itself off the processor at the end.
    explicit GestureLog (OrvekProcessor& p) : processor (p) { processor.addListener (this); }
    ~GestureLog() override { processor.removeListener (this); }

    int begun = 0, ended = 0;

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        // The index counts all of the processor's parameters, so the comparison selects Rack
        // Controls 56 and up on the footing that the Rack Controls come first in that order.
        begun += index >= morphHostControl ? 1 : 0;
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        ended += index >= morphHostControl ? 1 : 0;
    }

    OrvekProcessor& processor;
};

// A button's click and a text editor's return key reach their handlers as messages.
void deliverMessages()
{
    // With true the call returns false as soon as the queue is empty instead of waiting for a
    // message, which ends the loop. Messages that handlers post while it runs are delivered as
    // well.
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

void click (juce::Button& button)
{
    button.triggerClick();
    deliverMessages();
}

void pressReturn (juce::TextEditor& editor)
{
    editor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    deliverMessages();
}

// Where a drag on the slider presses, then moves to: upwards on a knob, rightwards on a linear slider.
std::vector<juce::Point<float>> dragPath (juce::Slider& slider, int moves)
{
    // Returns moves + 1 points, the first being the press. A knob goes up 12 px per move; a linear
    // slider visits the values 0.1, 0.25, 0.4 and so on, up to 0.85 for five moves, which stays
    // within its 0..1 range.
    const auto centre = slider.getLocalBounds().toFloat().getCentre();
    std::vector<juce::Point<float>> path;
    for (int i = 0; i <= moves; ++i)
        path.push_back (slider.isRotary() ? centre.translated (0.0f, -12.0f * (float) i)
                                          : juce::Point<float> (slider.getPositionOfValue (0.1 + 0.15 * i), centre.y));
    return path;
}

// Sends the points from up to, but not including, to, so a drag can be split and something else
// done halfway. Each event also carries the point of the press, from which a drag is measured.
void moveAlong (juce::Slider& slider, const std::vector<juce::Point<float>>& path, size_t from, size_t to)
{
    for (auto i = from; i < to; ++i)
        slider.mouseDrag (mouseAt (slider, path[i], leftButton, 1, path.front()));
}

// Pressed, moved four times and released.
void dragAlong (juce::Slider& slider)
{
    // Starts moving at index 1, as point 0 is the press. The release has no button down and
    // repeats the last point, so it adds no move.
    const auto path = dragPath (slider, 4);
    slider.mouseDown (mouseAt (slider, path.front(), leftButton));
    moveAlong (slider, path, 1, path.size());
    slider.mouseUp (mouseAt (slider, path.back(), {}, 1, path.front()));
}

// A new Voice numbers its modules as the panel's rack does, so its lfo id is the right one to look
// for. The result is the box item, or 0, an id no item has, when the source is not listed.
int lfoSourceItem (const PatchWorkshopPanel& panel)
{
    const Voice v;
    const auto& sources = panel.morphCvSources;
    const auto found = std::find (sources.begin(), sources.end(), MorphCvSource{ v.lfo, 0 });
    return found == sources.end() ? 0 : (int) (found - sources.begin()) + 1;
}
} // namespace

// Each workshop control used right after a new document arrived, before the panel's refresh,
// names the document the panel showed: the new document keeps its scenes, morph settings, macro
// names, Rack Controls 56 to 64 and parameters as they came, no undo step is added, the host hears
// no gesture, and the panel shows the new document afterwards. Without a new document each
// applies as one undo step.
TEST (PatchWorkshopPanel, ControlsOfAnOlderDocumentLeaveTheNewOneAsItCame)
{
    using Panel = PatchWorkshopPanel;
    // A drag the slider reports as begun, until reset.
    using HeldDrag = std::optional<juce::Slider::ScopedDragNotification>;
    // begin runs while the panel and the processor agree, finish once the new document is in. An
    // empty begin means that nothing has to be prepared.
    struct Gesture
    {
        const char* name;
        int tab;
        bool morphOn;
        std::function<void (Panel&, HeldDrag&)> begin;  // before the new document arrives
        std::function<void (Panel&, HeldDrag&)> finish; // after it
    };
    const Gesture gestures[] = {
        { "scene A chosen",
          scenesTab,
          false,
          {},
          [] (Panel& p, HeldDrag&) { p.sceneABox.setSelectedId (2, juce::sendNotificationSync); } },
        { "scene B chosen",
          scenesTab,
          false,
          {},
          [] (Panel& p, HeldDrag&) { p.sceneBBox.setSelectedId (1, juce::sendNotificationSync); } },
        { "ENABLE MORPH clicked", scenesTab, false, {}, [] (Panel& p, HeldDrag&) { click (p.morphToggle); } },
        { "a depth typed",
          scenesTab,
          false,
          {},
          [] (Panel& p, HeldDrag&) { p.depthSlider.setValue (-1.5, juce::sendNotificationSync); } },
        // A drag stores its depth at its end; the panel's tick meanwhile shows the new document.
        { "a depth dragged across the panel's tick", scenesTab, false,
          [] (Panel& p, HeldDrag& drag) { drag.emplace (p.depthSlider); },
          [] (Panel& p, HeldDrag& drag)
          {
              // Called during the drag, this makes the panel's copy the new document. Comparing
              // documents at the end of the drag alone would then find no difference, so the drag
              // has to remember the one it began in.
              p.refresh (false);
              // Moved after the tick and without notification, so the value can only be stored by
              // the end of the drag, which reset sends next.
              p.depthSlider.setValue (-1.5, juce::dontSendNotification); // moved with the mouse held
              drag.reset();
          } },
        { "MORPH CV: NONE chosen where the LFO was", scenesTab, false,
          [] (Panel& p, HeldDrag&) { p.cvSourceBox.setSelectedId (lfoSourceItem (p), juce::sendNotificationSync); },
          [] (Panel& p, HeldDrag&) { p.cvSourceBox.setSelectedId (1, juce::sendNotificationSync); } },
        { "STORE of scene 2 under a typed name", scenesTab, false,
          [] (Panel& p, HeldDrag&) { p.sceneNameEditors[1].setText ("Typed"); },
          [] (Panel& p, HeldDrag&) { click (p.storeButtons[1]); } },
        { "RECALL of scene 1", scenesTab, false, {}, [] (Panel& p, HeldDrag&) { click (p.recallButtons[0]); } },
        { "CLEAR of scene 1", scenesTab, false, {}, [] (Panel& p, HeldDrag&) { click (p.clearButtons[0]); } },
        { "macro 3's name typed and entered", performTab, false,
          [] (Panel& p, HeldDrag&) { p.macroNameEditors[2].setText ("Typed"); },
          [] (Panel& p, HeldDrag&) { pressReturn (p.macroNameEditors[2]); } },
        { "macro 3's value typed",
          performTab,
          false,
          {},
          [] (Panel& p, HeldDrag&) { p.macroSliders[2].setValue (0.8, juce::sendNotificationSync); } },
        { "macro 3's knob dragged",
          performTab,
          false,
          {},
          [] (Panel& p, HeldDrag&) { dragAlong (p.macroSliders[2]); } },
        { "the morph position typed",
          scenesTab,
          true,
          {},
          [] (Panel& p, HeldDrag&) { p.morphSlider.setValue (0.8, juce::sendNotificationSync); } },
        { "the morph slider dragged", scenesTab, true, {}, [] (Panel& p, HeldDrag&) { dragAlong (p.morphSlider); } },
    };

    // Every gesture runs under all three arrivals, each time with a rig of its own, 14 * 3 = 42
    // runs in all.
    for (const auto& [arrivalName, arrival] : arrivals)
        for (const auto& g : gestures)
        {
            SCOPED_TRACE (std::string (g.name) + ", " + arrivalName);
            TemporaryFolder folder;
            PanelRig r (workshopRack (g.morphOn));
            auto& panel = *r.panel;
            // Declared after the rig, so a drag still held when the test leaves early ends while
            // its slider exists.
            HeldDrag drag;
            panel.setActiveTab (g.tab);
            if (g.begin)
                g.begin (panel, drag);
            // The new document has the same morph setting as the old one, so a gesture cannot be
            // refused merely because morph is on or off.
            arrive (r, arrival, newDocumentRack (g.morphOn), folder);
            if (HasFatalFailure())
                return;
            // Taken with the new document in place, so changed lists only what the gesture wrote.
            const auto before = workshopContents (r);
            const auto undos = r.undos();
            // The log starts after begin and the arrival, so it counts only gestures that finish
            // causes.
            GestureLog log (r.p());

            g.finish (panel, drag);
            // Holds for all arrivals: whatever the host hears begin it must also hear end, and no
            // control may be left held.
            EXPECT_EQ (log.begun, log.ended);
            for (int k = morphHostControl; k < numHostControls; ++k)
                EXPECT_EQ (r.p().gestureDepth[(size_t) k], 0) << k;
            const auto changed = changedLines (before, workshopContents (r));
            if (arrival == Arrival::none)
            {
                // Guards the other runs: a gesture that misses its control would change nothing
                // there and pass without proving anything.
                EXPECT_NE (changed, "") << "the gesture did not reach its edit";
                EXPECT_EQ (r.undos(), undos + 1);
                continue;
            }
            EXPECT_EQ (changed, "");
            EXPECT_EQ (r.undos(), undos);
            // Not even a begin and end without a value may reach the host, since a host recording
            // automation could take it for a touch of the control.
            EXPECT_EQ (log.begun, 0);
            // The document marks must agree, so the control that was refused has also made the
            // panel show the new document.
            EXPECT_EQ (panel.rackCopy.document, r.live().document);
        }
}

// A drag on a macro knob or the morph slider, pressed and moved before a new document arrived and
// moved four times after it: those moves write nothing into the new document and add no undo
// step, also when the panel's tick shows the new document during the drag, and the host hears the
// drag's gesture end once. Without a new document the moves apply within the drag's one undo step.
TEST (PatchWorkshopPanel, ASliderDragAcrossANewDocumentWritesNothingIntoIt)
{
    // Only the two controls that write while they move. morphOn differs because the macro knobs
    // work with morph off and the morph slider with it on.
    struct Drag
    {
        const char* name;
        int tab;
        bool morphOn;
        std::function<juce::Slider&(PatchWorkshopPanel&)> slider;
    };
    const Drag drags[] = {
        { "macro 3's knob", performTab, false,
          [] (PatchWorkshopPanel& p) -> juce::Slider& { return p.macroSliders[2]; } },
        { "the morph slider", scenesTab, true, [] (PatchWorkshopPanel& p) -> juce::Slider& { return p.morphSlider; } },
    };

    for (const auto& [arrivalName, arrival] : arrivals)
        for (const auto& d : drags)
            for (const bool tickDuringDrag : { false, true })
            {
                SCOPED_TRACE (std::string (d.name) + ", " + arrivalName + (tickDuringDrag ? ", the panel's tick" : ""));
                TemporaryFolder folder;
                PanelRig r (workshopRack (d.morphOn));
                r.panel->setActiveTab (d.tab);
                GestureLog log (r.p());
                auto& slider = d.slider (*r.panel);
                // Six points: the press, one move before the arrival and four after it.
                const auto path = dragPath (slider, 5);
                const auto undosBeforeDrag = r.undos();
                slider.mouseDown (mouseAt (slider, path.front(), leftButton));
                moveAlong (slider, path, 1, 2);
                // The drag must already have its undo step and its gesture when the document
                // arrives; without that the rest would test an ordinary late press.
                ASSERT_EQ (r.undos(), undosBeforeDrag + 1);

                arrive (r, arrival, newDocumentRack (d.morphOn), folder);
                if (HasFatalFailure())
                    return;
                // With the tick the panel's copy is the new document while the mouse is still
                // held, so an up-to-date copy alone must not let the remaining moves through.
                if (tickDuringDrag)
                    r.panel->refresh (false);
                // The first move has already written into the old document; taking the contents
                // here leaves that out of the comparison.
                const auto before = workshopContents (r);
                const auto undos = r.undos();
                moveAlong (slider, path, 2, path.size());
                slider.mouseUp (mouseAt (slider, path.back(), {}, 1, path.front()));

                // The same in all runs: without a new document the later moves join the step
                // already open, and with one they are dropped.
                EXPECT_EQ (r.undos(), undos);
                // The gesture began before the arrival, so its end is still owed to the host,
                // once, even though the moves after the arrival are discarded.
                EXPECT_EQ (log.begun, 1);
                EXPECT_EQ (log.ended, 1);
                for (int k = morphHostControl; k < numHostControls; ++k)
                    EXPECT_EQ (r.p().gestureDepth[(size_t) k], 0) << k;
                const auto changed = changedLines (before, workshopContents (r));
                if (arrival == Arrival::none)
                {
                    // In the control run the four later moves must change something, or the
                    // unchanged documents in the other runs would prove nothing.
                    EXPECT_NE (changed, "") << "the moves did not reach their edit";
                    continue;
                }
                EXPECT_EQ (changed, "");
                EXPECT_EQ (r.panel->rackCopy.document, r.live().document);
            }
}

TEST (PatchWorkshopPanel, EightTargetsDisableAddAndABoundMacroIsRefused)
{
    Voice v;
    PanelRig r (v.rack);
    auto& panel = *r.panel;
    panel.setActiveTab (performTab);
    int added = 0;
    // Goes through the modules and their parameters until eight have been tried. added counts
    // clicks, not successes, so the check after the loop confirms that each click gave a target.
    for (int item = 1; item <= panel.mappingModuleBox.getNumItems() && added < 8; ++item)
    {
        panel.mappingModuleBox.setSelectedId (item, juce::sendNotificationSync);
        for (int i = 0; i < panel.mappingParameterBox.getNumItems() && added < 8; ++i)
        {
            panel.mappingParameterBox.setSelectedItemIndex (i, juce::sendNotificationSync);
            panel.addTargetButton.onClick();
            ++added;
        }
    }
    ASSERT_EQ (r.live().workshop.macros[0].targets.size(), 8u);
    // Drops the selected row, so ADD is judged by the choice in the boxes and by the full macro
    // alone.
    panel.selectMacroTarget (-1);
    for (int i = 0; i < panel.mappingParameterBox.getNumItems(); ++i)
    {
        panel.mappingParameterBox.setSelectedItemIndex (i, juce::sendNotificationSync);
        // ADD is disabled whichever parameter is chosen, since eight targets are the limit for a
        // macro.
        EXPECT_FALSE (panel.addTargetButton.isEnabled());
    }

    // Macro 2's Rack Control bound to a parameter: the processor refuses, the panel says so.
    ASSERT_TRUE (r.p().bindHostControl (firstMacroHostControl + 1, v.lfo, 0));
    // The binding was made behind the panel's back, so its copy has to catch up first. Otherwise
    // the click would act on an older rack and not reach the refusal tested here.
    panel.refresh (false);
    panel.macroSelectBox.setSelectedId (2, juce::sendNotificationSync);
    panel.mappingModuleBox.setSelectedId (1, juce::sendNotificationSync);
    const auto undos = r.undos();
    panel.addTargetButton.onClick();
    EXPECT_EQ (panel.statusLabel.getText(),
               "Mapping refused: macro host slot is already used, target invalid or eight targets reached.");
    EXPECT_EQ (r.undos(), undos);
}

TEST (PatchWorkshopPanel, MacroKnobsAreRackControlsAndNamesSaveOnEnter)
{
    Voice v;
    // Without a target the knob of macro 5 would be disabled.
    v.rack.workshop.macros[4].targets.push_back ({ v.vcf, T::vcf, indexOf (T::vcf, "cutoff"), 0.0f, 1.0f, 1.0f });
    PanelRig r (v.rack);
    auto& panel = *r.panel;
    panel.setActiveTab (performTab);
    auto& knob = panel.macroSliders[4];
    EXPECT_EQ (knob.getTextFromValue (0.425), "42.5%");
    // Reads the box itself: the text function must already be in use for the initial value and not
    // only after the first change.
    EXPECT_EQ (shownText (knob), "0.0%");
    EXPECT_EQ (shownText (panel.morphSlider), "0.0% A > B");
    EXPECT_EQ (shownText (panel.curveSlider), "1.00 CURVE");
    EXPECT_DOUBLE_EQ (knob.getValueFromText ("30"), 0.3);

    const auto undos = r.undos();
    knob.onDragStart();
    knob.setValue (0.3, juce::sendNotificationSync);
    knob.setValue (0.9, juce::sendNotificationSync);
    knob.onDragEnd();
    // Of the two moves in the drag the host keeps the last, and together they make one undo step.
    EXPECT_FLOAT_EQ (r.host (firstMacroHostControl + 4), 0.9f);
    EXPECT_EQ (r.undos(), undos + 1);

    // The host's automation moves the knob, and the sound the same way.
    r.p().hostControls[(size_t) (firstMacroHostControl + 4)]->setValueNotifyingHost (0.2f);
    panel.refresh (false);
    EXPECT_DOUBLE_EQ (knob.getValue(), 0.2f);
    const auto heardFromHost = r.p().getCurrentRack().findPlacement (v.vcf)->parameters;
    // The knob already shows 0.2 after the refresh, and setting a slider to the value it has sends
    // nothing. Going to 0.9 first makes the return to 0.2 a real change made by the knob, to
    // compare with the host's.
    knob.setValue (0.9, juce::sendNotificationSync);
    knob.setValue (0.2, juce::sendNotificationSync);
    EXPECT_EQ (r.p().getCurrentRack().findPlacement (v.vcf)->parameters, heardFromHost);

    // A name is saved on Enter only, as one undo step.
    auto& name = panel.macroNameEditors[4];
    EXPECT_EQ (name.getText(), "Macro 5");
    EXPECT_EQ (name.getTooltip(), "Name this macro, then press Enter to save");
    name.setText ("Sweep");
    // A forced refresh rewrites the name fields from the rack, so text that was typed but not
    // entered is lost.
    panel.refresh (true);
    EXPECT_EQ (name.getText(), "Macro 5"); // not saved without Enter
    name.setText ("Sweep");
    const auto beforeName = r.undos();
    // The handler reads the name from the field, which is why the text had to be set again after
    // the refresh above.
    name.onReturnKey();
    EXPECT_EQ (r.live().workshop.macros[4].name, "Sweep");
    EXPECT_EQ (r.undos(), beforeName + 1);
    EXPECT_EQ (name.getText(), "Sweep");

    // Morph on: every macro knob is disabled.
    auto withMorph = voiceWithTwoScenes (500.0f, 900.0f);
    // This macro has a target, so its knob would be enabled if morph were off. That it is disabled
    // shows that morph is the reason.
    withMorph.workshop.macros[0].targets.push_back ({ 2, T::vco, 0, 0.0f, 1.0f, 1.0f });
    withMorph.workshop.morphEnabled = true;
    PanelRig morph (withMorph);
    ASSERT_TRUE (morph.live().workshop.morphEnabled);
    for (auto& slider : morph.panel->macroSliders)
        EXPECT_FALSE (slider.isEnabled());
}

// ---- Looks

// Each linear slider drawn with the editor's look and feel shows its whole track at 0, 50 and 100 %:
// the filled part left of the thumb, the rest right of it, each in the look and feel's colour and
// each standing out from the panel's own fill.
TEST (PatchWorkshopPanel, LinearSlidersShowTheirTrackAndFilledPart)
{
    PanelRig r;
    // Declared after the rig, so it is destroyed before the panel that uses it. That is why the
    // test takes it off the panel again in its last line.
    OrvekLookAndFeel lookAndFeel;
    auto& panel = *r.panel;
    panel.setLookAndFeel (&lookAndFeel);
    const auto filled = lookAndFeel.findColour (juce::Slider::trackColourId);
    const auto unfilled = lookAndFeel.findColour (juce::Slider::backgroundColourId);
    const juce::Colour panelFill (workshopColours::panelFill);
    // Both track colours must differ from the panel's fill by at least 0.08 in perceived
    // brightness, and from each other as well, or an exact match of colours below could still be
    // invisible to the eye.
    for (auto colour : { filled, unfilled })
        EXPECT_GE (std::abs (colour.getPerceivedBrightness() - panelFill.getPerceivedBrightness()), 0.08f)
            << colour.toDisplayString (false);
    EXPECT_GE (std::abs (filled.getPerceivedBrightness() - unfilled.getPerceivedBrightness()), 0.08f);

    struct Case
    {
        int tab;
        juce::Slider& slider;
    };
    const Case cases[] = { { scenesTab, panel.morphSlider },
                           { scenesTab, panel.depthSlider },
                           { performTab, panel.minSlider },
                           { performTab, panel.maxSlider },
                           { performTab, panel.curveSlider } };
    for (const auto& c : cases)
    {
        panel.setActiveTab (c.tab);
        auto& s = c.slider;
        // Taken from the slider's own positions for its lowest and highest value, so the probes
        // lie on the track and leave out the value box beside it.
        const float x0 = s.getPositionOfValue (s.getMinimum()), x1 = s.getPositionOfValue (s.getMaximum());
        // Turns a fraction along the track into a point of the panel, at half the slider's height,
        // because the picture is taken of the whole panel.
        const auto probe = [&] (float along)
        { return panel.getLocalPoint (&s, juce::Point<float> (x0 + along * (x1 - x0), (float) s.getHeight() * 0.5f)); };
        for (const double fraction : { 0.0, 0.5, 1.0 })
        {
            // Without notification the slider only redraws and nothing is stored in the rack.
            s.setValue (s.getMinimum() + fraction * (s.getMaximum() - s.getMinimum()), juce::dontSendNotification);
            const auto image = panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f);
            // A quarter and three quarters along keep clear of the thumb, which sits at 0, a half
            // or the end. At 0 % both points are unfilled, at 50 % the first is filled and the
            // second is not, and at 100 % both are filled.
            for (const float along : { 0.25f, 0.75f })
            {
                const auto at = probe (along).toInt();
                EXPECT_EQ (image.getPixelAt (at.x, at.y), along < fraction ? filled : unfilled)
                    << s.getName() << " at " << fraction * 100.0 << " %, probed " << along * 100.0f << " % along";
            }
        }
    }
    // The panel outlives lookAndFeel, and JUCE requires that no component still uses a look and
    // feel when it is destroyed.
    panel.setLookAndFeel (nullptr);
}
