#pragma once
// The plug-in window. For now a shell that keeps the processor's message-thread duties while it
// is open: every 83 ms it ends pending host gestures, takes over the steps the engine recorded,
// hands decoded samples over and notices rack changes.

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>

namespace vemla::orvek
{

class OrvekProcessor;

class OrvekEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    explicit OrvekEditor (OrvekProcessor& processor);
    ~OrvekEditor() override;

    void paint (juce::Graphics& g) override;

private:
    void timerCallback() override;
    std::uint64_t changeSum() const;

    OrvekProcessor& orvekProcessor;
    std::uint64_t lastChangeSum = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvekEditor)
};

} // namespace vemla::orvek
