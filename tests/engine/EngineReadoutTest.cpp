// Editor read-outs: output readings, meters and readouts, the display words' bit layouts, every
// family record through publication and its reader, torn reads and the readers' defaults.

#include "engine/RackEngine.h"
#include "modules/CoreVoices.h"
#include "modules/ModuleFrame.h"
#include "support/Rig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
// Stands in for a bad output or parameter value. NaN fails every ordered comparison, so a plain
// min or max clamp may let it through; the cases below expect it to come back as a field's lower
// limit or as 0.
const float notANumber = std::numeric_limits<float>::quiet_NaN();

// out 0: a count of samples on three channels, then 25 V; out 1: -7.5 V; out 2: NaN; out 3: 1.25 V.
void fixedOutputs (ModuleContext& m)
{
    // The channel's level serves as a sample counter because it stays in the slot between calls
    // and blocks. Sample 6 gives 6 V; from sample 10 on the output jumps to 25 V, above what a
    // reading may show.
    const float count = m.slot.channels[0].level += 1.0f;
    m.outputs[0].channels = 3;
    m.outputs[0].voltages[0] = count < 10.0f ? count : 25.0f;
    m.outputs[1].voltages[0] = -7.5f;
    m.outputs[2].voltages[0] = notANumber;
    m.outputs[3].voltages[0] = 1.25f;
}
} // namespace

// Two blocks of six samples are enough: the first ends on count 6 and reads 6 V, the second ends
// on count 12, where the output is already 25 V.
TEST (EngineReadoutOutputs, ReadingsShowTheBlocksLastSample)
{
    Rig rig;
    rig.engine().overrideProcessing (ModuleType::vco, fixedOutputs);
    const auto vco = rig.add (ModuleType::vco);
    rig.setBlockSize (6);

    // The module exists after this call, yet its reading must keep 0 channels, which is how a
    // reader tells that nothing has been published.
    rig.apply(); // a block of no samples publishes nothing
    EXPECT_EQ (rig.engine().readOutput (vco, 0).channels, 0);

    rig.renderSamples (6);
    const auto& engine = rig.engine();
    EXPECT_EQ (engine.readOutput (vco, 0).volts, 6.0f);
    EXPECT_EQ (engine.readOutput (vco, 0).channels, 3);

    rig.renderSamples (6);
    struct Case
    {
        std::uint32_t module;
        int port;
        float volts;
        int channels;
    };
    // The first row shows the upper limit: 25 V reads as 20 V. NaN reads as 0 V but keeps its
    // channel count of 1, while a bad port, module 0 and an unknown module give 0 V with 0
    // channels.
    const Case cases[] = {
        {vco, 0, 20.0f, 3}, {vco, 1, -7.5f, 1}, {vco, 2, 0.0f, 1}, {vco, 3, 1.25f, 1},
        {vco, 4, 0.0f, 0}, // a port the type lacks
        {vco, 38, 0.0f, 0}, {vco, -1, 0.0f, 0}, {0, 0, 0.0f, 0},   {77, 0, 0.0f, 0},
    };
    for (const auto& c : cases)
    {
        const auto reading = engine.readOutput (c.module, c.port);
        EXPECT_EQ (reading.volts, c.volts) << c.module << " port " << c.port;
        EXPECT_EQ (reading.channels, c.channels) << c.module << " port " << c.port;
    }
    // The meter is a tenth of the voltage and stops at 1: 1.25 V gives 0.125, and 25 V gives 1.0
    // rather than 2.5.
    EXPECT_FLOAT_EQ (engine.readPortMeter (vco, 0), 1.0f);
    EXPECT_FLOAT_EQ (engine.readPortMeter (vco, 3), 0.125f);
    EXPECT_EQ (engine.readPortMeter (vco, 38), 0.0f);

    // The removal is followed by apply before anything is read; after that the old id must give
    // the same empty results as an id that was never used, with no samples rendered in between.
    rig.remove (vco);
    rig.apply();
    EXPECT_EQ (engine.readOutput (vco, 1).channels, 0);
    EXPECT_EQ (engine.readPortMeter (vco, 0), 0.0f);
}

