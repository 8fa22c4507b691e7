// Panel buttons against the real processor: each press is one undo step that reaches the rack
// store, the engine and the panel's own texts; sample loading through the file-chooser seam; the
// grain citadel's taps, long presses and pulses.
#include "editor/EditorSeams.h"
#include "editor/PanelFixtures.h"

#include "core/OrvekProcessor.h"
#include "core/RackStore.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
// The one module in this test's racks has this id, so sample requests, engine slots and host
// bindings are all looked up with it.
constexpr std::uint32_t moduleId = 5;

RackState rackWith (ModuleType type)
{
    // The module is alone in the rack, which is why the helpers below can read placement 0 and
    // panel 0 without searching.
    RackState rack;
    addDefaultPatchModule (rack, moduleId, type, 2, 0);
    // The next free id stays above the one in use, 6 here, so a module added later does not get
    // the same id.
    rack.nextModuleId = moduleId + 1;
    return rack;
}

struct ActionRig : PanelRig
{
    explicit ActionRig (ModuleType type) : PanelRig (rackWith (type)) {}

    // Starts again with a rack of one module of another type.
    void reset (ModuleType type)
    {
        // Install changes the processor's rack, and the refresh then brings the canvas in line
        // with it. Panel and button references must be fetched after both steps, because those
        // taken before belong to the earlier rack.
        rig.install (rackWith (type));
        canvas->refreshFromProcessor();
    }

    RackCanvas::ModulePanel& panel() { return PanelRig::panel (0); }
    float liveParameter (int index) { return live().placements[0].parameters[(size_t) index]; }
    // The engine's value of a parameter after one block.
    float engineParameter (int index)
    {
        // The engine is read after a rendered block, so a press that reaches the rack store but
        // not the audio side fails here.
        rig.render (64, 64);
        // Engine slots are searched by module id, since a slot number is not the same thing as a
        // placement index.
        const int slot = rig.processor->engine->findModuleSlot (moduleId);
        return rig.processor->engine->slots[(size_t) slot].parameters[(size_t) index];
    }
};

// What a host sees of the Rack Control bound to a parameter.
struct HostWatch : juce::AudioProcessorParameter::Listener
{
    // The slot is both the index into the processor's parameter list and the control that gets
    // bound. Watches alive at the same time need different slots, as in the bank test with 1, 2
    // and 3.
    HostWatch (OrvekProcessor& p, int parameterIndex, int slot = 0) : control (p.getParameters()[slot])
    {
        // The binding is made before the listener is added, so a notification sent during the
        // binding does not end up in the recorded events.
        EXPECT_TRUE (p.bindHostControl ((size_t) slot, moduleId, (std::uint8_t) parameterIndex));
        control->addListener (this);
    }
    // The processor owns the parameter and must still exist here. The tests declare the watch
    // after the rig, so it is destroyed first.
    ~HostWatch() override { control->removeListener (this); }
    // Values are reduced to off and on at 0.5, which lets them share one ordered list of strings
    // with the gesture marks.
    void parameterValueChanged (int, float value) override { events.push_back (value < 0.5f ? "0" : "1"); }
    void parameterGestureChanged (int, bool starting) override { events.push_back (starting ? "begin" : "end"); }

    juce::AudioProcessorParameter* control;
    // The values alone, and whether the first change was inside a gesture.
    std::vector<std::string> values() const
    {
        // Dropping the gesture marks leaves the bare sequence of levels: begin, 1, end, 0 becomes
        // 1, 0.
        std::vector<std::string> v;
        for (const auto& e : events)
            if (e == "0" || e == "1")
                v.push_back (e);
        return v;
    }
    bool pulsedInAGesture() const
    {
        // The rise must lie inside the gesture and the fall after it: begin, 1, end, 0 passes,
        // while begin, 1, 0, end fails because its third event is not the end. The size is tested
        // before the events are indexed.
        return values() == std::vector<std::string>{ "1", "0" } && events.size() >= 3 && events[0] == "begin" &&
               events[1] == "1" && events[2] == "end";
    }

    std::vector<std::string> events;
};
} // namespace

