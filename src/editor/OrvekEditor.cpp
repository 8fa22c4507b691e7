/*
 * Builds the plug-in window and keeps it in step with the processor. The constructor wires the
 * controls to editor methods and viewport calls, places the children through resized and starts
 * the timer last. Clicks, keys and the workshop panel then change the processor or the view, while
 * the tick compares changeSum with the last value seen to decide whether the canvas and the guide
 * label are read afresh. The statistics label is shared between rack counts and status messages,
 * with statusUntilMs deciding which one it shows. Teardown has an order of its own: call-outs,
 * timer, host gestures, look and feel.
 */
#include "editor/OrvekEditor.h"

#include "core/OrvekProcessor.h"
#include "editor/ChromeImageCache.h"
#include "editor/EditorFonts.h"
#include "editor/EditorKeys.h"
#include "editor/EditorLayout.h"
#include "editor/EditorSeams.h"
#include "editor/ModulePanel.h"
#include "editor/PanelImageCache.h"
#include "editor/OpaqueFill.h"
#include "editor/WindowGrid.h"

namespace vemla::orvek
{
namespace
{
constexpr const char* guideFallbackText = "Auto Patch fills gaps. Inspire builds a new rack; Undo restores it.";

void setUpLabel (juce::Label& label, const juce::String& text, float height, bool bold, juce::uint32 colour)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (editorFont (height, bold));
    label.setColour (juce::Label::textColourId, juce::Colour (colour));
}

// Walks the whole component tree, because a JUCE text editor stores a colour with each stretch of
// text, and text already set keeps its old one when the look and feel changes. Passing false
// recolours that text without fixing a colour on the editor itself, so it still follows the look
// and feel.
void applyLookAndFeelTextColour (juce::Component& component)
{
    if (auto* text = dynamic_cast<juce::TextEditor*> (&component))
        text->applyColourToAllText (text->findColour (juce::TextEditor::textColourId), false);
    for (auto* child : component.getChildren())
        applyLookAndFeelTextColour (*child);
}
} // namespace

juce::String rackStatisticsText (const RackState& rack)
{
    return juce::String ((int) rack.placements.size()) + " MODULES  |  " + juce::String ((int) rack.cables.size()) +
           " CABLES  |  " + juce::String (rack.columns) + " HP x " + juce::String (rack.rows);
}

juce::String guideLabelText (const PatchGuide& guide)
{
    return guide.title.isEmpty() ? juce::String (guideFallbackText) : guide.title;
}

// The results are the item ids given to modeBox in the constructor, so the two must change
// together. A rack that was not inspired gives 2, whatever its selfPlaying flag says.
int inspireModeIdFor (const PatchGuide& guide)
{
    return guide.inspired && ! guide.selfPlaying ? 1 : 2;
}