TEST (EngineReadoutOutputs, ReadoutsAndSequencerReadersAndTheirDefaults)
{
    Rig rig;
    const auto vco = rig.add (ModuleType::vco);
    const auto sequencer = rig.add (ModuleType::matrixSequencer);
    rig.renderSamples (4);
    const auto& engine = rig.engine();

    // 261.6256 Hz is middle C, the pitch of a VCO with nothing patched and its settings untouched.
    EXPECT_NEAR (engine.readModuleReadout (vco), 261.6256f, 0.01f);
    EXPECT_EQ (engine.readModuleReadout (99), 0.0f);
    // Step and pattern readers use -1 for "none", because 0 is a valid index. Track 16 is just
    // past the last track of a present sequencer, and module 99 does not exist; both give the same
    // answer.
    EXPECT_EQ (engine.readSequencerTrackStep (sequencer, 16), -1);
    EXPECT_EQ (engine.readSequencerTrackStep (99, 0), -1);
    EXPECT_EQ (engine.readSequencerPlayingPattern (99), -1);
    EXPECT_GE (engine.readSequencerPlayingPattern (sequencer), -1);
    EXPECT_FALSE (engine.readResetPending (0));
    EXPECT_FALSE (engine.readResetPending (vco));

    // The flag is set straight in the slot, and one sample is rendered before it is read, since
    // the reader is expected to see it once a block has run.
    rig.slot (vco).resetPending = 1;
    rig.renderSamples (1);
    EXPECT_TRUE (engine.readResetPending (vco));
}

//==============================================================================
TEST (EngineReadoutWords, FilterDisplayWordLayout)
{
    struct Case
    {
        float cutoff, resonance, drive, rate;
        int channels;
        float expectedCutoff, expectedResonance, expectedDrive, expectedRate;
        int expectedChannels;
    };
    // The rows cover both ends of each field: cutoff 10 to 161280 Hz, resonance 0.5263158 to 50,
    // drive 1 to 9, rate 8000 to 384000 Hz, channels 1 to 16. Values outside are pulled to the
    // nearer end, and a NaN cutoff becomes 10 Hz.
    const Case cases[] = {
        {5.0f, 0.5f, 1.0f, 44100.0f, 1, 10.0f, 0.5263158f, 1.0f, 44100.0f, 1},
        {200000.0f, 50.0f, 9.0f, 48000.0f, 16, 161280.0f, 50.0f, 9.0f, 48000.0f, 16},
        {1000.0f, 2.0f, 5.0f, 1000.0f, 0, 1000.0f, 2.0f, 5.0f, 8000.0f, 1},
        {notANumber, 100.0f, 20.0f, 500000.0f, 20, 10.0f, 50.0f, 9.0f, 384000.0f, 16},
    };
    for (const auto& c : cases)
    {
        const auto word = encodeFilterDisplayWord (c.cutoff, c.resonance, c.drive, c.rate, c.channels, true);
        // The top bit marks a word as valid, so a valid word can never be 0 even when all its
        // other fields hold their lowest code.
        EXPECT_EQ (word >> 63, 1u);
        const auto display = decodeFilterDisplayWord (word);
        // The tolerance is relative because the codes are spaced by ratio. Cutoff spans a factor
        // of 16128 over 65535 steps, about 0.015 % each, so rounding is off by at most about
        // 0.0074 %, inside the 0.01 % allowed.
        EXPECT_NEAR (display.cutoffHz, c.expectedCutoff, c.expectedCutoff * 1e-4) << c.cutoff;
        EXPECT_NEAR (display.resonanceFactor, c.expectedResonance, c.expectedResonance * 2e-4) << c.resonance;
        // Drive is spaced evenly: 8 / 255 is about 0.031 per step, so rounding is off by at most
        // about 0.016, under the fixed 0.02.
        EXPECT_NEAR (display.driveFactor, c.expectedDrive, 0.02f) << c.drive;
        // Rates are stored in half hertz, so whole-number rates return exactly and can be compared
        // for equality.
        EXPECT_EQ (display.sampleRate, c.expectedRate);
        EXPECT_EQ (display.channels, c.expectedChannels);
        EXPECT_TRUE (display.valid);
    }

    // Exact codes of a few fields.
    const auto word = encodeFilterDisplayWord (10.0f, 0.5263157894736842f, 3.0f, 8000.0f, 5, true);
    EXPECT_EQ (word & 0xFFFF, 0u);
    EXPECT_EQ ((word >> 16) & 0x3FFF, 0u);
    EXPECT_EQ ((word >> 30) & 0xFF, 64u); // round (0.25 x 255) = 63.75 -> 64
    // 8000 Hz in half-hertz units is 16000. The largest rate, 384000 Hz, needs 768000, which still
    // fits the 20 bits.
    EXPECT_EQ ((word >> 38) & 0xFFFFF, 16000u);
    EXPECT_EQ ((word >> 58) & 0x1F, 5u);

    // An invalid display clears the whole word, not just the top bit, so it looks the same as a
    // slot that has published nothing.
    EXPECT_EQ (encodeFilterDisplayWord (1000.0f, 1.0f, 1.0f, 48000.0f, 1, false), 0u);
    EXPECT_FALSE (decodeFilterDisplayWord (0).valid);
    EXPECT_EQ (decodeFilterDisplayWord (0).cutoffHz, 0.0f);
}

