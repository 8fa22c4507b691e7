// The editor window built headless: its children, the timer's refresh rule and status hold, the
// keys, the workshop toggle and the call-out panels that must not outlive it.
#include "editor/OrvekEditor.h"
#include "editor/EditorFixtures.h"
#include "editor/EditorKeys.h"
#include "editor/EditorSeams.h"
#include "editor/ModulePanel.h"

#include <gtest/gtest.h>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
// The tests run an editor that is never put on the desktop, over a processor whose rack is known
// beforehand. They call key, button and timer handlers directly, then read the editor's own
// fields, so most refreshes happen exactly where a test asks for them. Only the call-out tests let
// the message loop run, because their panels count ticks by themselves. The clock and the
// standalone flag are replaced through seams that last as long as the seam object. Throughout, the
// editor has to go before the processor it refers to.
struct EditorRig
{
    explicit EditorRig (RackState rack = twoModulesAndCableRack())
    {
        // The rack goes in before the editor is built, so that the labels and panels of a new
        // editor already show it.
        rig.install (std::move (rack));
        editor = std::make_unique<OrvekEditor> (*rig.processor);
    }
    // The editor goes first, while the processor still exists. If a test has already reset it,
    // resetting the empty pointer again does nothing.
    ~EditorRig() { editor.reset(); }

    OrvekEditor& e() { return *editor; }

    // Members are destroyed in reverse order, so keeping the rig above the editor also makes the
    // processor outlive it.
    ProcessorRig rig;
    std::unique_ptr<OrvekEditor> editor;
};

juce::KeyPress key (int code, int modifiers)
{
    // The text character stays 0, so a shortcut has to be recognised by its key code and modifiers
    // alone.
    return juce::KeyPress (code, juce::ModifierKeys (modifiers), 0);
}

// JUCE's command modifier is Ctrl on Windows and Linux and Cmd on macOS.
constexpr int ctrl = juce::ModifierKeys::commandModifier;
constexpr int shift = juce::ModifierKeys::shiftModifier;
constexpr int alt = juce::ModifierKeys::altModifier;
} // namespace

TEST (OrvekEditor, WindowSizeLimitsAndChildren)
{
    EditorRig r;
    auto& e = r.e();
    EXPECT_EQ (e.getWidth(), 1320);
    EXPECT_EQ (e.getHeight(), 820);
    // The next lines dereference the constrainer, so a null pointer must end the test here.
    ASSERT_NE (e.getConstrainer(), nullptr);
    EXPECT_EQ (e.getConstrainer()->getMinimumWidth(), 920);
    EXPECT_EQ (e.getConstrainer()->getMinimumHeight(), 620);
    EXPECT_EQ (e.getConstrainer()->getMaximumWidth(), 8192);
    EXPECT_EQ (e.getConstrainer()->getMaximumHeight(), 4320);
    EXPECT_EQ (&e.getLookAndFeel(), &e.lookAndFeel);

    EXPECT_EQ (e.titleLabel.getText(), "VEMLA MODULAR ORVEK");
    EXPECT_EQ (e.titleLabel.getFont().getHeight(), 19.0f);
    EXPECT_TRUE (e.titleLabel.getFont().isBold());
    EXPECT_EQ (e.titleLabel.findColour (juce::Label::textColourId), juce::Colour (0xfff0dfc2));
    // The counts come from the rig's default rack of two modules and one cable. The words do not
    // change with the number, hence "1 CABLES".
    EXPECT_EQ (e.statsLabel.getText(), "2 MODULES  |  1 CABLES  |  84 HP x 2");
    EXPECT_EQ (e.statsLabel.getJustificationType(), juce::Justification::centredRight);
    EXPECT_EQ (e.rackHintLabel.getText(), "Ctrl/Cmd+wheel: zoom  |  Middle drag: pan  |  Safe minimum: 75%");
    EXPECT_EQ (e.guideLabel.getText(), "Auto Patch fills gaps. Inspire builds a new rack; Undo restores it.");
    EXPECT_EQ (e.guideLabel.getMinimumHorizontalScale(), 1.0f);
    EXPECT_EQ (e.modeBox.getText(), "SELF-PLAYING");
    EXPECT_EQ (e.panicButton.findColour (juce::TextButton::buttonColourId), juce::Colour (0xff512b2b));
    EXPECT_EQ (e.inspireButton.findColour (juce::TextButton::buttonColourId), juce::Colour (0xff34594b));
    EXPECT_EQ (e.fitWidthButton.getTooltip(),
               "Fit the rack width while preserving readable 75% module geometry; wider racks scroll");
    EXPECT_TRUE (e.undoButton.getTooltip().isEmpty());
    // Nothing has been edited since the rack was installed, so there is nothing to undo.
    EXPECT_FALSE (e.undoButton.isEnabled());
    // The workshop panel exists from the start as a hidden child, and its button only shows or
    // hides it.
    EXPECT_FALSE (e.workshopPanel->isVisible());
    EXPECT_EQ (e.workshopPanel->getParentComponent(), &e);
    EXPECT_EQ (e.viewport.getScrollBarThickness(), 12);
    EXPECT_EQ (e.viewport.findColour (juce::ScrollBar::thumbColourId), juce::Colour (0xff71563b));

    // Every toolbar button sits where the layout puts it, in the wide header.
    EXPECT_EQ (e.patchButton.getBounds().getY(), 7);
    // At this width the header is laid out differently from 1320: the undo button moves to a lower
    // row at y 40, while the patch button above was at y 7.
    e.setSize (1299, 820);
    EXPECT_EQ (e.undoButton.getBounds(), juce::Rectangle<int> (10, 40, 82, 32));
}

