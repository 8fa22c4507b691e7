/*
 * Pins down the sequencer bank in three parts: the model with its defaults and range limits, the
 * byte stream it is saved as, and the engine command built from it. Two kinds of input drive most
 * of it: whole banks, and hand-built byte streams whose first byte is the version. Encoding and
 * decoding are checked against fixed offsets and sizes, so a changed layout fails here even when
 * both directions still agree with each other. Decoding and clamping are separate stages: a
 * decoded bank may hold values out of range until sanitiseSequencerBank has run.
 */
#include "core/SequencerBank.h"
#include "core/SequencerPatternCommand.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace vemla::orvek;

namespace
{
// Wraps raw bytes in the binary var that decodeSequencerBank takes. MemoryBlock copies the bytes,
// so a temporary vector may be passed.
juce::var bytesVar (const std::vector<std::uint8_t>& bytes)
{
    return juce::var (juce::MemoryBlock (bytes.data(), bytes.size()));
}

// Unsigned bytes let stored values above 127 compare with plain integers; MemoryBlock itself hands
// out char, which is signed on many platforms.
std::vector<std::uint8_t> toBytes (const juce::MemoryBlock& block)
{
    auto* data = static_cast<const std::uint8_t*> (block.getData());
    return { data, data + block.getSize() };
}

// A stream of the given version and length filled with plausible values (the version byte first).
std::vector<std::uint8_t> streamOf (int version, size_t bytes)
{
    // The length must be at least 1, because the next line writes the version byte. The filler 1
    // also suits fields that may not be 0, such as lengths, divisors and ratchets.
    std::vector<std::uint8_t> stream (bytes, 1);
    stream[0] = (std::uint8_t) version;
    return stream;
}

// A bank that differs from the default in every field the stream stores.
SequencerBank busyBank()
{
    // The values stay inside the ranges the sanitiser allows, for example recordOn goes with
    // replace, which is cleared without it. fillMask is left alone because the stream does not
    // hold it.
    SequencerBank bank;
    bank.currentPattern = 5;
    bank.chainLength = 6;
    bank.chainOn = 1;
    bank.chain = { 7, 6, 5, 4, 3, 2, 1, 0 };
    bank.repeats = { 2, 3, 4, 5, 6, 7, 8, 16 };
    // Masks such as 0x1234 and 0x8001 have different high and low bytes, so a swapped byte order
    // shows up in the round trip.
    bank.sceneMasks = { 0x8001, 0x1234, 0, 0xffff, 1, 2, 4, 8 };
    bank.recordOn = 1;
    bank.replace = 1;
    bank.armedTrack = 11;

    for (int p = 0; p < sequencerPatterns; ++p)
    {
        auto& pattern = bank.patterns[(size_t) p];
        for (int t = 0; t < sequencerTracks; ++t)
        {
            auto& track = pattern.tracks[(size_t) t];
            // The first member is the start step, 0 to 15, followed by length and divisor, which
            // begin at 1. This is the struct's order; the stream puts the start step after the
            // length, divisor, direction and mute bytes.
            track = { (std::uint8_t) (t % 16), (std::uint8_t) (1 + (t + p) % 16), (std::uint8_t) (2 + p % 15),
                      (std::uint8_t) (t % 4), (std::uint8_t) (t & 1), (std::uint8_t) ((t >> 1) & 1), (std::uint8_t) ((t + p) & 1) };
            for (int s = 0; s < sequencerSteps; ++s)
            {
                // k numbers the steps across the whole bank, from 0 to 7 * 256 + 15 * 16 + 15 =
                // 2047. Each number field takes its own remainder of k, so exchanged fields or
                // steps rarely match. Pattern 1, track 2, step 12 gives k = 300: note 44, gate
                // length 1, velocity 46, probability 98 and timing offset 300 % 91 - 45 = -18.
                const int k = p * 256 + t * 16 + s;
                pattern.steps[(size_t) t][(size_t) s] = { (std::uint8_t) (k & 1), (std::uint8_t) ((k >> 1) & 1), (std::uint8_t) (k % 128),
                                                          (std::uint8_t) (1 + k % 100), (std::uint8_t) (k % 127), (std::uint8_t) (k % 101),
                                                          (std::uint8_t) (1 + k % 8), (std::int8_t) (k % 91 - 45), (std::uint8_t) (k % 8),
                                                          (std::uint8_t) ((k >> 2) & 1) };
            }
        }
        for (int lane = 0; lane < sequencerLanes; ++lane)
        {
            for (int s = 0; s < sequencerSteps; ++s)
                pattern.laneValues[(size_t) lane][(size_t) s] = (std::uint8_t) ((lane * 31 + s * 7 + p) % 128);
            pattern.laneSlew[(size_t) lane] = (std::uint8_t) (lane & 1);
            pattern.laneLength[(size_t) lane] = (std::uint8_t) (1 + (lane + p) % 16);
            pattern.laneDivisor[(size_t) lane] = (std::uint8_t) (16 - lane);
            pattern.laneCurve[(size_t) lane] = (std::uint8_t) (lane % 3);
            pattern.laneDirection[(size_t) lane] = (std::uint8_t) lane;
        }
    }
    return bank;
}
} // namespace