TEST (EngineReadoutWords, EnvelopeDisplayWordLayout)
{
    struct Case
    {
        float a, b;
        int channels, stage;
        float expectedA, expectedB;
    };
    // outputA is held to 0 to 10 V and outputB to -20 to 20 V; NaN and infinity in outputA become
    // 0. outputB is a signed code times 0.0006103702 V: -0.25 V is -409.6 steps, rounds to -410
    // and returns as about -0.25025 V.
    const Case cases[] = {
        {5.5f, -20.0f, 3, 2, 5.5f, -32767.0f * 0.0006103702f},
        {12.0f, 20.0f, 16, 4, 10.0f, 32767.0f * 0.0006103702f},
        {-1.0f, 30.0f, 1, 0, 0.0f, 32767.0f * 0.0006103702f},
        {notANumber, notANumber, 1, 1, 0.0f, 0.0f},
        {std::numeric_limits<float>::infinity(), -0.25f, 2, 3, 0.0f, -410.0f * 0.0006103702f},
    };
    for (const auto& c : cases)
    {
        const auto word = encodeEnvelopeDisplayWord (c.a, c.b, c.channels, c.stage);
        const auto display = decodeEnvelopeDisplayWord (word);
        // outputA must come back bit for bit, while outputB only has to match its rounded code.
        EXPECT_EQ (display.outputA, c.expectedA) << c.a;
        EXPECT_FLOAT_EQ (display.outputB, c.expectedB) << c.b;
        EXPECT_EQ (display.channels, c.channels);
        EXPECT_EQ (display.stage, c.stage);
    }
    EXPECT_NEAR (decodeEnvelopeDisplayWord (encodeEnvelopeDisplayWord (0, -20.0f, 1, 0)).outputB, -19.9999f, 1e-4f);
}