TEST (ModulePanelActions, ToggleButtonsFlipTheirParameterAsOneUndoStep)
{
    using Panel = RackCanvas::ModulePanel;
    struct Case
    {
        const char* name;
        ModuleType type;
        // The button is found through a function, not stored as a reference, because the panel it
        // lives on exists only after the rack for that case has been installed.
        std::function<juce::Button&(Panel&)> button;
        int parameter;
        const char* textOn; // nullptr: the button keeps its text
        const char* textOff;
    };
    // A button's index and its parameter's index are unrelated numbers: mute button 2 drives
    // parameter 11 and gate button 2 drives parameter 18. A new row needs both.
    const Case cases[] = {
        { "degree b3", ModuleType::harmonyGrid, [] (Panel& p) -> juce::Button& { return p.scaleDegreeButtons[3]; }, 9,
          nullptr, nullptr },
        { "mute C", ModuleType::stageMix, [] (Panel& p) -> juce::Button& { return p.channelMuteButtons[2]; }, 11,
          nullptr, nullptr },
        { "run", ModuleType::voltageCarousel, [] (Panel& p) -> juce::Button& { return p.carouselRunButton; }, 7,
          "RUNNING", "STOPPED" },
        { "gate 3", ModuleType::voltageCarousel, [] (Panel& p) -> juce::Button& { return p.carouselGateButtons[2]; },
          18, "GATE", "REST" },
        { "reset timing", ModuleType::voltageCarousel, [] (Panel& p) -> juce::Button& { return p.resetModeButton; }, 24,
          "RESET: NEXT CLOCK", "RESET: IMMEDIATE" },
        { "flow", ModuleType::pathfinder, [] (Panel& p) -> juce::Button& { return p.directionButton; }, 0, "FOUR > ONE",
          "ONE > FOUR" },
        { "clip loop", ModuleType::clipCell, [] (Panel& p) -> juce::Button& { return p.loopButton; }, 4, "LOOP ON",
          "LOOP OFF" },
        { "clip reverse", ModuleType::clipCell, [] (Panel& p) -> juce::Button& { return p.reverseButton; }, 5,
          "REVERSE ON", "REVERSE OFF" },
        { "slice loop", ModuleType::sliceHarbor, [] (Panel& p) -> juce::Button& { return p.loopButton; }, 5, "LOOP ON",
          "LOOP OFF" },
    };
    ActionRig r (ModuleType::vco);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        r.reset (c.type);
        // The same reference serves both presses, so the loop relies on a toggle updating the
        // panel in place and not rebuilding it.
        auto& button = c.button (r.panel());
        // Defaults differ between parameters, so the expected values are worked out from the
        // starting state and not from a fixed off.
        const bool wasOn = r.liveParameter (c.parameter) >= 0.5f;
        // The count before the presses is also the index of the first entry they add. With 2
        // entries beforehand, the first press creates entry 2, which is inspected after the loop.
        const auto undo = r.undoCount();

        for (int press = 1; press <= 2; ++press)
        {
            // Calling the handler directly skips JUCE's own click handling, so the toggle state
            // checked below has to be set by the handler itself.
            button.onClick();
            // Press 1 gives the opposite of the start and press 2 returns to it. Starting off:
            // true != false is on, then false != false is off.
            const bool on = (press == 1) != wasOn;
            EXPECT_EQ (r.undoCount(), undo + (size_t) press);
            EXPECT_EQ (r.liveParameter (c.parameter), on ? 1.0f : 0.0f);
            // The panel keeps its own copy of the placement, which can drift from the store, so
            // the two are checked separately.
            EXPECT_EQ (r.panel().placement.parameters[(size_t) c.parameter], on ? 1.0f : 0.0f);
            EXPECT_EQ (r.engineParameter (c.parameter), on ? 1.0f : 0.0f);
            EXPECT_EQ (button.getToggleState(), on);
            if (c.textOn != nullptr)
            {
                EXPECT_EQ (button.getButtonText(), juce::String (on ? c.textOn : c.textOff));
            }
        }
        // The first step restores the value from before the presses.
        EXPECT_EQ (r.rig.processor->undoEntries()[undo].state.placements[0].parameters[(size_t) c.parameter],
                   wasOn ? 1.0f : 0.0f);
    }
}

TEST (ModulePanelActions, ResetTimingIsOneHostGesture)
{
    ActionRig r (ModuleType::voltageCarousel);
    // The watch is bound to parameter 24, the reset timing that the toggle cases above also press.
    HostWatch host (*r.rig.processor, 24);
    r.panel().resetModeButton.onClick();
    // Calling front or back on an empty vector is undefined, so the test stops here if the host
    // heard nothing.
    ASSERT_FALSE (host.events.empty());
    EXPECT_EQ (host.events.front(), "begin");
    EXPECT_EQ (host.events.back(), "end");
}

