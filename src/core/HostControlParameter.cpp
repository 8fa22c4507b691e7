/*
 * Keeps one host parameter's value in a single 64-bit atomic word: the float's bits in the lower
 * half, a change generation in the upper. Setting filters and clamps the value, swaps in a new
 * word and only then raises the shared change count; reading takes the value out of the same word,
 * so neither side locks. Text and value convert as percent of the 0..1 range.
 */
#include "core/HostControlParameter.h"

#include <bit>

namespace vemla::orvek
{
namespace
{
// NaN and -0 become 0, so that texts never read "-0.00".
float clampHostValue (float value)
{
    // Written as a negated comparison because NaN fails every ordering: value <= 0.0f would be
    // false for NaN and let it through.
    if (! (value > 0.0f))
        return 0.0f;
    return value < 1.0f ? value : 1.0f;
}

juce::String twoDigits (int index)
{
    return juce::String (index + 1).paddedLeft ('0', 2);
}
} // namespace

HostControlParameter::HostControlParameter (int index, HostControlValue& value,
                                            std::atomic<std::uint64_t>& changeCountToRaise, float defaultValueIn)
    : juce::AudioProcessorParameterWithID (juce::ParameterID (idFor (index), 1), nameFor (index),
                                           juce::AudioProcessorParameterWithIDAttributes()
                                               .withLabel ("%")
                                               .withCategory (juce::AudioProcessorParameter::genericParameter)
                                               .withAutomatable (true)),
      hostValue (value), changeCount (changeCountToRaise), defaultValue (clampHostValue (defaultValueIn))
{
}

HostControlParameter::~HostControlParameter() = default;

juce::String HostControlParameter::idFor (int index)
{
    return "orvek.control." + twoDigits (index);
}

juce::String HostControlParameter::nameFor (int index)
{
    return "Rack Control " + twoDigits (index);
}

float HostControlParameter::getValue() const
{
    return HostControlValue::valueOf (hostValue.valueWord.load (std::memory_order_acquire));
}

void HostControlParameter::setValue (float newValue)
{
    if (! std::isfinite (newValue))
        return;

    const std::uint64_t valueBits = std::bit_cast<std::uint32_t> (clampHostValue (newValue));
    auto word = hostValue.valueWord.load (std::memory_order_relaxed);
    std::uint64_t next;
    // A failed swap reloads word, so the next try counts on from the newest generation. Setting
    // 0.5 twice still yields two different words.
    do
    {
        // The generation in the upper half wraps at 2^32; the shift drops the carry.
        next = (((word >> 32) + 1) << 32) | valueBits;
    } while (
        ! hostValue.valueWord.compare_exchange_weak (word, next, std::memory_order_acq_rel, std::memory_order_relaxed));
    // Raised after the word is stored, so a thread that acquires the new count also sees the value
    // behind it.
    changeCount.fetch_add (1, std::memory_order_acq_rel);
}

float HostControlParameter::getDefaultValue() const
{
    return defaultValue;
}

juce::String HostControlParameter::getText (float value, int maximumStringLength) const
{
    const auto text = juce::String ((double) clampHostValue (value) * 100.0, 2);
    return text.substring (0, juce::jmax (0, maximumStringLength));
}

float HostControlParameter::getValueForText (const juce::String& text) const
{
    // "50" gives 0.5; "250" is clamped to 1.
    return clampHostValue (text.getFloatValue() * 0.01f);
}

} // namespace vemla::orvek
