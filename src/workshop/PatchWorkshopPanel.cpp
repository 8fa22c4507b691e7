/*
 * Builds the workshop panel, keeps its view of the rack current and lays out one tab at a time.
 * The constructor makes the controls of all tabs once, hidden, and registers them by tab;
 * setActiveTab then shows one set and resized() positions it. A timer calls refresh(), which
 * copies the rack from the processor when a change counter has moved and rebuilds lessons and
 * other tab data from that copy. A single list serves three tabs; its row count, painting and
 * clicks branch on activeTab and must agree on what a row means.
 */
#include "workshop/PatchWorkshopPanel.h"

#include "core/OrvekProcessor.h"
#include "editor/EditorFonts.h"

namespace vemla::orvek
{

// Ids are the position plus 1, since JUCE reserves 0 for no selection. An empty text is skipped
// but keeps its number, so with three texts and the middle one empty the ids are 1 and 3.
void fillComboBox (juce::ComboBox& box, const std::vector<juce::String>& texts)
{
    for (size_t i = 0; i < texts.size(); ++i)
        if (texts[i].isNotEmpty())
            box.addItem (texts[i], (int) i + 1);
    box.setSelectedId (1, juce::dontSendNotification);
}

void configureSlider (juce::Slider& slider, double minimum, double maximum, double step)
{
    slider.setRange (minimum, maximum, step);
    slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 104, 24);
}

// The build order matters: the tab controls are created before refresh() fills them and
// setActiveTab shows them, and the timer starts last, so its first tick finds a finished panel.
PatchWorkshopPanel::PatchWorkshopPanel (OrvekProcessor& orvekProcessor) : processor (orvekProcessor)
{
    setName ("Patch Workshop");
    contentComponent.setName ("Workshop content");

    // False keeps ownership with this panel; the viewport must not delete a member.
    contentViewport.setViewedComponent (&contentComponent, false);
    contentViewport.setScrollBarsShown (true, false);
    contentViewport.setScrollBarThickness (workshopScrollBarThickness);
    addAndMakeVisible (contentViewport);

    titleLabel.setMinimumHorizontalScale (1.0f);
    titleLabel.setText ("PATCH WORKSHOP", juce::dontSendNotification);
    titleLabel.setFont (editorFont (14.0f, true));
    addAndMakeVisible (titleLabel);

    for (int i = 0; i < numWorkshopTabs; ++i)
    {
        auto& button = tabButtons[(size_t) i];
        button.setButtonText (workshopTabNames[i]);
        button.setName (workshopTabNames[i]);
        button.onClick = [this, i] { setActiveTab (i); };
        addAndMakeVisible (button);
    }

    statusLabel.setFont (editorFont (12.0f));
    statusLabel.setMinimumHorizontalScale (1.0f);
    statusLabel.setColour (juce::Label::textColourId, juce::Colour (workshopColours::statusText));
    addAndMakeVisible (statusLabel);

    workshopList.setName ("Workshop list");
    workshopList.setModel (this);
    workshopList.setRowHeight (48);
    workshopList.setColour (juce::ListBox::backgroundColourId, juce::Colour (workshopColours::listBackground));
    contentComponent.addChildComponent (workshopList);

    createInspireControls();
    createDoctorControls();
    createLearnControls();
    createScenesControls();
    createPerformControls();
    // layoutActiveTab picks hints by number, so their order here must match the numbers used
    // there.
    for (int i = 0; i < (int) std::size (workshopHintTexts); ++i)
        addHintLabel (workshopHintTabs[i], workshopHintTexts[i]);

    refresh (true);
    setActiveTab (inspireLabTab);
    // 83 ms is about 12 ticks a second.
    startTimer (83);
}

PatchWorkshopPanel::~PatchWorkshopPanel()
{
    stopTimer();
    // A slider drag still open (the mouse held while the editor closes) ends with the panel.
    processor.endGesturesRequested = true;
    processor.endPendingGestures();
}

// Stores a plain pointer and owns nothing, so the control must live as long as the panel uses it.
// It starts hidden; setActiveTab makes it visible.
void PatchWorkshopPanel::addToTab (juce::Component& control, int tab, const juce::String& name)
{
    control.setName (name);
    contentComponent.addChildComponent (control);
    tabControls[(size_t) tab].push_back (&control);
}

void PatchWorkshopPanel::addHintLabel (int tab, const juce::String& text)
{
    auto label = std::make_unique<juce::Label>();
    label->setText (text, juce::dontSendNotification);
    label->setFont (editorFont (12.0f));
    label->setMinimumHorizontalScale (1.0f);
    label->setColour (juce::Label::textColourId, juce::Colour (workshopColours::hintText));
    addToTab (*label, tab, text);
    // Moving the unique_ptr leaves the label at the same address, so the pointer kept by addToTab
    // stays valid.
    hintLabels.push_back (std::move (label));
}