TEST (EngineReadoutWords, TerrainDisplayWordLayout)
{
    struct Case
    {
        float a, b, c, d, e;
        float expected[5];
    };
    // a, b, d and e run from 0 to 1 and c from -1 to 1. The last row pushes values past both ends
    // and passes a NaN for d, which must come back as 0.
    const Case cases[] = {
        {0.0f, 0.0f, -1.0f, 0.0f, 0.0f, {0.0f, 0.0f, -1.0f, 0.0f, 0.0f}},
        {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f}},
        {0.5f, 0.25f, 0.0f, 0.75f, 0.1f, {0.5f, 0.25f, 0.0f, 0.75f, 0.1f}},
        {2.0f, -1.0f, 5.0f, notANumber, -3.0f, {1.0f, 0.0f, 1.0f, 0.0f, 0.0f}},
    };
    for (const auto& c : cases)
    {
        const auto display = decodeTerrainDisplayWord (encodeTerrainDisplayWord (c.a, c.b, c.c, c.d, c.e));
        EXPECT_TRUE (display.valid);
        // Half a step is the largest rounding error, and 0.51 leaves a little room for float
        // arithmetic. c covers twice the range with the same 4095 steps, so its half step is 1 /
        // 4095.
        EXPECT_NEAR (display.a, c.expected[0], 0.51f / 4095.0f);
        EXPECT_NEAR (display.b, c.expected[1], 0.51f / 65535.0f);
        EXPECT_NEAR (display.c, c.expected[2], 1.0f / 4095.0f);
        EXPECT_NEAR (display.d, c.expected[3], 0.51f / 2047.0f);
        EXPECT_NEAR (display.e, c.expected[4], 0.51f / 2047.0f);
    }
    // c is passed as -1 because that is its code 0; passing 0 would set bits in the middle of the
    // word. What remains is the field under test, a in the lowest 12 bits here and e in the 11
    // bits from bit 51 next.
    EXPECT_EQ (encodeTerrainDisplayWord (1, 0, -1, 0, 0), (std::uint64_t{1} << 63) | 0xFFFu);
    EXPECT_EQ (encodeTerrainDisplayWord (0, 0, -1, 0, 1), (std::uint64_t{1} << 63) | (std::uint64_t{0x7FF} << 51));
}

//==============================================================================
TEST (EngineReadoutDisplays, TheVcfAndAdsrPublishTheirWords)
{
    Rig rig;
    const auto vcf = rig.add (ModuleType::vcf);
    const auto adsr = rig.add (ModuleType::adsr);
    const auto noise = rig.add (ModuleType::noise);
    // The noise drives the envelope, so that after 64 samples it has an output above 0 V and a
    // stage other than 0. Without it the checks below could be met by an idle envelope.
    rig.connect (noise, 0, adsr, 0);
    rig.renderSamples (64);
    const auto& engine = rig.engine();

    const auto& record = rig.slot (vcf).state<VcfDisplayRecord>();
    const auto filter = engine.readFilterDisplay (vcf);
    EXPECT_TRUE (filter.valid);
    // The word is compared with the record the filter itself keeps in its slot, using the same
    // relative tolerance as the cutoff code needs.
    EXPECT_NEAR (filter.cutoffHz, record.cutoffHz, record.cutoffHz * 1e-4);
    EXPECT_EQ (filter.sampleRate, 48000.0f);
    EXPECT_EQ (filter.channels, 1);
    // Asking for a display the module's type does not have gives an empty result, just as an
    // envelope index past the last one does below.
    EXPECT_FALSE (engine.readFilterDisplay (adsr).valid);

    const auto envelope = engine.readEnvelopeDisplay (adsr, 0);
    EXPECT_EQ (envelope.outputA, rig.engine().currentOutput (rig.slotOf (adsr), 0).voltages[0]);
    EXPECT_GT (envelope.outputA, 0.0f);
    EXPECT_EQ (envelope.stage, rig.slot (adsr).channels[0].stage);
    EXPECT_NE (envelope.stage, 0);
    EXPECT_EQ (engine.readEnvelopeDisplay (adsr, 4).channels, 0);
    EXPECT_EQ (engine.readTerrainDisplay (adsr, 2).valid, false);

    // A preparation clears the words until the next block.
    rig.prepare (48000.0);
    EXPECT_FALSE (engine.readFilterDisplay (vcf).valid);
    EXPECT_EQ (engine.readEnvelopeDisplay (adsr, 0).outputA, 0.0f);
}