// The viewport is built around the canvas, which works because the class declares canvas before
// viewport. Members are constructed in declaration order, not in the order of this list.
OrvekEditor::OrvekEditor (OrvekProcessor& orvekProcessor)
    : juce::AudioProcessorEditor (orvekProcessor), processor (orvekProcessor), canvas (orvekProcessor),
      viewport (canvas)
{
    setLookAndFeel (&lookAndFeel);
    // Promises JUCE that paint covers every pixel, so nothing behind the window is drawn first.
    // Both gradient colours in paint must stay fully opaque for this to hold.
    setOpaque (true);
    // The zoom and assistant keys reach the window once it has been clicked.
    setWantsKeyboardFocus (true);
    setResizable (true, true);
    setResizeLimits (editorMinWidth, editorMinHeight, editorMaxWidth, editorMaxHeight);
    setSize (editorDefaultWidth, editorDefaultHeight);

    addAndMakeVisible (browser);

    viewport.setScrollBarsShown (true, true, true, true);
    viewport.setScrollBarThickness (12);
    // The scroll bars read their own colours, so they get the viewport's too.
    for (auto* target : { (juce::Component*) &viewport, (juce::Component*) &viewport.getVerticalScrollBar(),
                          (juce::Component*) &viewport.getHorizontalScrollBar() })
    {
        target->setColour (juce::ScrollBar::thumbColourId, juce::Colour (0xff71563b));
        target->setColour (juce::ScrollBar::trackColourId, juce::Colour (0xff151719));
    }
    addAndMakeVisible (viewport);
    addAndMakeVisible (rackHeader);

    setUpLabel (rackTitleLabel, "RACK VIEW", 10.5f, true, 0xffcbbda5);
    setUpLabel (rackHintLabel, rackHintText, 10.0f, false, 0xffa99c88);
    rackHeader.addAndMakeVisible (rackTitleLabel);
    rackHeader.addAndMakeVisible (rackHintLabel);
    for (auto* button : { &zoomOutButton, &zoomResetButton, &zoomInButton, &fitWidthButton })
        rackHeader.addAndMakeVisible (*button);
    zoomOutButton.setTooltip ("Zoom out the rack (Ctrl/Cmd -)");
    zoomInButton.setTooltip ("Zoom in the rack (Ctrl/Cmd +)");
    zoomResetButton.setTooltip ("Reset rack view to 100% (Ctrl/Cmd 0)");
    fitWidthButton.setTooltip ("Fit the rack width while preserving readable 75% module geometry; wider racks scroll");
    // The centre is read at each click and not captured here, so the zoom works from whatever part
    // of the rack is in view at that moment.
    zoomOutButton.onClick = [this] { viewport.zoomBySteps (-1, viewport.viewCentre()); };
    zoomInButton.onClick = [this] { viewport.zoomBySteps (1, viewport.viewCentre()); };
    zoomResetButton.onClick = [this] { viewport.setZoomAround (1.0f, viewport.viewCentre()); };
    fitWidthButton.onClick = [this] { viewport.fitZoomToWidth(); };
    viewport.onZoomChanged = [this]
    {
        zoomResetButton.setButtonText (juce::String (juce::roundToInt (viewport.zoom * 100.0f)) + "%");
        // The small margins absorb float rounding at the ends of the range: a zoom of 0.750005
        // already counts as the minimum and 1.999995 as the maximum. At 0.8 the reset button reads
        // 80% and both zoom buttons are on.
        zoomOutButton.setEnabled (viewport.zoom > 0.75001f);
        zoomInButton.setEnabled (viewport.zoom < 1.99999f);
    };

    setUpLabel (titleLabel, "VEMLA MODULAR ORVEK", 19.0f, true, 0xfff0dfc2);
    addAndMakeVisible (titleLabel);

    // One copy of the rack serves the statistics, the mode box and the guide label, so all three
    // start from the same state.
    const auto rack = processor.getCurrentRack();
    setUpLabel (statsLabel, rackStatisticsText (rack), 10.5f, false, 0xffa99c88);
    statsLabel.setJustificationType (juce::Justification::centredRight);
    addAndMakeVisible (statsLabel);

    for (auto* button : { &narrowerButton, &widerButton, &removeRowButton, &addRowButton, &undoButton, &redoButton,
                          &cablesButton, &panicButton, &patchButton })
        addAndMakeVisible (*button);
    // Both start disabled; each timer tick then sets them from canUndo and canRedo.
    undoButton.setEnabled (false);
    redoButton.setEnabled (false);
    cablesButton.setTooltip ("Dim or restore patch cables without changing the patch");
    panicButton.setTooltip ("Release every held MIDI voice at the next audio block");
    panicButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff512b2b));
    panicButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xffffd8cd));
    patchButton.setTooltip ("Save or load a patch file, or restore the default patch");
    narrowerButton.onClick = [this] { resizeRack (-7, 0); };
    widerButton.onClick = [this] { resizeRack (7, 0); };
    removeRowButton.onClick = [this] { resizeRack (0, -1); };
    addRowButton.onClick = [this] { resizeRack (0, 1); };
    undoButton.onClick = [this] { undoRack(); };
    redoButton.onClick = [this] { redoRack(); };
    cablesButton.onClick = [this] { toggleCablesDimmed(); };
    // Only raises an atomic flag. The voices are not touched from the message thread.
    panicButton.onClick = [this] { processor.panicRequested.store (true); };
    patchButton.onClick = [this] { showPatchMenu(); };

    addAndMakeVisible (workflowBar);
    for (auto* button : { &autoPatchButton, &inspireButton, &guideButton, &workshopButton })
        workflowBar.addAndMakeVisible (*button);
    autoPatchButton.setTooltip ("Fill missing musical connections using the modules in this rack. Existing cables and "
                                "settings stay. Ctrl/Cmd+Shift+A. One Undo restores the routing.");
    inspireButton.setTooltip ("Create a new playable inspiration rack in the selected mode. Replaces the current rack; "
                              "one Undo brings it back. Ctrl/Cmd+Shift+I.");
    guideButton.setTooltip (
        "Read the starting signal path and three ways to explore this patch. Saved with your patch.");
    inspireButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff34594b));
    // JUCE keeps id 0 for "nothing selected", so the ids start at 1. They are the values that
    // inspireModeIdFor returns.
    modeBox.addItem ("MIDI KEYBOARD", 1);
    modeBox.addItem ("SELF-PLAYING", 2);
    modeBox.setSelectedId (inspireModeIdFor (rack.guide), juce::dontSendNotification);
    modeBox.setTooltip ("Inspire: play notes yourself, or let a scale-based eight-step sequence play immediately. "
                        "MIDI keys transpose self-playing patches.");
    workflowBar.addAndMakeVisible (modeBox);
    setUpLabel (guideLabel, guideLabelText (rack.guide), 10.5f, false, 0xffc8c3b3);
    // A minimum scale of 1 stops the label from squeezing a long guide title horizontally; what
    // does not fit is cut short instead.
    guideLabel.setMinimumHorizontalScale (1.0f);
    workflowBar.addAndMakeVisible (guideLabel);
    autoPatchButton.onClick = [this] { runAutoPatch(); };
    inspireButton.onClick = [this] { runInspirePatch(); };
    guideButton.onClick = [this] { showPatchGuide(); };

    workshopPanel = std::make_unique<PatchWorkshopPanel> (processor);
    // Its tabs and controls are drawn at the window's own pixels wherever the peer paints them.
    paintOnWindowGridAlways (*workshopPanel);
    // Added without being made visible: the workshop starts hidden and takes no room in the layout
    // until setWorkshopVisible shows it.
    addChildComponent (*workshopPanel);
    // The panel set its first texts before it was inside the editor, in the colour of JUCE's own
    // look and feel: they take this window's text colour, which every later text gets.
    applyLookAndFeelTextColour (*workshopPanel);
    workshopButton.setTooltip ("Inspire Lab, Patch Doctor, interactive lessons, scenes and performance macros");
    workshopButton.onClick = [this] { setWorkshopVisible (! workshopPanel->isVisible()); };
    workshopPanel->onHighlightRequest =
        [this] (const std::vector<std::uint32_t>& modules, const std::vector<std::uint32_t>& cables)
    { canvas.setHighlightedItems (modules, cables); };
    // Runs after the workshop has changed the patch. When the whole rack was replaced, the
    // remembered patch file no longer describes it and is forgotten, and the zoom is fitted again
    // because the new rack may have another width. The canvas is refreshed before that fit, so it
    // already shows the new rack.
    workshopPanel->onPatchChanged = [this] (bool replaced)
    {
        if (replaced)
            lastPatchFile = juce::File();
        canvas.refreshFromProcessor();
        if (replaced)
            viewport.fitZoomToWidth();
        // The next tick refreshes again and brings the guide label up to date.
        lastChangeSum = 0;
    };

    // The chrome changes only when it repaints itself: each part keeps its pixels in between.
    for (auto* part : chromeParts())
        keepChromeImage (*part);

    resized();
    // The labels above already describe the current rack, so the present sum is recorded as seen
    // and the first tick refreshes only if something has moved since. The timer starts after this,
    // when everything the tick uses exists.
    lastChangeSum = changeSum();
    startTimer (messageTimerIntervalMs);
}