void PatchWorkshopPanel::setActiveTab (int tab)
{
    activeTab = juce::jlimit (0, numWorkshopTabs - 1, tab);
    for (int i = 0; i < numWorkshopTabs; ++i)
    {
        tabButtons[(size_t) i].setToggleState (i == activeTab, juce::dontSendNotification);
        for (auto* control : tabControls[(size_t) i])
            control->setVisible (i == activeTab);
    }
    // Three tabs share the list, so it is not registered under one of them and its visibility is
    // set apart.
    workshopList.setVisible (activeTab == inspireLabTab || activeTab == patchDoctorTab || activeTab == performTab);
    workshopList.setRowHeight (activeTab == patchDoctorTab ? 78 : 38);
    selectedTargetRow = -1;
    workshopList.deselectAllRows();
    contentViewport.setViewPosition (0, 0);
    // Clears the old tab's highlight. This comes before the refresh, since on the learn tab
    // refresh() highlights the current lesson's modules and cables.
    if (onHighlightRequest)
        onHighlightRequest ({}, {});
    // Forced, because findings are computed only while the doctor tab is active and would be stale
    // or empty after a switch.
    refresh (true);
    if (activeTab == learnTab)
        showLesson (currentLesson);
    // resized() places just the active tab's controls, so a switch needs it even when the panel
    // keeps its size.
    resized();
}

void PatchWorkshopPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (workshopColours::panelFill));
    g.setColour (juce::Colour (workshopColours::panelOutline));
    g.drawRect (getLocalBounds(), 1);
}

void PatchWorkshopPanel::resized()
{
    const auto frame = layoutWorkshopFrame (getLocalBounds());
    titleLabel.setBounds (frame.title);
    for (int i = 0; i < numWorkshopTabs; ++i)
        tabButtons[(size_t) i].setBounds (frame.tabs[(size_t) i]);
    statusLabel.setBounds (frame.status);
    contentViewport.setBounds (frame.viewport);
    // The content's size depends on the tab as well as the viewport, and must be set before the
    // layout reads its bounds.
    const auto size = workshopContentSize (activeTab, frame.viewport.getWidth(), frame.viewport.getHeight());
    contentComponent.setSize (size.getWidth(), size.getHeight());
    layoutActiveTab (contentComponent.getLocalBounds());
}

void PatchWorkshopPanel::setStatus (const juce::String& text)
{
    statusLabel.setText (text, juce::dontSendNotification);
    // The tooltip holds the full text when the label is too narrow to show it.
    statusLabel.setTooltip (text);
}

// Refreshes before calling out, so the listener finds the panel in step with the rack.
void PatchWorkshopPanel::notifyPatchChanged (bool replaced)
{
    refresh (true);
    if (onPatchChanged)
        onPatchChanged (replaced);
}

void PatchWorkshopPanel::refresh (bool force)
{
    // A cheap test for change: a rise in either counter moves the sum, say from 5 + 7 = 12 to 6 +
    // 7 = 13, and an equal sum skips the copy unless forced.
    const auto sum = processor.hostControlChangeCount.load() + processor.rackStore.getRevision();
    if (! force && sum == lastChangeSum)
        return;
    lastChangeSum = sum;
    rackCopy = processor.getCurrentRack();
    // updateContent can change the selection and call selectedRowsChanged; the flag stops that
    // from being taken for the user's choice.
    refreshing = true;
    // Findings must be ready before updateContent asks for the row count.
    if (activeTab == patchDoctorTab)
        recomputeFindings();
    lessons = buildPatchLessons (rackCopy);
    refreshScenes();
    refreshPerform();
    refreshMorphCv();
    workshopList.updateContent();
    workshopList.repaint();
    refreshing = false;
    updateMacroButtons();
    // The lessons were rebuilt, so the shown one is clamped, set and highlighted again.
    if (activeTab == learnTab)
        showLesson (currentLesson);
}

void PatchWorkshopPanel::timerCallback()
{
    // While hidden, the counters are neither compared nor stored, so changes are picked up on the
    // first tick after the panel shows again.
    if (! isShowing())
        return;
    refresh (false);
    // Voltages move without a change to the rack, so live findings are recomputed on each tick,
    // not just when the counters move.
    if (activeTab == patchDoctorTab)
    {
        recomputeFindings();
        workshopList.updateContent();
        workshopList.repaint();
    }
    else if (activeTab == learnTab)
    {
        updateLiveLine();
    }
}

OutputReader PatchWorkshopPanel::engineReader() const
{
    // Captures the engine by reference, so the reader must not outlive it; recomputeFindings and
    // updateLiveLine pass it straight into one call.
    return [&engine = *processor.engine] (std::uint32_t moduleId, int outputPort)
    { return engine.readOutput (moduleId, outputPort); };
}

