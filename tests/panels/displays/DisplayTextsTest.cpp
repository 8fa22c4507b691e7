// Number texts shared by the live displays.

#include "panels/displays/DisplayTexts.h"

#include <gtest/gtest.h>

using namespace vemla::orvek;

TEST (DisplayTexts, FrequenciesTemposAndVoltages)
{
    // The switch to k is at 1000: 999.94 still gets one decimal, while 1000 is divided and gets
    // two.
    const std::pair<float, const char*> frequencies[] = { { 1500.0f, "1.50k" }, { 820.0f, "820.0" },
                                                          { 999.94f, "999.9" }, { 1000.0f, "1.00k" } };
    for (const auto& [hz, text] : frequencies)
        EXPECT_EQ (formatFrequencyShort (hz), text) << hz;

    // Zero and negative tempos have no reading. High tempos turn into a frequency, BPM / 60: 7200
    // gives 120.0 Hz, and 90000 gives 1500 Hz, shown as 1.5 kHz.
    const std::pair<float, const char*> tempos[] = { { 0.0f, "--" },          { -3.0f, "--" },
                                                     { 7.5f, "7.50 BPM" },    { 120.0f, "120.0 BPM" },
                                                     { 5999.0f, "5999.0 BPM" }, { 7200.0f, "120.0 Hz" },
                                                     { 59000.0f, "983.3 Hz" }, { 90000.0f, "1.5 kHz" } };
    for (const auto& [bpm, text] : tempos)
        EXPECT_EQ (formatTempo (bpm), text) << bpm;

    // Values that round to zero lose their minus sign: -0.004 reads 0.00 V, but -0.006 reads -0.01
    // V. With 0 channels the voltage is ignored, even 5 V.
    const std::tuple<float, int, const char*> volts[] = { { 0.004f, 1, "0.00 V" }, { -0.004f, 1, "0.00 V" },
                                                          { -0.006f, 2, "-0.01 V" }, { 3.456f, 1, "3.46 V" },
                                                          { 5.0f, 0, "-- V" } };
    for (const auto& [v, channels, text] : volts)
        EXPECT_EQ (voltageText (v, channels), text) << v;

    // Only positive numbers gain a sign; zero stays bare.
    EXPECT_EQ (signedIntegerText (54), "+54");
    EXPECT_EQ (signedIntegerText (0), "0");
    EXPECT_EQ (signedIntegerText (-66), "-66");
}