TEST (ModulePanelActions, SliceButtonsSelectAndShiftClickFlipsTheDirection)
{
    ActionRig r (ModuleType::sliceHarbor);
    auto& panel = r.panel();
    EXPECT_EQ (panel.sampleSelectButtons[3].getButtonText(), "4 >");
    // The selected slice is remembered to show that a Shift+click changes a direction without also
    // selecting.
    const auto slice = r.liveParameter (0);
    {
        // The seam replaces the keyboard state until the end of this block, so Shift is no longer
        // reported when the plain click follows.
        ScopedEditorSeam<ModifierKeysSource> shift (&EditorSeams::currentModifiers, []
                                                    { return juce::ModifierKeys (juce::ModifierKeys::shiftModifier); });
        panel.sampleSelectButtons[3].onClick();
    }
    // Button 3 carries the label 4 and its direction is parameter 10; the arrow in the text turns
    // with it.
    EXPECT_EQ (r.liveParameter (10), 1.0f);
    EXPECT_EQ (r.liveParameter (0), slice);
    EXPECT_EQ (panel.sampleSelectButtons[3].getButtonText(), "4 <");

    // Modifiers are pinned to none, so a key really held down while the tests run cannot turn this
    // click into a direction flip.
    ScopedEditorSeam<ModifierKeysSource> noKeys (&EditorSeams::currentModifiers, [] { return juce::ModifierKeys(); });
    const auto undo = r.undoCount();
    panel.sampleSelectButtons[5].onClick();
    EXPECT_EQ (r.undoCount(), undo + 1);
    // The parameter holds the zero-based slice index, so the button labelled 6 stores 5.
    EXPECT_EQ (r.liveParameter (0), 5.0f);
    EXPECT_EQ (r.engineParameter (0), 5.0f);
    EXPECT_TRUE (panel.sampleSelectButtons[5].getToggleState());
    EXPECT_FALSE (panel.sampleSelectButtons[0].getToggleState());
}

TEST (ModulePanelActions, HitCellsSelectAndLoadSamplesIntoTheSelectedCell)
{
    auto rack = rackWith (ModuleType::hitConstellation);
    // The location is set before the rig is built, so the star is already there when the panel
    // first makes its texts. Sample index 5 is the cell labelled 6.
    rack.placements[0].samples[5].location = "/samples/snare.wav";
    PanelRig r (rack);
    auto& panel = r.panel (0);
    EXPECT_EQ (panel.sampleSelectButtons[5].getButtonText(), "6 *");
    EXPECT_EQ (panel.sampleSelectButtons[4].getButtonText(), "5");

    panel.sampleSelectButtons[5].onClick();
    EXPECT_EQ (r.live().placements[0].parameters[0], 5.0f);
    EXPECT_TRUE (panel.sampleSelectButtons[5].getToggleState());

    int flags = 0;
    // Keeping the chooser's callback lets the test answer the dialog later, more than once and
    // with different files.
    std::function<void (const juce::File&)> finish;
    ScopedEditorSeam<FileChooserLauncher> chooser (
        &EditorSeams::launchFileChooser,
        [&] (juce::FileChooser& c, int f, std::function<void (const juce::File&)> callback)
        {
            juce::ignoreUnused (c);
            flags = f;
            finish = std::move (callback);
        });
    const auto undo = r.undoCount();
    panel.loadSampleButton.onClick();
    // The title is built from the current selection: button 5 was clicked above, so it names cell
    // 6.
    EXPECT_EQ (RackCanvas::ModulePanel::sampleDialogTitle (ModuleType::hitConstellation, panel.selectedSampleButton()),
               "Load sample into HIT CONSTELLATION cell 6");
    EXPECT_EQ (flags, juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles);
    // Opening the dialog is not an edit and must leave the undo list alone.
    EXPECT_EQ (r.undoCount(), undo);
    // The panel holds on to the chooser, because a JUCE file chooser has to stay alive while its
    // asynchronous dialog is open.
    ASSERT_NE (panel.sampleFileChooser, nullptr);

    // Cancelled: nothing is requested.
    finish (juce::File());
    EXPECT_FALSE (r.rig.processor->sampleAssets.getSampleRequest (moduleId, 5).has_value());

    juce::TemporaryFile temporary (".wav");
    const auto file = temporary.getFile();
    // The content need not be real audio, as the checks stop at whether a load was requested.
    ASSERT_TRUE (file.replaceWithText ("not audio"));
    // A folder and a file that does not exist are both turned down without a request, like the
    // cancelled dialog.
    finish (file.getParentDirectory());
    finish (file.getSiblingFile ("missing.wav"));
    EXPECT_FALSE (r.rig.processor->sampleAssets.getSampleRequest (moduleId, 5).has_value());

    // A cell chosen while the dialog was open receives the file.
    panel.sampleSelectButtons[2].onClick();
    // The target cell is read when the file arrives, not when the dialog opens: it was opened with
    // cell 5 selected, cell 2 was clicked since, and the request goes to 2.
    finish (file);
    EXPECT_TRUE (r.rig.processor->sampleAssets.getSampleRequest (moduleId, 2).has_value());
    EXPECT_FALSE (r.rig.processor->sampleAssets.getSampleRequest (moduleId, 5).has_value());

    // A finished dialog after the panel is gone does nothing.
    panel.loadSampleButton.onClick();
    // The panel goes away while its callback is still held by the test, so the callback has to
    // notice that by itself. The local panel reference must not be used from here on.
    r.canvas->panels.clear();
    finish (file);
    EXPECT_FALSE (r.rig.processor->sampleAssets.getSampleRequest (moduleId, 0).has_value());
}