// The one list behind both keepChromeImage and chromeImageBytes: a new button or label has to be
// added here to keep its pixels and to be counted. The pointers refer to members of the editor and
// to the viewport's own scroll bars, so they are valid only as long as the editor.
std::vector<juce::Component*> OrvekEditor::chromeParts()
{
    auto* horizontalBar = &viewport.getHorizontalScrollBar();
    auto* verticalBar = &viewport.getVerticalScrollBar();
    return { &rackTitleLabel,  &rackHintLabel,  &zoomOutButton, &zoomResetButton, &zoomInButton,
             &fitWidthButton,  &narrowerButton, &widerButton,   &removeRowButton, &addRowButton,
             &undoButton,      &redoButton,     &cablesButton,  &panicButton,     &patchButton,
             &autoPatchButton, &inspireButton,  &guideButton,   &workshopButton,  &modeBox,
             &guideLabel,      &titleLabel,     &statsLabel,    horizontalBar,    verticalBar };
}

size_t OrvekEditor::chromeImageBytes() const
{
    // The browser is not among chromeParts and reports its own total, so it is added first.
    size_t bytes = browser.chromeImageBytes();
    // chromeParts is not const because it hands out mutable pointers; here the parts are only
    // measured. The full name in the loop is needed since this method hides the free function of
    // the same name.
    for (auto* part : const_cast<OrvekEditor*> (this)->chromeParts())
        bytes += vemla::orvek::chromeImageBytes (*part);
    return bytes;
}

