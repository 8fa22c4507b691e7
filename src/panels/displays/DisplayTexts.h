#pragma once
// Number texts that several live displays share.

#include "engine/ModuleSnapshots.h"

#include <juce_core/juce_core.h>

namespace vemla::orvek
{

// x with exactly d decimals.
inline juce::String fixedText (double x, int decimals) { return juce::String (x, decimals); }

// Rounded to the nearest integer with a half away from zero.
int roundHalfAway (double x) noexcept;

// The integer of 100 x (half to even): 0.355 -> "36".
juce::String percentText100 (float fraction);

// "1.23 V" for a reading with a channel, "-- V" without; magnitudes below 0.005 show as 0.
juce::String voltageText (const OutputReading& reading);
// The same for a bare voltage and channel count.
juce::String voltageText (float volts, int channels);

// 1500 -> "1.50k", 820 -> "820.0"; no unit.
juce::String formatFrequencyShort (float hz);

// "--" for 0 and below; "96.0 BPM", "7.50 BPM"; from 6000 BPM up as a frequency ("120.0 Hz",
// "1.2 kHz").
juce::String formatTempo (float bpm);

// "+" then the integer for values above 0: "+54", "0", "-66".
juce::String signedIntegerText (int value);

// d2(f / 1000) "k" from 1000 up, else d1(f): a scale label.
juce::String frequencyScaleLabel (double hz);

} // namespace vemla::orvek