TEST (ModulePanelActions, ClipAndSliceDialogsLoadIntoSlotOne)
{
    for (const auto& [type, expected] : { std::pair{ ModuleType::clipCell, "Load sample into CLIP CELL" },
                                          std::pair{ ModuleType::sliceHarbor, "Load sample into SLICE HARBOR" } })
    {
        ActionRig r (type);
        // Declared before the seam, whose lambda captures it by reference, so it outlives the
        // lambda.
        std::function<void (const juce::File&)> finish;
        ScopedEditorSeam<FileChooserLauncher> chooser (
            &EditorSeams::launchFileChooser,
            [&] (juce::FileChooser&, int, std::function<void (const juce::File&)> callback) { finish = callback; });
        r.panel().loadSampleButton.onClick();
        // Calling an empty std::function throws, so the test stops here if the button never
        // launched a chooser.
        ASSERT_TRUE (finish != nullptr);
        EXPECT_EQ (RackCanvas::ModulePanel::sampleDialogTitle (type, 0), juce::String (expected));

        juce::TemporaryFile temporary (".wav");
        ASSERT_TRUE (temporary.getFile().replaceWithText ("x"));
        finish (temporary.getFile());
        // These two types have a single sample slot in play, index 0, and their titles carry no
        // cell number.
        EXPECT_TRUE (r.rig.processor->sampleAssets.getSampleRequest (moduleId, 0).has_value()) << expected;
    }
}

TEST (ModulePanelActions, GrainCitadelTapsCycleAndPulse)
{
    ActionRig r (ModuleType::grainCitadel);
    auto& panel = r.panel();
    auto& time = panel.grainCitadelButtons[0];
    // Time comes from this variable through the clock seam, so the five-second window is tested
    // without waiting.
    double now = 10000.0;
    ScopedEditorSeam<MillisecondClock> clock (&EditorSeams::millisecondClock, [&] { return now; });

    // TIME from 0: 1, 2, 3, 0; each tap one undo step.
    r.rig.processor->setModuleParameter (moduleId, 20, 0.0f);
    // The panel's copy is set together with the store, so both start the cycle at 0. The undo
    // count is taken afterwards to leave this setup out.
    panel.placement.parameters[20] = 0.0f;
    const auto undo = r.undoCount();
    std::vector<float> times;
    for (int tap = 0; tap < 4; ++tap)
    {
        time.onClick();
        times.push_back (r.liveParameter (20));
    }
    EXPECT_EQ (times, (std::vector<float>{ 1.0f, 2.0f, 3.0f, 0.0f }));
    EXPECT_EQ (r.undoCount(), undo + 4);

    // A long press opens five seconds of mode selection and changes nothing else.
    const auto mode = r.liveParameter (21);
    // The window opens at 10000 ms and so runs until 15000 ms.
    time.onLongPress();
    EXPECT_EQ (r.undoCount(), undo + 4);
    EXPECT_EQ (r.liveParameter (21), mode);
    EXPECT_EQ (r.liveParameter (20), 0.0f);
    // At 14000 ms the window is still open, so the tap steps the mode in parameter 21, wrapping
    // from 3 to 0, and TIME stays put.
    now += 4000.0;
    time.onClick();
    EXPECT_EQ (r.liveParameter (21), (float) ((juce::roundToInt (mode) + 1) % 4));
    EXPECT_EQ (r.liveParameter (20), 0.0f);
    // At 15500 ms the window has closed and the tap steps TIME again. It also shows that the tap
    // at 14000 ms did not extend the window, which would then have lasted until 19000 ms.
    now += 1500.0;
    time.onClick();
    EXPECT_EQ (r.liveParameter (20), 1.0f);

    // The click that ends a long press stands aside.
    time.longPressFired = true;
    time.onClick();
    // The flag was raised by hand, so it is lowered by hand as well; otherwise later clicks on
    // this button would stand aside too.
    time.longPressFired = false;
    EXPECT_EQ (r.liveParameter (20), 1.0f);

    // HOLD and the mutes toggle.
    for (const auto& [button, parameter] : { std::pair{ 1, 22 }, std::pair{ 4, 24 }, std::pair{ 5, 25 } })
    {
        // Each starting value is read first, so the expected flip holds whatever the default is.
        const auto before = r.liveParameter (parameter);
        panel.grainCitadelButtons[(size_t) button].onClick();
        EXPECT_EQ (r.liveParameter (parameter), before >= 0.5f ? 0.0f : 1.0f) << parameter;
        EXPECT_EQ (r.engineParameter (parameter), before >= 0.5f ? 0.0f : 1.0f) << parameter;
    }

    // BANK cycles A..D.
    const auto bank = r.liveParameter (26);
    panel.grainCitadelButtons[3].onClick();
    // Four banks are stored as 0 to 3, so a tap on 3 wraps to 0.
    EXPECT_EQ (r.liveParameter (26), (float) ((juce::roundToInt (bank) + 1) % 4));
}