OrvekEditor::~OrvekEditor()
{
    // Call-out panels hold the processor: they go first, while it surely exists.
    callOuts.closeAll();
    // Without the timer no further tick ends pending gestures, so a last call is made here, with
    // the request flag raised before it.
    stopTimer();
    processor.endGesturesRequested = true;
    processor.endPendingGestures();
    // The look and feel is a member and is destroyed before the component base class, which would
    // otherwise be left pointing at it.
    setLookAndFeel (nullptr);
}

// Used only to test for a difference. With 4 host changes and revision 10 the sum is 14; one more
// of either gives 15, and the tick sees that something moved without comparing racks.
std::uint64_t OrvekEditor::changeSum() const
{
    return processor.hostControlChangeCount.load() + processor.rackStore.getRevision();
}

void OrvekEditor::paint (juce::Graphics& g)
{
    // Both points have x = 0 and both colours are opaque, as fillAllWithVerticalGradient requires.
    fillAllWithVerticalGradient (g, juce::ColourGradient (juce::Colour (0xff222527), 0.0f, 0.0f,
                                                          juce::Colour (0xff111315), 0.0f, (float) getHeight(), false));
    // A window narrower than wideHeaderMinWidth has the separating line at 85, lower than the 53
    // of a wider one. A width of exactly wideHeaderMinWidth counts as wide.
    const int lineY = getWidth() < wideHeaderMinWidth ? 85 : 53;
    g.setColour (juce::Colour (0xff6f5134));
    g.fillRect (0, lineY, getWidth(), 1);
}

void OrvekEditor::resized()
{
    // The first setSize runs before the children are set up; they are placed again at the end of
    // the constructor.
    const auto layout = layoutEditor (getWidth(), getHeight(), workshopPanel != nullptr && workshopPanel->isVisible());

    titleLabel.setBounds (layout.titleLabel);
    statsLabel.setBounds (layout.statsLabel);
    // The order must match that of layout.toolbar, since button i takes rectangle i. The loop runs
    // over this array, so the layout needs a rectangle for each of its entries.
    juce::TextButton* toolbar[] = { &narrowerButton, &widerButton,  &removeRowButton, &addRowButton, &undoButton,
                                    &redoButton,     &cablesButton, &panicButton,     &patchButton };
    for (size_t i = 0; i < std::size (toolbar); ++i)
        toolbar[i]->setBounds (layout.toolbar[i]);

    workflowBar.setBounds (layout.workflowBar);
    autoPatchButton.setBounds (layout.autoPatchButton);
    inspireButton.setBounds (layout.inspireButton);
    modeBox.setBounds (layout.modeBox);
    guideButton.setBounds (layout.guideButton);
    workshopButton.setBounds (layout.workshopButton);
    guideLabel.setBounds (layout.guideLabel);

    // A hidden panel keeps its old bounds; setWorkshopVisible calls resized after showing it,
    // which places it then.
    if (workshopPanel != nullptr && workshopPanel->isVisible())
        workshopPanel->setBounds (layout.workshopPanel);

    browser.setBounds (layout.browser);
    rackHeader.setBounds (layout.rackHeader);
    rackTitleLabel.setBounds (layout.rackTitleLabel);
    zoomOutButton.setBounds (layout.zoomOutButton);
    zoomResetButton.setBounds (layout.zoomResetButton);
    zoomInButton.setBounds (layout.zoomInButton);
    fitWidthButton.setBounds (layout.fitWidthButton);
    rackHintLabel.setBounds (layout.rackHintLabel);
    viewport.setBounds (layout.viewport);
}