namespace
{
void quartetStages (ModuleContext& m)
{
    // Each output gets its own voltage, 1 to 8 V, so a display that pairs the wrong outputs shows
    // a wrong number.
    for (int l = 0; l < 8; ++l)
        m.outputs[(size_t) l].voltages[0] = (float) (l + 1);
    m.outputs[2].channels = 5;
    // Two bits per contour, the lowest pair for A. Reading 10 01 00 10 from the right gives 2, 0,
    // 1, 2.
    m.slot.channels[0].auxF.setUint (0b10'01'00'10u); // contours A..D: 2, 0, 1, 2
}

void contourStages (ModuleContext& m)
{
    for (int l = 0; l < 8; ++l)
        m.outputs[(size_t) l].voltages[0] = (float) l * 0.5f;
    // The stages run downwards while the voltages run upwards, so envelope n must show stage 4 -
    // n; a reversed order would be noticed.
    m.slot.display<EnvelopeStages>().stages = {4, 3, 2, 1};
}

void terrainVoice (ModuleContext& m)
{
    auto& source = m.slot.display<TerrainDisplaySource>();
    // positions 0.25 and 0.5, rise 0.75, motion 0.5, curves -0.5 and 0.5, accent 0.8, choke gain 0.5
    source = {0.25f, 0.5f, 0.75f, 0.5f, -0.5f, 0.5f, 0.8f, 0.5f, 3, 2, 1};
    m.outputs[0].voltages[0] = -3.0f; // LEFT
    m.outputs[1].voltages[0] = 2.0f;  // RIGHT
    m.outputs[3].voltages[0] = 6.0f;  // AMP ENV
    m.outputs[4].voltages[0] = 0.0f;  // TONE ENV
}
} // namespace

TEST (EngineReadoutDisplays, EnvelopeWordsOfTheMultiEnvelopeTypes)
{
    Rig rig;
    auto& engine = rig.engine();
    engine.overrideProcessing (ModuleType::transientQuartet, quartetStages);
    engine.overrideProcessing (ModuleType::contourBank, contourStages);
    engine.overrideProcessing (ModuleType::impulseTerrain, terrainVoice);
    const auto quartet = rig.add (ModuleType::transientQuartet);
    const auto bank = rig.add (ModuleType::contourBank);
    const auto terrain = rig.add (ModuleType::impulseTerrain);
    rig.renderSamples (2);

    const int quartetStage[] = {2, 0, 1, 2};
    for (int n = 0; n < 4; ++n)
    {
        // Display n joins outputs 2n and 2n + 1: for n = 1 these are outputs 2 and 3, at 3 V and 4
        // V. Its channel count comes from the first of the pair, which is why only n = 1 shows 5.
        const auto word = engine.readEnvelopeDisplay (quartet, n);
        EXPECT_EQ (word.outputA, (float) (2 * n + 1));
        EXPECT_NEAR (word.outputB, (float) (2 * n + 2), 0.001f);
        EXPECT_EQ (word.stage, quartetStage[n]);
        EXPECT_EQ (word.channels, n == 1 ? 5 : 1);

        const auto contour = engine.readEnvelopeDisplay (bank, n);
        EXPECT_EQ (contour.outputA, (float) n);
        EXPECT_EQ (contour.stage, 4 - n);
    }

    // AMP ENV is above 0 V while the choke counts down: stage 4. TONE ENV is 0 V: its own stage.
    const auto amp = engine.readEnvelopeDisplay (terrain, 0);
    EXPECT_EQ (amp.outputA, 6.0f);
    // For this type outputB carries the audio side: LEFT for the amp envelope and RIGHT for the
    // tone envelope. It is compared with a tolerance because it is rounded to steps of about
    // 0.0006 V.
    EXPECT_NEAR (amp.outputB, -3.0f, 0.001f);
    EXPECT_EQ (amp.stage, 4);
    const auto tone = engine.readEnvelopeDisplay (terrain, 1);
    EXPECT_EQ (tone.outputA, 0.0f);
    EXPECT_NEAR (tone.outputB, 2.0f, 0.001f);
    EXPECT_EQ (tone.stage, 1);

    const auto lane0 = engine.readTerrainDisplay (terrain, 0);
    EXPECT_TRUE (lane0.valid);
    EXPECT_NEAR (lane0.a, 0.25f, 1e-3);
    EXPECT_NEAR (lane0.b, 0.75f, 1e-4);
    EXPECT_NEAR (lane0.c, -0.5f, 1e-3); // ampCurve
    EXPECT_NEAR (lane0.d, 0.4f, 1e-3);  // accent x choke gain
    EXPECT_NEAR (lane0.e, 0.6f, 1e-3);  // AMP ENV x 0.1
    const auto lane1 = engine.readTerrainDisplay (terrain, 1);
    EXPECT_NEAR (lane1.a, 0.5f, 1e-3);
    // The second lane carries the motion value scaled into a small range: 0.12 + 0.08 x 0.5 =
    // 0.16. The first lane has the rise in the same field, unscaled.
    EXPECT_NEAR (lane1.b, 0.12f + 0.08f * 0.5f, 1e-4);
    EXPECT_NEAR (lane1.c, 0.5f, 1e-3); // toneCurve
    EXPECT_NEAR (lane1.d, 0.5f, 1e-3);
    EXPECT_NEAR (lane1.e, 0.0f, 1e-3);
}

//==============================================================================
namespace
{
// One static record per Record type. The processing override is a plain function with no captured
// data, so this is how a test hands it the values to write. Module types sharing a Record share
// this object too, so it must be filled before rendering.
template <typename Record> Record& stagedRecord()
{
    static Record record;
    return record;
}

template <typename Record> void writeStaged (ModuleContext& m)
{
    m.slot.display<Record>() = stagedRecord<Record>();
}

// Sends one record the whole way: staged, written by the module's processing, published by the
// engine and read back by id. The comparison covers the full record, so each field must survive
// unchanged. The module sits in the second slot, since slot 0 could hide a wrong slot index.
template <typename Record>
void expectPublished (ModuleType type, const Record& record,
                      SnapshotReading<Record> (RackEngine::*reader) (std::uint32_t) const noexcept)
{
    Rig rig;
    stagedRecord<Record>() = record;
    rig.engine().overrideProcessing (type, writeStaged<Record>);
    rig.add (ModuleType::vco); // the module under test is not in slot 0
    const auto module = rig.add (type);
    rig.renderSamples (3);

    const auto reading = (rig.engine().*reader) (module);
    EXPECT_TRUE (reading.ready) << (int) type;
    EXPECT_TRUE (reading.snapshot == record) << (int) type;
}

// Gives a different value for each index, so swapped fields are noticed: f (1) is 1.75 and f (2)
// is 3.0. The values used here are exact in a float, which makes comparing with == sound.
float f (int i)
{
    return 0.5f + (float) i * 1.25f;
}
} // namespace

TEST (EngineReadoutFamilies, EveryFieldSurvivesPublicationAtItsFullRange)
{
    CarouselSnapshot carousel{{7, 8}, 7, 7, 4, 1, 1, 1, 1, 1, f (1), f (2), f (3), f (4), f (5), f (6), 1, 1, 1};
    expectPublished (ModuleType::voltageCarousel, carousel, &RackEngine::readCarouselSnapshot);
    // The first record has its flags set, which cannot show two flags trading places. This one
    // mixes zeros and ones, and adds a negative voltage and the smallest window length used here.
    carousel = CarouselSnapshot{{3, 1}, 0, 5, 0, 0, 1, 0, 1, 1, -1.0f, 0, 0, 0, 0, 0, 0, 1, 0};
    expectPublished (ModuleType::voltageCarousel, carousel, &RackEngine::readCarouselSnapshot);

    const SaturatingFilterSnapshot saturating{f (1), f (2), f (3), f (4), f (5), 48000.0f, 16, 1};
    // Both filters use the same snapshot type but have their own readers, so each is published and
    // read separately.
    expectPublished (ModuleType::ladderOrvek, saturating, &RackEngine::readLadderFilterSnapshot);
    expectPublished (ModuleType::diodeRidge, saturating, &RackEngine::readDiodeFilterSnapshot);

    const TwinFilterSnapshot twin{f (1), f (2), f (3), f (4), f (5), f (6), f (7), f (8), 96000.0f, 16, 1};
    expectPublished (ModuleType::twinMorph, twin, &RackEngine::readTwinFilterSnapshot);

    const RidgeFilterSnapshot ridge{f (1), {f (2), f (3), f (4)}, {f (5), f (6), f (7)}, f (8), f (9), f (10), 16, 1};
    expectPublished (ModuleType::formantChamber, ridge, &RackEngine::readFormantFilterSnapshot);
    expectPublished (ModuleType::spectralDelta, ridge, &RackEngine::readSpectralFilterSnapshot);

    const ToneFilterSnapshot tone{f (1), f (2),  f (3),  f (4),  f (5), f (6), f (7), f (8),
                                  f (9), f (10), f (11), f (12), 16,    1,     1};
    expectPublished (ModuleType::toneHorizon, tone, &RackEngine::readToneFilterSnapshot);

    const PhaseCanopySnapshot canopy{f (1),  f (2),  f (3),  f (4),  f (5), f (6), f (7), f (8), f (9), f (10),
                                     f (11), f (12), f (13), f (14), 16,    6,     1,     1,     1,     1};
    expectPublished (ModuleType::phaseCanopy, canopy, &RackEngine::readPhaseCanopySnapshot);

    // The fields not listed start at zero and are filled below. The amplitudes use f (20) to f
    // (35), clear of the f (1) to f (8) above, so a value landing in the wrong field cannot match
    // by chance.
    HarmonicSnapshot harmonic{f (1), f (2), f (3), f (4), f (5), f (6), f (7), f (8)};
    for (int i = 0; i < 16; ++i)
        harmonic.amplitudes[(size_t) i] = f (20 + i);
    harmonic.channels = 16;
    harmonic.partialCount = 255;
    harmonic.activePartials = 16;
    harmonic.fading = harmonic.syncHigh = harmonic.valid = 1;
    expectPublished (ModuleType::harmonicBasin, harmonic, &RackEngine::readHarmonicSnapshot);

    PrismSnapshot prism{f (1), f (2), f (3), f (4), f (5), f (6), f (7), f (8), f (9), f (10), f (11), f (12)};
    // These phases have more digits than a float can hold, so a detour through float anywhere on
    // the way would break the equality.
    prism.mainPhase = 0.123456789012345;
    prism.subPhase = 0.987654321098765;
    prism.mipLevel = 6.5;
    prism.channels = 16;
    prism.syncHigh = prism.valid = 1;
    expectPublished (ModuleType::prismTable, prism, &RackEngine::readPrismSnapshot);

    MemorySnapshot memory;
    for (int i = 0; i < 8; ++i)
    {
        // Cells and parameters have opposite signs and the channel counts fall from 16 to 9, so
        // mixing up the arrays or their order changes the result.
        memory.cellVolts[(size_t) i] = f (i);
        memory.parameters[(size_t) i] = -f (i);
        memory.cellChannels[(size_t) i] = (std::uint8_t) (16 - i);
    }
    memory.readPosition = 8.99f;
    memory.readOutput = -12.5f;
    memory.writeCell = 7;
    memory.readChannels = 16;
    memory.writeLength = 8;
    memory.filledMask = 0xFF;
    memory.trackMode = memory.freeze = memory.clear = memory.clip = memory.valid = 1;
    expectPublished (ModuleType::memoryTerrace, memory, &RackEngine::readMemorySnapshot);
}

namespace
{
void sidebandVoice (ModuleContext& m)
{
    auto& display = m.slot.display<SidebandDisplay>();
    display.record.leftHz = 440.0f;
    display.record.minusRight = -3.0f;
    display.record.blockPeaks = {9, 9, 9, 9, 9, 9}; // written as zeros by the module; the engine's win
    display.record.spare = 5.0f;
    display.record.rightPhase = 0.75;
    display.record.channels = 16;
    display.record.limited = display.record.valid = 1;
    // A peak per sample of the block: 1, 2, 3, ...
    const float sample = m.slot.channels[0].level += 1.0f;
    // Peak i is the sample count times i + 1, so the six peaks differ. The module only raises the
    // running values; the engine copies them into the published record.
    for (size_t i = 0; i < 6; ++i)
        display.runningPeaks[i] = std::max (display.runningPeaks[i], sample * (float) (i + 1));
}
} // namespace

TEST (EngineReadoutFamilies, SidebandPublishesItsPeaksOfTheBlock)
{
    Rig rig;
    rig.engine().overrideProcessing (ModuleType::sidebandWeave, sidebandVoice);
    const auto module = rig.add (ModuleType::sidebandWeave);
    // The second render is shorter than the block size, so the peaks are also published for a
    // block of three samples. The count carries on from the first block and ends at 7.
    rig.setBlockSize (4);
    rig.renderSamples (4);
    rig.renderSamples (3);

    const auto reading = rig.engine().readSidebandSnapshot (module);
    ASSERT_TRUE (reading.ready);
    EXPECT_EQ (reading.snapshot.leftHz, 440.0f);
    EXPECT_EQ (reading.snapshot.minusRight, -3.0f);
    EXPECT_EQ (reading.snapshot.rightPhase, 0.75);
    EXPECT_EQ (reading.snapshot.channels, 16);
    EXPECT_EQ (reading.snapshot.limited, 1);
    // The voice writes 5 into this field, but it is not carried across and reads as 0.
    EXPECT_EQ (reading.snapshot.spare, 0.0f);
    // The second block's peaks only: samples 5..7.
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ (reading.snapshot.blockPeaks[i], 7.0f * (float) (i + 1));
}

TEST (EngineReadoutFamilies, TornReadsAndReusedSlotsGiveTheirDefaults)
{
    Rig rig;
    auto& engine = rig.engine();
    const auto ladder = rig.add (ModuleType::ladderOrvek);
    const auto harmonic = rig.add (ModuleType::harmonicBasin);
    rig.renderSamples (1);
    const auto ladderSlot = rig.slotIndex (ladder);
    const auto harmonicSlot = rig.slotIndex (harmonic);

    // A writer between its two counter increments: every attempt fails.
    auto& record = engine.readouts.ladderFilter[ladderSlot];
    // An odd counter means a write is under way. Adding 1 to a resting, even counter imitates a
    // writer stopped halfway; adding 1 again ends the write with the data untouched, so the next
    // read succeeds.
    record.counter.fetch_add (1);
    EXPECT_FALSE (engine.readLadderFilterSnapshot (ladder).ready);
    record.counter.fetch_add (1);
    EXPECT_TRUE (engine.readLadderFilterSnapshot (ladder).ready);

    auto& memory = engine.readouts.memory[harmonicSlot];
    memory.counter.fetch_add (1);
    // The record is read directly rather than through the engine, as the module in this slot is a
    // harmonicBasin and not a memoryTerrace.
    EXPECT_FALSE (readMemorySnapshotRecord (memory, harmonic).ready);
    memory.counter.fetch_add (1);

    // The slot now carries another module's record: the defaults, ready.
    HarmonicSnapshot other;
    other.f0 = 99.0f;
    other.valid = 1;
    // The record is packed with the id harmonic + 1. The reader must compare that id with the one
    // asked for, or it would show 99 as this module's f0.
    engine.readouts.harmonic[harmonicSlot].write (packHarmonicSnapshot (other, harmonic + 1));
    const auto reused = engine.readHarmonicSnapshot (harmonic);
    // ready means the read was not torn, not that data was found. A caller that gets defaults with
    // ready set can show them; one without ready has no new values.
    EXPECT_TRUE (reused.ready);
    EXPECT_TRUE (reused.snapshot == HarmonicSnapshot{});

    // Absent modules: each family's defaults, ready.
    const auto carousel = engine.readCarouselSnapshot (555);
    EXPECT_TRUE (carousel.ready);
    // The carousel's defaults are not all zero: an absent module shows a window of 8 steps from
    // step 0, so a zero-filled snapshot would be wrong here.
    EXPECT_EQ (carousel.snapshot.window.firstStep, 0);
    EXPECT_EQ (carousel.snapshot.window.length, 8);
    EXPECT_TRUE (engine.readMemorySnapshot (0).ready);
    EXPECT_TRUE (engine.readPrismSnapshot (555).snapshot == PrismSnapshot{});

    // A removed module reads as absent, and its records are published empty.
    rig.remove (harmonic);
    rig.apply();
    EXPECT_TRUE (engine.readHarmonicSnapshot (harmonic).snapshot == HarmonicSnapshot{});
    // The raw words are read as well, because the reader gives defaults for an absent module
    // whatever its old slot holds. Only this shows that the slot itself was emptied.
    SnapshotWords<harmonicWords> words{};
    ASSERT_TRUE (engine.readouts.harmonic[harmonicSlot].read (words, 1));
    EXPECT_EQ (words, SnapshotWords<harmonicWords>{});
}