TEST (ModulePanelActions, GrainCitadelTriggerIsOnePulseAndOneHostGesture)
{
    ActionRig r (ModuleType::grainCitadel);
    HostWatch host (*r.rig.processor, 23);
    const auto undo = r.undoCount();
    r.panel().grainCitadelButtons[2].onClick();
    // The rise and the fall together make one undo step, not two.
    EXPECT_EQ (r.undoCount(), undo + 1);
    // The parameter rests at 0 again, so its value cannot show that a pulse took place; the
    // recorded host events do.
    EXPECT_EQ (r.liveParameter (23), 0.0f);
    EXPECT_EQ (r.panel().placement.parameters[23], 0.0f);
    EXPECT_TRUE (host.pulsedInAGesture());
}

TEST (ModulePanelActions, GrainCitadelBankWithTriggerHeldReloadsAndLongPressSavesOrArms)
{
    ActionRig r (ModuleType::grainCitadel);
    auto& panel = r.panel();
    auto& trigger = panel.grainCitadelButtons[2];
    auto& bank = panel.grainCitadelButtons[3];

    // TRIG held down: BANK pulses RELOAD and leaves BANK alone.
    const auto bankBefore = r.liveParameter (26);
    {
        HostWatch reload (*r.rig.processor, 28, 1);
        // The button is put into its pressed state without a click, so the trigger does not fire
        // itself while BANK looks at it.
        trigger.setState (juce::Button::buttonDown);
        bank.onClick();
        trigger.setState (juce::Button::buttonNormal);
        EXPECT_TRUE (reload.pulsedInAGesture());
    }
    EXPECT_EQ (r.liveParameter (26), bankBefore);
    EXPECT_EQ (r.liveParameter (28), 0.0f);

    // Long press while not armed: SAVE ARM (31); once the status says armed: SAVE (27).
    HostWatch arm (*r.rig.processor, 31, 2);
    // The same gesture has two meanings, picked by the armed flag in the panel's cached grain
    // status.
    bank.onLongPress();
    EXPECT_TRUE (arm.pulsedInAGesture());

    // The cached flag is written directly, so the saving branch is reached without having to wait
    // for the engine to report it.
    panel.grainStatusCache.armed = true;
    HostWatch save (*r.rig.processor, 27, 3);
    bank.onLongPress();
    EXPECT_TRUE (save.pulsedInAGesture());
}

TEST (ModulePanelActions, ARemovedModuleComesBackWithItsCablesInOneUndo)
{
    PanelRig r;
    const auto undo = r.undoCount();
    r.panel (1).removeButton.onClick();
    EXPECT_EQ (r.undoCount(), undo + 1);
    // The entry holds the rack from before the removal. Two modules and one cable in that single
    // snapshot mean one undo brings everything back.
    const auto& restored = r.rig.processor->undoEntries().back().state;
    EXPECT_EQ (restored.placements.size(), 2u);
    EXPECT_EQ (restored.cables.size(), 1u);
}
