// Every entry of the render table at a known point of its cycle: SLOPE 0.5, SHAPE 0.5 (the
// straight rows), no fold or smoothing, 48 Hz at 48 kHz (0.001 cycles per sample), so after
// 125 samples the main phase is 0.125 (the band-limited AUDIO shapers answer one sample late,
// at 0.124). SHIFT 0.75 (shift' 0.5) puts OUT 2 and OUT 3 of the AMP modes at 0.45 and 0.55 of
// the way; the FREQ modes use SHIFT 0.69, ratio set 14.

#include "hosted/tidal/TidalRenderFamily.h"
#include "hosted/tidal/TidalBench.h"

#include <gtest/gtest.h>

#include <string>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
struct EntryCase
{
    int index;
    const char* name;
    TidalRenderVariant variant;
    int samples;
    TidalFrame volts;
};

constexpr float ampShift = 0.75f, freqShift = 0.69f;

const EntryCase entryCases[] = {
    { 0, "AdGatesControl", renderAdGates, 125, { 1.0f, 2.0f, 0.0f, 0.0f } },
    { 1, "AdGatesAudio", renderAdGates, 125, { 1.0f, 2.0f, 0.0f, 0.0f } },
    { 2, "AdAmpControl", renderAdAmpControl, 125, { 0.0f, 0.9f, 1.1f, 0.0f } },
    { 3, "AdAmpAudio", renderAdAmpAudio, 125, { 0.0f, 1.395f, 1.595f, 0.0f } },
    { 4, "AdSlopePhaseControl", renderAdSlopePhase, 125, { 2.0f, 1.7143f, 1.5f, 1.3333f } },
    { 5, "AdSlopePhaseAudio", renderAdSlopePhase, 125, { 2.0f, 1.7143f, 1.5f, 1.3333f } },
    { 6, "AdFreqControl", renderAdFreqControl, 125, { 2.0f, 2.5f, 3.0f, 4.0f } },
    { 7, "AdFreqAudio", renderAdFreqAudio, 125, { 2.0f, 2.53125f, 3.0f, 4.0f } },
    { 8, "LoopGatesControl", renderLoopGatesControl, 125, { -1.25f, -2.5f, 0.0f, 0.0f } },
    { 9, "LoopGatesAudio", renderLoopGatesAudio, 125, { -1.26f, -2.52f, 0.0f, 0.0f } },
    { 10, "LoopAmpControl", renderLoopAmpControl, 125, { 0.0f, -1.125f, -1.375f, 0.0f } },
    { 11, "LoopAmpAudio", renderLoopAmpAudio, 125, { 0.0f, -1.7577f, -2.0097f, 0.0f } },
    { 12, "LoopSlopePhaseControl", renderLoopSlopePhaseControl, 125, { -2.5f, -5.0f, -2.4805f, 0.0195f } },
    { 13, "LoopSlopePhaseAudio", renderLoopSlopePhaseAudio, 125, { -2.52f, -4.1467f, -0.8133f, 2.52f } },
    // The first master cycle runs every output at ratio 1; the set's ratios start with the second.
    { 14, "LoopFreqControl", renderLoopFreqControl, 1125, { -2.5f, -1.875f, -1.25f, 0.0f } },
    { 15, "LoopFreqAudio", renderLoopFreqAudio, 125, { -2.52f, -1.8612f, -1.28f, -0.04f } },
    { 16, "ArGatesControl", renderArGates, 125, { 1.0f, 2.0f, 0.0f, 0.0f } },
    { 17, "ArGatesAudio", renderArGates, 125, { 1.0f, 2.0f, 0.0f, 0.0f } },
    { 18, "ArAmpControl", renderArAmpControl, 125, { 0.0f, 0.9f, 1.1f, 0.0f } },
    { 19, "ArAmpAudio", renderArAmpAudio, 125, { 0.0f, 1.395f, 1.595f, 0.0f } },
    { 20, "ArSlopePhaseControl", renderArSlopePhase, 125, { 2.0f, 1.7143f, 1.5f, 1.3333f } },
    { 21, "ArSlopePhaseAudio", renderArSlopePhase, 125, { 2.0f, 1.7143f, 1.5f, 1.3333f } },
    { 22, "ArFreqControl", renderArFreqControl, 125, { 2.0f, 2.5f, 3.0f, 4.0f } },
    { 23, "ArFreqAudio", renderArFreqAudio, 125, { 2.0f, 2.53125f, 3.0f, 4.0f } },
};

class TidalRenderEntry : public ::testing::TestWithParam<EntryCase>
{
};
} // namespace

TEST_P (TidalRenderEntry, GivesItsValuesAtAKnownPhase)
{
    const auto& c = GetParam();
    EXPECT_EQ (tidalRenderTable[(size_t) c.index], c.variant);

    TidalBench bench;
    auto& in = bench.inputs;
    in.mode = c.index / 8;
    in.outputMode = c.index / 2 % 4;
    in.range = c.index % 2;
    in.rate = 48.0f;
    in.level = 1.0f;
    in.shift = in.outputMode == 3 ? freqShift : ampShift;
    // AR needs its gate held; the other modes run from their start.
    in.triggerPatched = in.mode == 2;
    in.trigger = in.mode == 2 ? 1.0f : 0.0f;

    const auto out = bench.run (c.samples);
    for (size_t k = 0; k < 4; ++k)
        EXPECT_NEAR (out.back()[k], c.volts[k], 0.02f) << "output " << k;
}

INSTANTIATE_TEST_SUITE_P (AllEntries, TidalRenderEntry, ::testing::ValuesIn (entryCases),
                          [] (const auto& info) { return std::string (info.param.name); });