// The four gated steps are checked by position first and then by a total over the whole bank, so a
// stray gate in any other step or pattern fails too.
TEST (SequencerBankModel, DefaultBankHoldsFourNotesOnTrackZero)
{
    const auto bank = makeDefaultSequencerBank();
    const auto& steps = bank.patterns[0].steps[0];
    const std::pair<int, int> gated[] = { { 0, 60 }, { 4, 64 }, { 8, 67 }, { 12, 72 } };
    for (auto [step, note] : gated)
    {
        EXPECT_EQ (steps[(size_t) step].gate, 1);
        EXPECT_EQ (steps[(size_t) step].note, note);
    }

    // Gates are 0 or 1 here, and the four expected ones are already known to be 1. A total of 4
    // over 8 * 16 * 16 steps therefore leaves none elsewhere.
    int gates = 0;
    for (auto& pattern : bank.patterns)
        for (auto& track : pattern.steps)
            for (auto& step : track)
                gates += step.gate;
    EXPECT_EQ (gates, 4);

    // Pattern 0 is left out because it alone holds the notes; the others equal a fresh default
    // pattern.
    for (int p = 1; p < sequencerPatterns; ++p)
        EXPECT_EQ (bank.patterns[(size_t) p], makeDefaultSequencerPattern());
    EXPECT_EQ (bank.chain, (std::array<std::uint8_t, 8> { 0, 1, 2, 3, 4, 5, 6, 7 }));
    EXPECT_EQ (bank.repeats, (std::array<std::uint8_t, 8> { 1, 1, 1, 1, 1, 1, 1, 1 }));
    EXPECT_EQ (bank.chainLength, 1);
    EXPECT_EQ (bank.currentPattern, 0);
}

// These defaults also reach the codec: fields an older stream lacks, such as cvLink, keep the
// values a new object has.
TEST (SequencerBankModel, DefaultStepAndTrackValues)
{
    const SequencerStep step;
    EXPECT_EQ (step.note, 60);
    EXPECT_EQ (step.gateLength, 80);
    EXPECT_EQ (step.velocity, 100);
    EXPECT_EQ (step.probability, 100);
    EXPECT_EQ (step.ratchet, 1);
    EXPECT_EQ (step.gate + step.skip + step.timingOffset + step.condition + step.slide, 0);

    const SequencerTrackSettings track;
    EXPECT_EQ (track.length, 16);
    EXPECT_EQ (track.divisor, 1);
    EXPECT_EQ (track.cvLink, 1);
    EXPECT_EQ (track.start + track.direction + track.mute + track.solo, 0);

    const auto pattern = makeDefaultSequencerPattern();
    for (int lane = 0; lane < sequencerLanes; ++lane)
    {
        EXPECT_EQ (pattern.laneLength[(size_t) lane], 16);
        EXPECT_EQ (pattern.laneDivisor[(size_t) lane], 1);
    }
}