TEST (OrvekEditor, ModeBoxFollowsTheGuide)
{
    RackState inspiredForKeys = oneModuleRack();
    // The last two flags choose the mode box's entry: true and false give id 1 here, true and true
    // give id 2 in the direct call below.
    inspiredForKeys.guide = { "Warm bass", "VCO > OUT", {}, 7, true, false };
    EditorRig r (inspiredForKeys);
    EXPECT_EQ (r.e().modeBox.getSelectedId(), 1);
    EXPECT_EQ (r.e().guideLabel.getText(), "Warm bass");
    EXPECT_EQ (inspireModeIdFor ({ "t", "", {}, 1, true, true }), 2);
}

TEST (OrvekEditor, TimerRefreshesOnlyWhenTheChangeSumMoves)
{
    EditorRig r;
    auto& e = r.e();
    // A rebuild may reuse the old panel's address: the safe pointer tells a destroyed panel.
    const juce::Component::SafePointer<juce::Component> oldPanel (e.canvas.panels[0].get());
    // This tick finds nothing new. It shows that the stored sum matches a freshly computed one
    // before the rack is changed.
    e.timerCallback();
    EXPECT_EQ (e.lastChangeSum, e.changeSum());

    // A new module moves the revision: the next tick rebuilds the panels and the statistics.
    auto rack = r.rig.processor->rackStore.copyState();
    addDefaultPatchModule (rack, 7, ModuleType::lfo, 50, 1);
    // The next free id must lie above the 7 just used, or a later module could get the same id.
    rack.nextModuleId = 8;
    r.rig.processor->applyRackState (rack, true, true);
    // The copy is taken again after the rack was applied, so that replaceState changes the guide
    // and nothing else.
    rack = r.rig.processor->rackStore.copyState();
    rack.guide.title = "Now with an LFO";
    rack.guide.route = "LFO > VCF";
    r.rig.processor->rackStore.replaceState (rack);
    // Changing the store alone refreshes nothing: until the next tick the editor still holds the
    // old sum.
    EXPECT_NE (e.lastChangeSum, e.changeSum());
    e.timerCallback();
    EXPECT_EQ (e.lastChangeSum, e.changeSum());
    EXPECT_EQ (e.canvas.panels.size(), 3u);
    // Panels of modules that did not change are rebuilt too, so a pointer to a panel must not be
    // kept across a tick.
    EXPECT_EQ (oldPanel.getComponent(), nullptr);
    EXPECT_EQ (e.statsLabel.getText(), "3 MODULES  |  1 CABLES  |  84 HP x 2");
    // The guide's title becomes the label's text and its route the tooltip.
    EXPECT_EQ (e.guideLabel.getText(), "Now with an LFO");
    EXPECT_EQ (e.guideLabel.getTooltip(), "LFO > VCF");
    EXPECT_TRUE (e.undoButton.isEnabled() == ! r.rig.processor->undoEntries().empty());
}

