// PATCH DOCTOR: Patch Doctor's findings with live readings, a finding's module highlighted on
// request, and Auto Patch as the one-click repair. LEARN: four lessons tied to the rack's cables
// of each kind, highlighted on the canvas, with a live line of their voltages.
#include "workshop/PatchWorkshopPanel.h"

#include "core/OrvekProcessor.h"
#include "editor/EditorFonts.h"

namespace vemla::orvek
{

void PatchWorkshopPanel::createDoctorControls()
{
    // Forced, so the findings are computed again even when the rack has not changed.
    checkButton.onClick = [this] { refresh (true); };
    addToTab (checkButton, patchDoctorTab, "Check patch");
    autoPatchButton.onClick = [this] { runAutoPatch(); };
    addToTab (autoPatchButton, patchDoctorTab, "Complete safe wiring");
}

void PatchWorkshopPanel::createLearnControls()
{
    lessonText.setMultiLine (true, true);
    lessonText.setReadOnly (true);
    lessonText.setFont (editorFont (14.0f));
    lessonText.setScrollbarsShown (true);
    addToTab (lessonText, learnTab, "Interactive patch lesson");
    // An index past either end is held in range by showLesson.
    previousButton.onClick = [this] { showLesson (currentLesson - 1); };
    addToTab (previousButton, learnTab, "Previous lesson");
    nextButton.onClick = [this] { showLesson (currentLesson + 1); };
    addToTab (nextButton, learnTab, "Next lesson");
    liveLabel.setFont (editorFont (12.0f));
    liveLabel.setMinimumHorizontalScale (1.0f);
    addToTab (liveLabel, learnTab, "Live lesson voltage");
}

void PatchWorkshopPanel::recomputeFindings()
{
    // Reads rackCopy, not the processor's rack, so the findings match what the panel last fetched.
    // Callers update the list afterwards, because its row count comes from findings.
    findings = runPatchDoctor (rackCopy, engineReader());
}

void PatchWorkshopPanel::runAutoPatch()
{
    const auto result = processor.applyAutoPatch();
    // Fetches the changed rack and recomputes the findings before the message appears. False tells
    // the listener that the patch was edited, not replaced.
    notifyPatchChanged (false);
    setStatus (result.message);
}

void PatchWorkshopPanel::paintFindingRow (int row, juce::Graphics& g, int width, int)
{
    const auto& finding = findings[(size_t) row];
    g.setColour (juce::Colour (finding.blocker ? workshopColours::blockerTitle : workshopColours::findingTitle));
    g.drawText (finding.title, 12, 6, width - 24, 21, juce::Justification::centredLeft, true);
    g.setFont (editorFont (12.0f));
    g.setColour (juce::Colour (workshopColours::findingDetail));
    // 43 is the baseline of the first line, below the title that ends at 6 + 21 = 27; wrapped
    // lines follow beneath it.
    g.drawMultiLineText (finding.detail, 12, 43, width - 24, juce::Justification::left, 0.0f);
}

void PatchWorkshopPanel::showLesson (int index)
{
    // With no lessons the upper limit below would be -1, under the lower one.
    if (lessons.empty())
        return;
    // With four lessons, an index of 4 becomes 3 and -1 becomes 0.
    currentLesson = juce::jlimit (0, (int) lessons.size() - 1, index);
    lessonText.setText (lessonDisplayText (lessons, currentLesson), juce::dontSendNotification);
    previousButton.setEnabled (currentLesson > 0);
    nextButton.setEnabled (currentLesson + 1 < (int) lessons.size());
    if (onHighlightRequest)
    {
        const auto& lesson = lessons[(size_t) currentLesson];
        onHighlightRequest (lesson.moduleIds, lesson.cableIds);
    }
}

void PatchWorkshopPanel::updateLiveLine()
{
    if (lessons.empty())
        return;
    // currentLesson is in range here: on this tab refresh() runs showLesson whenever it rebuilds
    // the lessons, and the timer refreshes first.
    liveLabel.setText (liveLessonLine (rackCopy, lessons[(size_t) currentLesson], engineReader()),
                       juce::dontSendNotification);
}

} // namespace vemla::orvek