void PatchWorkshopPanel::layoutActiveTab (juce::Rectangle<int> content)
{
    switch (activeTab)
    {
        case inspireLabTab:
        {
            const auto l = layoutInspireTab (content);
            goalBox.setBounds (l.goal);
            modeBox.setBounds (l.mode);
            complexityBox.setBounds (l.complexity);
            seedEditor.setBounds (l.seed);
            newPatchButton.setBounds (l.newPatch);
            for (size_t i = 0; i < variationButtons.size(); ++i)
                variationButtons[i].setBounds (l.variations[i]);
            hintLabel (0).setBounds (l.lockHint);
            hintLabel (1).setBounds (l.replaceHint);
            workshopList.setBounds (l.list);
            break;
        }
        case patchDoctorTab:
        {
            const auto l = layoutDoctorTab (content);
            checkButton.setBounds (l.check);
            autoPatchButton.setBounds (l.autoPatch);
            hintLabel (2).setBounds (l.hint);
            workshopList.setBounds (l.list);
            break;
        }
        case learnTab:
        {
            const auto l = layoutLearnTab (content);
            previousButton.setBounds (l.previous);
            nextButton.setBounds (l.next);
            liveLabel.setBounds (l.live);
            lessonText.setBounds (l.lessonText);
            break;
        }
        case scenesTab:
        {
            const auto l = layoutScenesTab (content);
            for (size_t i = 0; i < (size_t) numWorkshopScenes; ++i)
            {
                sceneNameEditors[i].setBounds (l.names[i]);
                storeButtons[i].setBounds (l.store[i]);
                recallButtons[i].setBounds (l.recall[i]);
                clearButtons[i].setBounds (l.clear[i]);
            }
            sceneABox.setBounds (l.sceneA);
            sceneBBox.setBounds (l.sceneB);
            morphToggle.setBounds (l.morphToggle);
            morphSlider.setBounds (l.morphSlider);
            cvSourceBox.setBounds (l.cvSource);
            depthSlider.setBounds (l.depth);
            hintLabel (3).setBounds (l.morphHint);
            hintLabel (4).setBounds (l.undoHint);
            capturedControlsText.setBounds (l.captured);
            // Can hide a control that setActiveTab has just shown with the rest of its tab, so the
            // layout must run after that loop.
            capturedControlsText.setVisible (l.capturedVisible);
            break;
        }
        default:
        {
            const auto l = layoutPerformTab (content);
            for (size_t i = 0; i < (size_t) numWorkshopMacros; ++i)
            {
                macroNameEditors[i].setBounds (l.names[i]);
                macroSliders[i].setBounds (l.sliders[i]);
            }
            macroSelectBox.setBounds (l.macroSelect);
            mappingModuleBox.setBounds (l.mappingModule);
            mappingParameterBox.setBounds (l.mappingParameter);
            addTargetButton.setBounds (l.addTarget);
            updateTargetButton.setBounds (l.updateTarget);
            minSlider.setBounds (l.minimum);
            maxSlider.setBounds (l.maximum);
            curveSlider.setBounds (l.curve);
            removeTargetButton.setBounds (l.removeTarget);
            hintLabel (5).setBounds (l.hint);
            workshopList.setBounds (l.list);
            break;
        }
    }
}

// ---- The list, shared by INSPIRE LAB, PATCH DOCTOR and PERFORM.

int PatchWorkshopPanel::getNumRows()
{
    // Each count must match the container that painting and clicks index for that tab; the other
    // tabs have no rows.
    switch (activeTab)
    {
        case inspireLabTab: return (int) rackCopy.placements.size();
        case patchDoctorTab: return (int) findings.size();
        case performTab: return (int) chosenMacroTargets().size();
        default: return 0;
    }
}

void PatchWorkshopPanel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    // JUCE may ask for rows past the end of the list, and paintLockRow and paintFindingRow index
    // without a check of their own.
    if (row < 0 || row >= getNumRows())
        return;
    g.fillAll (juce::Colour (selected ? workshopColours::selectedRow : workshopColours::listBackground));
    g.setFont (editorFont (13.0f));
    g.setColour (juce::Colour (workshopColours::rowText));
    if (activeTab == inspireLabTab)
        paintLockRow (row, g, width, height);
    else if (activeTab == patchDoctorTab)
        paintFindingRow (row, g, width, height);
    else
        paintTargetRow (row, g, width, height);
}

void PatchWorkshopPanel::listRowClicked (int row)
{
    if (row < 0 || row >= getNumRows())
        return;
    if (activeTab == inspireLabTab)
        toggleLock (row);
    else if (activeTab == patchDoctorTab)
    {
        if (onHighlightRequest)
        {
            // Module 0 stands for the whole rack, so an empty list is sent and no module is
            // highlighted.
            const auto moduleId = findings[(size_t) row].moduleId;
            onHighlightRequest (moduleId == 0 ? std::vector<std::uint32_t>() : std::vector<std::uint32_t> { moduleId },
                                {});
        }
    }
    else if (activeTab == performTab)
        selectMacroTarget (row);
}

void PatchWorkshopPanel::selectedRowsChanged (int lastRowSelected)
{
    // Covers selection by keyboard as well as by mouse. The row is -1 when the selection is
    // cleared, and is passed on as it is.
    if (activeTab == performTab && ! refreshing)
        selectMacroTarget (lastRowSelected);
}

} // namespace vemla::orvek