TEST (OrvekEditor, StatusMessageHoldsUntilItsTime)
{
    double now = 1000.0;
    // The lambda reads now by reference, so assigning to the variable moves the editor's clock.
    // The seam is declared before the rig and so stays in place until the editor is gone.
    ScopedEditorSeam<MillisecondClock> clock (&EditorSeams::millisecondClock, [&now] { return now; });
    EditorRig r;
    auto& e = r.e();
    e.showStatus ("Saved patch", 2000.0);
    // The end time is absolute: 1000 on the clock plus a hold of 2000.
    EXPECT_EQ (e.statusUntilMs, 3000.0);
    // The rack changes meanwhile; the message stays.
    r.rig.processor->setModuleParameter (vcoId, 0, 0.25f);
    // One millisecond before the end the message must survive a tick; at exactly 3000 it must give
    // way to the statistics.
    now = 2999.0;
    e.timerCallback();
    EXPECT_EQ (e.statsLabel.getText(), "Saved patch");
    now = 3000.0;
    e.timerCallback();
    EXPECT_EQ (e.statsLabel.getText(), "2 MODULES  |  1 CABLES  |  84 HP x 2");
}

TEST (OrvekEditor, ZoomKeys)
{
    EditorRig r;
    auto& e = r.e();
    int changes = 0;
    // This assignment replaces any handler the viewport had, so from here on a zoom change only
    // counts.
    e.viewport.onZoomChanged = [&changes] { ++changes; };
    struct Case
    {
        juce::KeyPress key;
        bool consumed;
        float zoom;
    };
    // The cases run in order on one editor, so each expected zoom builds on the one before: three
    // steps of 0.25 lead from 1.0 to 1.75, the refused keys leave it there, two steps down give
    // 1.25 and the reset 1.0.
    const std::vector<Case> cases{
        { key ('+', ctrl), true, 1.25f },
        { key ('=', ctrl | shift), true, 1.5f },
        { key ('+', ctrl), true, 1.75f }, // the numeric-pad plus on Linux and Windows
        { key ('+', ctrl | alt), false, 1.75f },
        { key ('+', 0), false, 1.75f },
        { key ('-', ctrl), true, 1.5f },
        { key (0xad, ctrl), true, 1.25f }, // the numeric-pad minus on Linux
        { key ('0', ctrl), true, 1.0f },
        { key ('S', ctrl), false, 1.0f }, // patch dialogs only in the standalone program
        { key ('x', ctrl), false, 1.0f },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (e.keyPressed (c.key), c.consumed) << c.key.getTextDescription();
        EXPECT_FLOAT_EQ (e.viewport.zoom, c.zoom) << c.key.getTextDescription();
    }
    // At the end of the range a zoom key changes nothing and calls nothing.
    e.viewport.setZoomAround (2.0f, {});
    // Setting the zoom may itself have called the handler, so the count starts again and covers
    // only the key press below.
    changes = 0;
    EXPECT_TRUE (e.keyPressed (key ('+', ctrl)));
    EXPECT_EQ (changes, 0);

    // The assistants' shortcuts are consumed.
    EXPECT_TRUE (e.keyPressed (key ('A', ctrl | shift)));
    // The lower-case code works as well as the capital one, while an added Alt makes the shortcut
    // a different one.
    EXPECT_TRUE (e.keyPressed (key ('i', ctrl | shift)));
    EXPECT_FALSE (e.keyPressed (key ('A', ctrl | shift | alt)));

    // From here to the end of the test the editor takes itself for the standalone program, so the
    // patch keys refused in the table above are now consumed.
    ScopedEditorSeam<StandaloneFlag> standalone (&EditorSeams::isStandalone, [] { return true; });
    EXPECT_TRUE (e.keyPressed (key ('s', ctrl)));
    EXPECT_TRUE (e.keyPressed (key ('O', ctrl)));
}

