/*
 * Turns numbers into the short strings the displays print, choosing decimals and unit by size.
 * Each function is independent and keeps no state.
 */
#include "panels/displays/DisplayTexts.h"

#include <cmath>

namespace vemla::orvek
{

// 2.5 gives 3 here, where juce::roundToInt gives 2.
int roundHalfAway (double x) noexcept
{
    return (int) std::round (x);
}

juce::String percentText100 (float fraction)
{
    return juce::String (juce::roundToInt (fraction * 100.0f));
}

juce::String voltageText (float volts, int channels)
{
    if (channels <= 0)
        return "-- V";
    // Small values are replaced by 0 before formatting, so -0.004 prints as "0.00 V" and not with
    // a minus sign.
    return fixedText (std::abs (volts) < 0.005f ? 0.0 : (double) volts, 2) + " V";
}

juce::String voltageText (const OutputReading& reading)
{
    return voltageText (reading.volts, reading.channels);
}

juce::String formatFrequencyShort (float hz)
{
    if (hz >= 1000.0f)
        return fixedText (hz * 0.001, 2) + "k";
    return fixedText (hz, 1);
}

juce::String formatTempo (float bpm)
{
    if (bpm <= 0.0f)
        return "--";
    if (bpm < 6000.0f)
        return fixedText (bpm, bpm < 10.0f ? 2 : 1) + " BPM";
    // 60 BPM is 1 Hz, so 90000 BPM becomes 1500 and prints as "1.5 kHz".
    const double f = bpm / 60.0;
    if (f >= 1000.0)
        return fixedText (f * 0.001, 1) + " kHz";
    return fixedText (f, 1) + " Hz";
}

juce::String signedIntegerText (int value)
{
    return (value > 0 ? "+" : "") + juce::String (value);
}

juce::String frequencyScaleLabel (double hz)
{
    if (hz >= 1000.0)
        return fixedText (hz / 1000.0, 2) + "k";
    return fixedText (hz, 1);
}

} // namespace vemla::orvek