// Changes one element at a time near the end of its array, so a comparison that stops early or
// skips a member is noticed.
TEST (SequencerBankModel, PatternEqualityCoversLaneSettings)
{
    const auto base = makeDefaultSequencerPattern();
    auto changed = base;
    EXPECT_EQ (changed, base);
    changed.laneDirection[3] = 2;
    EXPECT_FALSE (changed == base);
    // Starting again from base keeps each inequality down to a single changed field.
    changed = base;
    changed.steps[15][15].skip = 1;
    EXPECT_FALSE (changed == base);
    changed = base;
    changed.tracks[7].cvLink = 0;
    EXPECT_FALSE (changed == base);
}

// selectedPattern limits the index itself, because currentPattern can be any byte after decoding.
// Indices 9 and 255 both lead to pattern 7, while 3 stays 3.
TEST (SequencerBankModel, SelectedPatternNeverReachesPastPatternSeven)
{
    auto bank = makeDefaultSequencerBank();
    bank.patterns[7].laneValues[0][0] = 99;
    bank.patterns[3].laneValues[0][0] = 33;
    for (auto [current, expected] : { std::pair { 3, 33 }, { 7, 99 }, { 9, 99 }, { 255, 99 } })
    {
        bank.currentPattern = (std::uint8_t) current;
        EXPECT_EQ (bank.selectedPattern().laneValues[0][0], expected) << "current pattern " << current;
        // Comparing addresses shows that the call returns a reference into the bank and not a
        // copy, so edits made through it reach the stored pattern.
        EXPECT_EQ (&bank.selectedPattern(), &bank.patterns[(size_t) std::min (current, 7)]);
    }
}

TEST (SequencerBankModel, ClampsEveryStepField)
{
    struct Case
    {
        const char* name;
        SequencerStep in, out;
    };
    // Input and expected output both start from this default step and differ from it only in the
    // named field. Comparing whole steps then also proves that clamping one field leaves the
    // others alone.
    const SequencerStep d;
    auto with = [d] (auto edit)
    {
        auto s = d;
        edit (s);
        return s;
    };
    // Number fields go to the nearest limit, so ratchet 9 becomes 8 and ratchet 0 becomes 1. A
    // condition is a choice and not an amount: 8 falls back to 0 instead of the nearest valid
    // value 7. Flags keep any byte, since the sanitiser does not reduce them to 0 or 1.
    const Case cases[] = {
        { "note 200", with ([] (auto& s) { s.note = 200; }), with ([] (auto& s) { s.note = 127; }) },
        { "gate length 0", with ([] (auto& s) { s.gateLength = 0; }), with ([] (auto& s) { s.gateLength = 1; }) },
        { "gate length 200", with ([] (auto& s) { s.gateLength = 200; }), with ([] (auto& s) { s.gateLength = 100; }) },
        { "velocity 128", with ([] (auto& s) { s.velocity = 128; }), with ([] (auto& s) { s.velocity = 127; }) },
        { "probability 101", with ([] (auto& s) { s.probability = 101; }), with ([] (auto& s) { s.probability = 100; }) },
        { "ratchet 0", with ([] (auto& s) { s.ratchet = 0; }), with ([] (auto& s) { s.ratchet = 1; }) },
        { "ratchet 9", with ([] (auto& s) { s.ratchet = 9; }), with ([] (auto& s) { s.ratchet = 8; }) },
        { "offset -100", with ([] (auto& s) { s.timingOffset = -100; }), with ([] (auto& s) { s.timingOffset = -45; }) },
        { "offset 46", with ([] (auto& s) { s.timingOffset = 46; }), with ([] (auto& s) { s.timingOffset = 45; }) },
        { "condition 8", with ([] (auto& s) { s.condition = 8; }), with ([] (auto& s) { s.condition = 0; }) },
        { "flags stay", with ([] (auto& s) { s.gate = 7; s.skip = 9; s.slide = 200; }), with ([] (auto& s) { s.gate = 7; s.skip = 9; s.slide = 200; }) },
    };
    for (auto& c : cases)
    {
        auto step = c.in;
        sanitiseSequencerStep (step);
        EXPECT_EQ (step, c.out) << c.name;
    }
}