// Every shortcut with the key code that JUCE's platform layers really deliver.
// Linux (X11): the character XLookupString gives; a control character (Ctrl+letter) is replaced by
// the key's symbol, shifted when Shift is held; the keypad symbols are translated first (KP_Add to
// '+', KP_Subtract to 0xAD). Windows: doKeyChar and doKeyDown both end with the key's unshifted
// character from MapVirtualKey (capital letters; '-' and '+' for the keypad keys).
TEST (OrvekEditor, ShortcutsAsThePlatformsDeliverThem)
{
    using Command = EditorKeyCommand;
    struct Case
    {
        const char* platform;
        const char* keys;
        int code, modifiers;
        // The flag is handed straight to editorKeyCommand, so this test needs neither an editor
        // nor a seam.
        bool standalone;
        Command command;
    };
    // One combination can arrive as different codes: Ctrl+Shift+= is '+' on Linux but '=' on
    // Windows, and Ctrl with the keypad minus is 0xad or '-'. The mapping has to accept them all,
    // so removing a code that looks redundant breaks a platform.
    const Case cases[] = {
        { "linux", "Ctrl+Shift+A", 'A', ctrl | shift, false, Command::autoPatch },
        { "linux", "Ctrl+Shift+I", 'I', ctrl | shift, false, Command::inspirePatch },
        { "linux", "Ctrl+=", '=', ctrl, false, Command::zoomIn },
        { "linux", "Ctrl+Shift+= (+)", '+', ctrl | shift, false, Command::zoomIn },
        { "linux", "Ctrl+keypad plus", '+', ctrl, false, Command::zoomIn },
        { "linux", "Ctrl+-", '-', ctrl, false, Command::zoomOut },
        { "linux", "Ctrl+keypad minus", 0xad, ctrl, false, Command::zoomOut },
        { "linux", "Ctrl+Shift+keypad minus", 0xad, ctrl | shift, false, Command::zoomOut },
        { "linux", "Ctrl+0", '0', ctrl, false, Command::zoomReset },
        { "linux", "Ctrl+S", 's', ctrl, true, Command::savePatch },
        { "linux", "Ctrl+O", 'o', ctrl, true, Command::loadPatch },
        { "linux", "Ctrl+S in a host", 's', ctrl, false, Command::none },
        { "linux", "Ctrl+Alt+keypad minus", 0xad, ctrl | alt, false, Command::none },
        { "linux", "keypad minus", 0xad, 0, false, Command::none },
        { "windows", "Ctrl+Shift+A", 'A', ctrl | shift, false, Command::autoPatch },
        { "windows", "Ctrl+Shift+I", 'I', ctrl | shift, false, Command::inspirePatch },
        { "windows", "Ctrl+=", '=', ctrl, false, Command::zoomIn },
        { "windows", "Ctrl+Shift+= (+)", '=', ctrl | shift, false, Command::zoomIn },
        { "windows", "Ctrl+keypad plus", '+', ctrl, false, Command::zoomIn },
        { "windows", "Ctrl+-", '-', ctrl, false, Command::zoomOut },
        { "windows", "Ctrl+keypad minus", '-', ctrl, false, Command::zoomOut },
        { "windows", "Ctrl+0", '0', ctrl, false, Command::zoomReset },
        { "windows", "Ctrl+S", 'S', ctrl, true, Command::savePatch },
        { "windows", "Ctrl+O", 'O', ctrl, true, Command::loadPatch },
        { "windows", "Ctrl+A without Shift", 'A', ctrl, false, Command::none },
    };
    for (const auto& c : cases)
        EXPECT_EQ (editorKeyCommand (key (c.code, c.modifiers), c.standalone), c.command)
            << c.platform << ": " << c.keys;
}

TEST (OrvekEditor, ZoomButtonsFollowTheZoom)
{
    EditorRig r;
    auto& e = r.e();
    e.zoomInButton.onClick();
    EXPECT_EQ (e.zoomResetButton.getButtonText(), "125%");
    // From 125 % two clicks reach 75 % and the other three must change nothing. Calling onClick
    // directly runs the handler even when the button is disabled.
    for (int i = 0; i < 5; ++i)
        e.zoomOutButton.onClick();
    EXPECT_EQ (e.zoomResetButton.getButtonText(), "75%");
    EXPECT_FALSE (e.zoomOutButton.isEnabled());
    EXPECT_TRUE (e.zoomInButton.isEnabled());
    // The zoom is set on the viewport and not through a button, so the label and the enabled
    // states must follow the zoom itself.
    e.viewport.setZoomAround (2.0f, {});
    EXPECT_EQ (e.zoomResetButton.getButtonText(), "200%");
    EXPECT_FALSE (e.zoomInButton.isEnabled());
    e.zoomResetButton.onClick();
    EXPECT_FLOAT_EQ (e.viewport.zoom, 1.0f);
    EXPECT_TRUE (e.zoomInButton.isEnabled() && e.zoomOutButton.isEnabled());
}