// Returning false for an unrecognised key lets JUCE offer it to the parent. Every other command
// counts as handled, even when it turns out to do nothing, such as choosePatchFile while a dialog
// is open.
bool OrvekEditor::keyPressed (const juce::KeyPress& key)
{
    const auto centre = viewport.viewCentre();
    switch (editorKeyCommand (key, runsStandalone()))
    {
        case EditorKeyCommand::none: return false;
        case EditorKeyCommand::autoPatch: runAutoPatch(); break;
        case EditorKeyCommand::inspirePatch: runInspirePatch(); break;
        case EditorKeyCommand::zoomIn: viewport.zoomBySteps (1, centre); break;
        case EditorKeyCommand::zoomOut: viewport.zoomBySteps (-1, centre); break;
        case EditorKeyCommand::zoomReset: viewport.setZoomAround (1.0f, centre); break;
        case EditorKeyCommand::savePatch: choosePatchFile (true); break;
        case EditorKeyCommand::loadPatch: choosePatchFile (false); break;
    }
    return true;
}

void OrvekEditor::refreshGuideLabel (const RackState& rack)
{
    guideLabel.setText (guideLabelText (rack.guide), juce::dontSendNotification);
    guideLabel.setTooltip (rack.guide.route);
}

// The message stays until the first tick at or after the deadline: shown at clock 5000 with a hold
// of 3000, it gives way from 8000 on, up to about one timer interval later. A second message
// replaces both the text and the deadline of the first.
void OrvekEditor::showStatus (const juce::String& text, double holdMilliseconds)
{
    statsLabel.setText (text, juce::dontSendNotification);
    statusUntilMs = editorMillisecondClock() + holdMilliseconds;
}

// Visibility has to change before resized runs, because the layout reads it to decide whether the
// panel gets room. The toggle state is set without notification, as a notified change would fire
// onClick and switch the panel straight back. Hiding the panel also clears the canvas highlights
// that it asked for.
void OrvekEditor::setWorkshopVisible (bool visible)
{
    workshopPanel->setVisible (visible);
    workshopButton.setToggleState (visible, juce::dontSendNotification);
    if (! visible)
        canvas.setHighlightedItems ({}, {});
    resized();
}

// The processor's pending work comes first, so changes it makes to the rack are already in the sum
// compared below. The view area is then taken back through the canvas transform before panel
// images are released: under a scale of 2, x from 200 to 1000 becomes 100 to 500. Rounding
// outwards keeps the image of a panel that is only partly in view.
void OrvekEditor::timerCallback()
{
    processor.endPendingGestures();
    processor.drainRecordedSteps();
    processor.updateSamplePublications();
    // Runs a pending asynchronous update at once. JUCE expects this on the message thread, hence
    // the test, which also covers a direct call where no message manager exists.
    if (juce::MessageManager::existsAndIsCurrentThread())
        processor.handleUpdateNowIfNeeded();

    const auto sum = changeSum();
    if (sum != lastChangeSum)
    {
        // Stored before the refresh, so a change that arrives during it still differs at the next
        // tick.
        lastChangeSum = sum;
        canvas.refreshFromProcessor();
        refreshGuideLabel (processor.getCurrentRack());
    }

    // Panels out of view keep no image (and so draw nothing on the tick).
    canvas.releasePanelImagesOutside (viewport.getViewArea()
                                          .toFloat()
                                          .transformedBy (canvas.getTransform().inverted())
                                          .getSmallestIntegerContainer());
    {
        // The object has to live across the repaint calls, and the braces end its life right after
        // them, before the labels and buttons are updated.
        const PanelImageCache::TimerRepaint liveOnly;
        for (auto& panel : canvas.panels)
            panel->repaint();
    }

    const auto rack = processor.getCurrentRack();
    // A JUCE label ignores a text equal to its current one, so setting the statistics on each tick
    // causes no repaint while the rack is unchanged.
    if (editorMillisecondClock() >= statusUntilMs)
        statsLabel.setText (rackStatisticsText (rack), juce::dontSendNotification);

    callOuts.pruneClosed();
    undoButton.setEnabled (processor.canUndo());
    redoButton.setEnabled (processor.canRedo());
}

// Ownership of the content passes to the call-out. Launching through the list is what lets the
// destructor close the panel in time, so panels that hold the processor should be opened here.
juce::CallOutBox& OrvekEditor::launchCallOut (std::unique_ptr<juce::Component> content, juce::Rectangle<int> area)
{
    return callOuts.launch (std::move (content), area, *this);
}

int OrvekEditor::numOpenCallOuts() const
{
    return callOuts.numOpen();
}

} // namespace vemla::orvek