// One call has to reach every level: the bank's own fields, the tracks and the lanes. Pattern 2 is
// used so that a sanitiser which handles only the first pattern fails.
TEST (SequencerBankModel, ClampsTracksLanesAndBankFields)
{
    SequencerBank bank;
    // The bank is clamped in place, so this reference shows the clamped values after the call.
    auto& pattern = bank.patterns[2];
    pattern.tracks[0] = { 20, 0, 0, 4, 5, 6, 0 };
    pattern.tracks[1] = { 15, 17, 17, 3, 0, 0, 0 };
    pattern.laneValues[1][4] = 128;
    pattern.laneLength = { 0, 17, 16, 1 };
    pattern.laneDivisor = { 0, 17, 16, 1 };
    // Curves run from 0 to 2 and directions from 0 to 3. As with step conditions, an unknown value
    // becomes 0, so curve 3 turns into 0 and not 2.
    pattern.laneCurve = { 3, 2, 255, 1 };
    pattern.laneDirection = { 4, 3, 255, 0 };
    bank.currentPattern = 8;
    bank.chainLength = 0;
    bank.armedTrack = 16;
    // replace depends on recordOn: with recording off, the sanitiser clears it.
    bank.recordOn = 0;
    bank.replace = 1;
    bank.chain = { 8, 7, 255, 0, 1, 2, 3, 4 };
    bank.repeats = { 0, 17, 16, 1, 1, 1, 1, 1 };
    bank.fillMask = 0xbeef;
    // All 16 bits of a scene mask or fill mask are meaningful, so no mask value is out of range.
    bank.sceneMasks[3] = 0xffff;

    sanitiseSequencerBank (bank);

    EXPECT_EQ (pattern.tracks[0], (SequencerTrackSettings { 15, 1, 1, 0, 5, 6, 0 }));
    EXPECT_EQ (pattern.tracks[1], (SequencerTrackSettings { 15, 16, 16, 3, 0, 0, 0 }));
    EXPECT_EQ (pattern.laneValues[1][4], 127);
    EXPECT_EQ (pattern.laneLength, (std::array<std::uint8_t, 4> { 1, 16, 16, 1 }));
    EXPECT_EQ (pattern.laneDivisor, (std::array<std::uint8_t, 4> { 1, 16, 16, 1 }));
    EXPECT_EQ (pattern.laneCurve, (std::array<std::uint8_t, 4> { 0, 2, 0, 1 }));
    EXPECT_EQ (pattern.laneDirection, (std::array<std::uint8_t, 4> { 0, 3, 0, 0 }));
    EXPECT_EQ (bank.currentPattern, 7);
    EXPECT_EQ (bank.chainLength, 1);
    EXPECT_EQ (bank.armedTrack, 15);
    EXPECT_EQ (bank.replace, 0);
    EXPECT_EQ (bank.chain, (std::array<std::uint8_t, 8> { 7, 7, 7, 0, 1, 2, 3, 4 }));
    EXPECT_EQ (bank.repeats, (std::array<std::uint8_t, 8> { 1, 16, 16, 1, 1, 1, 1, 1 }));
    EXPECT_EQ (bank.fillMask, 0xbeef);
    EXPECT_EQ (bank.sceneMasks[3], 0xffff);

    // The opposite case: replace survives when recordOn is set. The chain length is tested at its
    // upper limit here, since the bank above covers 0.
    SequencerBank armed;
    armed.recordOn = 1;
    armed.replace = 1;
    armed.chainLength = 9;
    sanitiseSequencerBank (armed);
    EXPECT_EQ (armed.replace, 1);
    EXPECT_EQ (armed.chainLength, 8);
}