TEST (OrvekEditor, WorkshopToggleLaysOutAndClearsHighlights)
{
    EditorRig r;
    auto& e = r.e();
    // The highlights are set before the workshop opens: opening must keep them, and only closing
    // clears them.
    e.canvas.setHighlightedItems ({ vcoId }, { 1 });
    e.workshopButton.onClick();
    EXPECT_TRUE (e.workshopPanel->isVisible());
    EXPECT_TRUE (e.workshopButton.getToggleState());
    // The workshop takes the lower half of the window, 410 of 820 pixels, and the rack view ends
    // where it begins.
    EXPECT_EQ (e.workshopPanel->getBounds(), juce::Rectangle<int> (0, 820 - 410, 1320, 410));
    EXPECT_EQ (e.viewport.getBottom(), 820 - 410);
    EXPECT_EQ (e.canvas.highlightedModuleIds.size(), 1u);

    // The panel's highlight requests reach the canvas.
    e.workshopPanel->onHighlightRequest ({ vcfId }, {});
    // A request replaces the highlighted set instead of adding to it, so the first module is gone.
    EXPECT_EQ (e.canvas.highlightedModuleIds, std::vector<std::uint32_t>{ vcfId });

    // A workshop edit refreshes the canvas; the next tick refreshes once more.
    e.lastChangeSum = e.changeSum();
    e.workshopPanel->onPatchChanged (false);
    // The sum was made equal just before, so the zero comes from the handler. It makes the next
    // tick see a difference and refresh.
    EXPECT_EQ (e.lastChangeSum, 0u);

    e.workshopButton.onClick();
    EXPECT_FALSE (e.workshopPanel->isVisible());
    EXPECT_TRUE (e.canvas.highlightedModuleIds.empty());
    EXPECT_EQ (e.viewport.getBottom(), 820);
}

TEST (OrvekEditor, CallOutsCloseBeforeTheEditorAndProcessorGo)
{
    // Run under AddressSanitizer too: a panel outliving the processor reads freed memory here.
    EditorRig r;
    int ticks = 0;
    r.e().launchCallOut (std::make_unique<ProcessorWatchingPanel> (*r.rig.processor, ticks), { 400, 60, 66, 32 });
    r.e().launchCallOut (std::make_unique<ProcessorWatchingPanel> (*r.rig.processor, ticks), { 1100, 10, 118, 40 });
    // Launching a second call-out leaves the first open, so closing the editor has to deal with
    // both.
    EXPECT_EQ (r.e().numOpenCallOuts(), 2);
    ProcessorRig::pumpMessages (60);
    // Without this check the last one would also pass if the panels had never ticked at all.
    EXPECT_GT (ticks, 0);

    // The order is the point of the test: the editor must take its call-outs with it, because
    // their panels still refer to the processor that goes next.
    r.editor.reset();
    r.rig.processor.reset();
    const int ticksAtClose = ticks;
    // This waits twice as long as the 60 in which the panels did tick, so a surviving panel would
    // show in the count.
    ProcessorRig::pumpMessages (120);
    EXPECT_EQ (ticks, ticksAtClose);
}

TEST (OrvekEditor, DismissedCallOutsAreReleased)
{
    EditorRig r;
    int ticks = 0;
    auto& box =
        r.e().launchCallOut (std::make_unique<ProcessorWatchingPanel> (*r.rig.processor, ticks), { 10, 10, 20, 20 });
    box.exitModalState (0);
    // A dismissed box stops counting as open at once, although it is released only by the tick
    // that follows. The reference to it must not be used after that tick.
    EXPECT_EQ (r.e().numOpenCallOuts(), 0);
    r.e().timerCallback(); // the tick releases it
    // The count is taken after the release, so any later increase would come from a panel that is
    // still alive.
    const int ticksAfter = ticks;
    ProcessorRig::pumpMessages (40);
    EXPECT_EQ (ticks, ticksAfter);
}
