#pragma once
// One of the 64 "Rack Control" host parameters. Its value lives in a HostControlValue, so that any
// host thread can set it with one compare-and-swap and the audio thread can read it without a lock.

#include "engine/HostControlValue.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>

namespace vemla::orvek
{

class HostControlParameter : public juce::AudioProcessorParameterWithID
{
public:
    // index 0..63 becomes "orvek.control.01".."orvek.control.64", "Rack Control 01"..
    HostControlParameter (int index, HostControlValue& value, std::atomic<std::uint64_t>& changeCount,
                          float defaultValue);
    ~HostControlParameter() override;

    float getValue() const override;
    // Ignores NaN and infinities; otherwise clamps to 0..1, stores the value with a new change
    // generation and counts the change.
    void setValue (float newValue) override;
    float getDefaultValue() const override;
    // Percent with two decimals: 0.5 gives "50.00".
    juce::String getText (float value, int maximumStringLength) const override;
    float getValueForText (const juce::String& text) const override;

    static juce::String idFor (int index);
    static juce::String nameFor (int index);

private:
    HostControlValue& hostValue;
    std::atomic<std::uint64_t>& changeCount;
    const float defaultValue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HostControlParameter)
};

} // namespace vemla::orvek