TEST (SequencerBankCodec, EncodesVersionFifteenAtItsSize)
{
    const auto block = encodeSequencerBank (makeDefaultSequencerBank());
    // The size is 39 header bytes plus 8 patterns of 2756 bytes. A pattern has 16 tracks of 7
    // bytes (112), 256 steps of 10 bytes (2560) and 84 lane bytes: 64 values and five settings for
    // each of 4 lanes. 39 + 8 * 2756 = 22087.
    ASSERT_EQ (block.getSize(), 22087u);
    EXPECT_EQ (block[0], 15);
    EXPECT_EQ ((std::uint8_t) block[2], 1); // chain length
    EXPECT_EQ ((std::uint8_t) block[12], 1); // repeats of pattern 0
}

TEST (SequencerBankCodec, RoundTripsEveryStoredField)
{
    for (auto original : { makeDefaultSequencerBank(), busyBank() })
    {
        // A non-zero mask is needed here: it shows that the decoder returns 0 because the field is
        // absent, not because the original held 0.
        original.fillMask = 0x00f0; // not stored
        auto decoded = decodeSequencerBank (juce::var (encodeSequencerBank (original)));
        ASSERT_TRUE (decoded.has_value());
        EXPECT_EQ (decoded->fillMask, 0);
        // Copying the one unstored field back lets the whole-bank comparison cover all the others.
        decoded->fillMask = original.fillMask;
        EXPECT_TRUE (*decoded == original);
    }
}

TEST (SequencerBankCodec, AcceptsEachVersionOnlyAtItsExactLength)
{
    // The length is tied to the version, so a cut or padded stream is refused. Version 1 is 1 + 16
    // * 4 + 256 * 7 = 1857 bytes with a single pattern. Version 3 has 2 header bytes and 8
    // patterns of 1872, which gives 14978. Version 15 adds one byte to each of 2048 steps: 20039 +
    // 2048 = 22087.
    const std::pair<int, size_t> sizes[] = {
        { 1, 1857 },   { 2, 1873 },   { 3, 14978 },  { 4, 14988 },  { 5, 14990 },
        { 6, 19086 },  { 7, 19087 },  { 8, 19095 },  { 9, 19703 },  { 10, 19719 },
        { 11, 19751 }, { 12, 19783 }, { 13, 19911 }, { 14, 20039 }, { 15, 22087 },
    };
    for (auto [version, bytes] : sizes)
    {
        EXPECT_TRUE (decodeSequencerBank (bytesVar (streamOf (version, bytes))).has_value()) << "version " << version;
        EXPECT_FALSE (decodeSequencerBank (bytesVar (streamOf (version, bytes - 1))).has_value()) << "version " << version;
        EXPECT_FALSE (decodeSequencerBank (bytesVar (streamOf (version, bytes + 1))).has_value()) << "version " << version;
    }
}

TEST (SequencerBankCodec, RefusesMissingOrUnknownData)
{
    EXPECT_FALSE (decodeSequencerBank (juce::var()).has_value());
    EXPECT_FALSE (decodeSequencerBank (juce::var ("not a block")).has_value());
    EXPECT_FALSE (decodeSequencerBank (juce::var (juce::MemoryBlock())).has_value());
    // Versions 0 and 16 come at the length valid for version 15, so the version byte alone is the
    // reason for refusal.
    EXPECT_FALSE (decodeSequencerBank (bytesVar (streamOf (0, 22087))).has_value());
    EXPECT_FALSE (decodeSequencerBank (bytesVar (streamOf (16, 22087))).has_value());
    EXPECT_FALSE (decodeSequencerBank (bytesVar (streamOf (255, 1857))).has_value());
}

