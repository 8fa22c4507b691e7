#include "editor/OrvekEditor.h"

#include "core/OrvekProcessor.h"

namespace vemla::orvek
{

OrvekEditor::OrvekEditor (OrvekProcessor& processor)
    : juce::AudioProcessorEditor (processor), orvekProcessor (processor)
{
    setOpaque (true);
    setResizable (true, true);
    setResizeLimits (920, 620, 8192, 4320);
    setSize (1320, 820);
    lastChangeSum = changeSum();
    startTimer (messageTimerIntervalMs);
}

OrvekEditor::~OrvekEditor()
{
    stopTimer();
    // A drag still open when the window closes ends with it.
    orvekProcessor.endGesturesRequested = true;
    orvekProcessor.endPendingGestures();
}

void OrvekEditor::paint (juce::Graphics& g)
{
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff222527), 0.0f, 0.0f, juce::Colour (0xff111315), 0.0f,
                                             (float) getHeight(), false));
    g.fillAll();
}

std::uint64_t OrvekEditor::changeSum() const
{
    return orvekProcessor.hostControlChangeCount.load() + orvekProcessor.rackStore.getRevision();
}

void OrvekEditor::timerCallback()
{
    orvekProcessor.endPendingGestures();
    orvekProcessor.drainRecordedSteps();
    orvekProcessor.updateSamplePublications();
    if (juce::MessageManager::existsAndIsCurrentThread())
        orvekProcessor.handleUpdateNowIfNeeded();

    const auto sum = changeSum();
    if (sum != lastChangeSum)
    {
        lastChangeSum = sum;
        repaint();
    }
}

} // namespace vemla::orvek