// A version 1 stream holds one pattern and no chain. It is laid over pattern 0 of the default
// bank, and fields it does not carry keep their defaults.
TEST (SequencerBankCodec, VersionOneReplacesPatternZeroOfTheDefaultBank)
{
    auto stream = streamOf (1, 1857);
    // Byte 0 is the version, so the track records start at 1. The four writes for each track and
    // seven for each step must keep this order, as the stream has no field tags.
    size_t at = 1;
    for (int t = 0; t < 16; ++t)
    {
        stream[at++] = (std::uint8_t) (t + 1); // length
        stream[at++] = 2; // divisor
        stream[at++] = (std::uint8_t) (t % 4); // direction
        stream[at++] = (std::uint8_t) (t == 3 ? 9 : 0); // mute, any non-zero byte is set
    }
    // Steps are stored track by track, so k = track * 16 + step. The checks below use this: k = 18
    // is track 1, step 2, with a gate because 18 % 3 is 0, and k = 17 is the slide on track 1,
    // step 1.
    for (int k = 0; k < 256; ++k)
    {
        stream[at++] = (std::uint8_t) (k % 3 == 0); // gate
        stream[at++] = (std::uint8_t) (k % 128); // note
        stream[at++] = 50; // gate length
        stream[at++] = 90; // velocity
        stream[at++] = 70; // probability
        stream[at++] = 2; // ratchet
        stream[at++] = (std::uint8_t) (k == 17); // slide
    }
    // Proves that the loops filled the stream exactly: 1 + 64 + 1792 = 1857.
    ASSERT_EQ (at, stream.size());

    auto bank = decodeSequencerBank (bytesVar (stream));
    ASSERT_TRUE (bank.has_value());
    const auto& pattern = bank->patterns[0];
    EXPECT_EQ (pattern.tracks[5].length, 6);
    EXPECT_EQ (pattern.tracks[5].divisor, 2);
    EXPECT_EQ (pattern.tracks[6].direction, 2);
    EXPECT_EQ (pattern.tracks[3].mute, 1);
    EXPECT_EQ (pattern.tracks[3].solo, 0);
    EXPECT_EQ (pattern.tracks[3].start, 0);
    EXPECT_EQ (pattern.tracks[3].cvLink, 1);
    EXPECT_EQ (pattern.steps[0][4].gate, 0); // the default notes are replaced
    EXPECT_EQ (pattern.steps[1][2].gate, 1);
    EXPECT_EQ (pattern.steps[1][2].note, 18);
    EXPECT_EQ (pattern.steps[1][1].slide, 1);
    EXPECT_EQ (pattern.steps[2][2].ratchet, 2);
    EXPECT_EQ (pattern.steps[2][2].timingOffset, 0);
    EXPECT_EQ (pattern.laneLength[0], 16);

    for (int p = 1; p < sequencerPatterns; ++p)
        EXPECT_EQ (bank->patterns[(size_t) p], makeDefaultSequencerPattern());
    EXPECT_EQ (bank->chain, (std::array<std::uint8_t, 8> { 0, 1, 2, 3, 4, 5, 6, 7 }));
    EXPECT_EQ (bank->repeats[4], 1);
}

TEST (SequencerBankCodec, ReadsEachVersionsHeaderFields)
{
    // Each case names the byte offsets to set and the fields they must reach. Offsets move between
    // versions: byte 12 is recordOn in version 7 but the first repeat count in version 8, where
    // the repeats take bytes 12 to 19.
    struct Case
    {
        int version;
        size_t bytes;
        std::vector<std::pair<size_t, std::uint8_t>> poke;
        std::function<void (const SequencerBank&)> check;
    };
    // Masks are stored low byte first from byte 20, so 0x34, 0x12 reads as 0x1234, and mask 7 sits
    // at 20 + 2 * 7 = 34. The 39 in the version 13 row is the header length, and + 5 picks the
    // last byte of track 0's six-byte record. Fields that a version lacks must show the defaults,
    // not zero.
    const Case cases[] = {
        { 3, 14978, { { 1, 5 } }, [] (auto& b)
          {
              EXPECT_EQ (b.currentPattern, 5);
              EXPECT_EQ (b.chainLength, 1);
              EXPECT_EQ (b.chain, (std::array<std::uint8_t, 8> { 0, 1, 2, 3, 4, 5, 6, 7 }));
              EXPECT_EQ (b.repeats, (std::array<std::uint8_t, 8> { 1, 1, 1, 1, 1, 1, 1, 1 }));
              EXPECT_EQ (b.recordOn, 0);
              EXPECT_EQ (b.patterns[0].steps[0][0].timingOffset, 0); // layout 2 holds no offset
          } },
        { 4, 14988, { { 2, 3 }, { 3, 7 }, { 4, 6 }, { 11, 2 } }, [] (auto& b)
          {
              EXPECT_EQ (b.chainLength, 3);
              EXPECT_EQ (b.chainOn, 1);
              EXPECT_EQ (b.chain[0], 6);
              EXPECT_EQ (b.chain[7], 2);
              EXPECT_EQ (b.repeats[0], 1);
          } },
        { 7, 19087, { { 12, 1 }, { 13, 9 }, { 14, 1 } }, [] (auto& b)
          {
              EXPECT_EQ (b.recordOn, 1);
              EXPECT_EQ (b.armedTrack, 9);
              EXPECT_EQ (b.replace, 1);
          } },
        { 8, 19095, { { 12, 4 }, { 19, 16 } }, [] (auto& b)
          {
              EXPECT_EQ (b.repeats[0], 4);
              EXPECT_EQ (b.repeats[7], 16);
          } },
        { 10, 19719, { { 20, 0x34 }, { 21, 0x12 }, { 34, 0xff }, { 35, 0x80 } }, [] (auto& b)
          {
              EXPECT_EQ (b.sceneMasks[0], 0x1234);
              EXPECT_EQ (b.sceneMasks[7], 0x80ff);
          } },
        // Version 13: six-byte track records hold the start step; cvLink is not stored and reads as 1.
        { 13, 19911, { { 39 + 5, 12 } }, [] (auto& b)
          {
              EXPECT_EQ (b.patterns[0].tracks[0].start, 12);
              EXPECT_EQ (b.patterns[0].tracks[0].cvLink, 1);
              EXPECT_EQ (b.patterns[0].steps[0][0].skip, 0);
          } },
    };
    for (auto& c : cases)
    {
        auto stream = streamOf (c.version, c.bytes);
        // Everything after the version byte is cleared, so a non-zero result comes from a poked
        // byte or a default. Zeros are accepted even for lengths and ratchets because decoding
        // does not check ranges.
        std::fill (stream.begin() + 1, stream.end(), 0);
        for (auto [offset, value] : c.poke)
            stream[offset] = value;
        auto bank = decodeSequencerBank (bytesVar (stream));
        ASSERT_TRUE (bank.has_value()) << "version " << c.version;
        SCOPED_TRACE (c.version);
        c.check (*bank);
    }
}

TEST (SequencerBankCodec, StoresTheTimingOffsetShiftedBy45)
{
    // 39 + 112 + 7 = 158: header, then the 16 seven-byte track records, then the eighth byte of
    // the first step. The same offset fits every version 15 stream.
    constexpr size_t firstStepOffset = 39 + 112 + 7; // pattern 0, track 0, step 0, offset byte
    auto bank = makeDefaultSequencerBank();

    for (auto [offset, stored] : { std::pair { -45, 0 }, { 0, 45 }, { 45, 90 } })
    {
        bank.patterns[0].steps[0][0].timingOffset = (std::int8_t) offset;
        EXPECT_EQ (toBytes (encodeSequencerBank (bank))[firstStepOffset], stored) << "offset " << offset;
    }

    // Checks the reading side alone: a stored 0 must come back as -45. A round trip could not tell
    // if both directions used the same wrong shift.
    auto stream = toBytes (encodeSequencerBank (makeDefaultSequencerBank()));
    stream[firstStepOffset] = 0;
    auto decoded = decodeSequencerBank (bytesVar (stream));
    ASSERT_TRUE (decoded.has_value());
    EXPECT_EQ (decoded->patterns[0].steps[0][0].timingOffset, -45);
}

// Amounts and indices come through unchanged, while flags are reduced to 0 or 1. Code that uses a
// decoded bank needs sanitiseSequencerBank first if it relies on the ranges.
TEST (SequencerBankCodec, DecodesWithoutClamping)
{
    auto stream = toBytes (encodeSequencerBank (makeDefaultSequencerBank()));
    constexpr size_t firstStep = 39 + 112;
    stream[1] = 12; // current pattern
    stream[firstStep + 2] = 200; // gate length
    stream[firstStep + 5] = 0; // ratchet
    stream[firstStep + 9] = 5; // skip: any non-zero byte is set

    auto bank = decodeSequencerBank (bytesVar (stream));
    ASSERT_TRUE (bank.has_value());
    EXPECT_EQ (bank->currentPattern, 12);
    EXPECT_EQ (bank->patterns[0].steps[0][0].gateLength, 200);
    EXPECT_EQ (bank->patterns[0].steps[0][0].ratchet, 0);
    EXPECT_EQ (bank->patterns[0].steps[0][0].skip, 1);
    // The out-of-range index 12 is still in the bank, yet selectedPattern stops at pattern 7.
    EXPECT_EQ (&bank->selectedPattern(), &bank->patterns[7]);
}

TEST (SequencerBankModel, SharedCopyIsANewConstObject)
{
    const auto bank = busyBank();
    auto shared = makeSharedSequencerBank (bank);
    ASSERT_NE (shared, nullptr);
    EXPECT_TRUE (*shared == bank);
    // The first object is still alive during this call, so different addresses prove a second
    // object and not reused memory.
    EXPECT_NE (makeSharedSequencerBank (bank), shared);
}

// The command takes its settings from the bank, including fillMask, which the stream leaves out.
// Step data and track settings are not filled in from it.
TEST (SequencerBankCommand, CarriesTheBankLevelSettings)
{
    auto bank = busyBank();
    // busyBank leaves this mask at its default, so it gets a recognisable value here.
    bank.fillMask = 0x0a0a;
    const auto command = makeSequencerPatternCommand (42, bank);
    EXPECT_EQ (command.type, EngineCommandType::setSequencerPattern);
    EXPECT_EQ (command.moduleId, 42u);
    EXPECT_EQ (command.pattern, bank.currentPattern);
    EXPECT_EQ (command.chainLength, bank.chainLength);
    EXPECT_EQ (command.chainOn, bank.chainOn);
    EXPECT_EQ (command.chain, bank.chain);
    EXPECT_EQ (command.repeats, bank.repeats);
    EXPECT_EQ (command.sceneMasks, bank.sceneMasks);
    EXPECT_EQ (command.recordOn, bank.recordOn);
    EXPECT_EQ (command.replace, bank.replace);
    EXPECT_EQ (command.armedTrack, bank.armedTrack);
    EXPECT_EQ (command.fillMask, 0x0a0a);

    // Fields of other command types keep the new command's values.
    const EngineCommand fresh;
    EXPECT_EQ (command.stepData, fresh.stepData);
    EXPECT_EQ (command.trackSettings, fresh.trackSettings);
    EXPECT_EQ (command.targetModuleId, 0u);
    EXPECT_EQ (command.value, 0.0f);
}
