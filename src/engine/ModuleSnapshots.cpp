/*
 * Turns display records into 64-bit words and back, so that a reader can rebuild a record from
 * plain integers. The pack functions lay floats two to a word and doubles one to a word with their
 * exact bits, then put counts and flags, in some cases with the module id, into a word of small
 * fields. The words carry no description of their layout, so each unpack function has to read the
 * same order and widths that its pack function writes, and the two must change together. The
 * encode functions squeeze a whole display into one word instead, clamping and mostly quantising
 * the values, and the decode functions return the nearest value the code can hold. Nothing here
 * keeps state between calls.
 */
#include "engine/ModuleSnapshots.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace vemla::orvek
{
namespace
{
// The 32 bits are widened with zeros, so the result can be shifted and combined with another half
// without disturbing it.
std::uint64_t floatBits (float value) noexcept
{
    return std::bit_cast<std::uint32_t> (value);
}

// A shift of 0 reads the low half and 32 the high half; the cast drops whatever lies above the
// float.
float floatAt (std::uint64_t word, int shift) noexcept
{
    return std::bit_cast<float> ((std::uint32_t) (word >> shift));
}

std::uint64_t floatPair (float low, float high) noexcept
{
    return floatBits (low) | (floatBits (high) << 32);
}

std::uint64_t doubleBits (double value) noexcept
{
    return std::bit_cast<std::uint64_t> (value);
}

double doubleOf (std::uint64_t word) noexcept
{
    return std::bit_cast<double> (word);
}

// Small fields packed from bit 0 up, each in the bits its range needs.
struct BitWriter
{
    std::uint64_t word = 0;
    int bit = 0;

    // Keeps only the low bits of the value, so one that is too large loses its top bits and does
    // not spill into its neighbour: 9 in 3 bits is stored as 1. bits must stay below 32 for the
    // mask's shift to be defined. Putting 5 in 3 bits and then 2 in 4 bits gives 5 + 2 * 8 = 21.
    BitWriter& put (std::uint32_t value, int bits) noexcept
    {
        word |= (std::uint64_t) (value & ((1u << bits) - 1u)) << bit;
        bit += bits;
        return *this;
    }
    // Any non-zero value becomes 1 before the mask; a plain put of 2 in one bit would store 0.
    BitWriter& flag (std::uint8_t value) noexcept { return put (value != 0 ? 1u : 0u, 1); }
    // The id takes bits 32 to 63, so the fields put before it must end at bit 31 or they would mix
    // with it.
    std::uint64_t withModuleId (std::uint32_t moduleId) const noexcept
    {
        return word | ((std::uint64_t) moduleId << 32);
    }
};

// Mirror of BitWriter: it knows only its current bit, so a skipped, reordered or resized field
// shifts everything read after it.
struct BitReader
{
    std::uint64_t word = 0;
    int bit = 0;

    // Returns a byte, so a field may be at most 8 bits wide. From the word 21, take (3) gives 5
    // and take (4) then gives 2.
    std::uint8_t take (int bits) noexcept
    {
        const auto value = (std::uint8_t) ((word >> bit) & ((1u << bits) - 1u));
        bit += bits;
        return value;
    }
};

std::uint32_t moduleIdOf (std::uint64_t word) noexcept
{
    return (std::uint32_t) (word >> 32);
}

// Floats two to a word, the earlier one in the low half.
template <size_t N, int Words>
void putFloats (SnapshotWords<Words>& words, int firstWord, const std::array<float, N>& values) noexcept
{
    for (size_t i = 0; i < N; ++i)
    {
        // Value i goes to word firstWord + i / 2, so value 5 sits in the high half of the third
        // word. The bits are combined with what is there, which is why the words must start at
        // zero.
        auto& word = words[(size_t) firstWord + i / 2];
        word |= floatBits (values[i]) << (32 * (i % 2));
    }
}

template <size_t N, int Words>
std::array<float, N> takeFloats (const SnapshotWords<Words>& words, int firstWord) noexcept
{
    std::array<float, N> values{};
    for (size_t i = 0; i < N; ++i)
        values[i] = floatAt (words[(size_t) firstWord + i / 2], (int) (32 * (i % 2)));
    return values;
}

// NaN takes the lower bound; infinities clamp like any value.
double clampSane (double value, double low, double high) noexcept
{
    return std::isnan (value) ? low : std::clamp (value, low, high);
}

double finiteOrZero (double value) noexcept
{
    return std::isfinite (value) ? value : 0.0;
}

// The encoder and decoder of the filter word both derive their logarithmic scales from these four
// bounds, so a change here moves the meaning of every code on both sides.
constexpr double minDisplayCutoff = 10.0;
constexpr double maxDisplayCutoff = 161280.0;
constexpr double minResonanceFactor = 0.5263157894736842;
constexpr double maxResonanceFactor = 50.0;
// 20 * 1638.35 = 32767, the largest signed 16-bit code. The step is the rounded reciprocal of the
// scale, so the two must change together.
constexpr double envelopeBScale = 1638.35;
constexpr double envelopeBStep = 0.0006103702;
} // namespace

//==============================================================================
SnapshotWords<carouselWords> packCarouselSnapshot (const CarouselSnapshot& r, std::uint32_t moduleId) noexcept
{
    SnapshotWords<carouselWords> words{};
    BitWriter bits;
    // Three bits hold 0 to 7 and four hold 0 to 15.
    bits.put (r.window.firstStep, 3).put (r.window.length, 4).put (r.absoluteStep, 3).put (r.position, 3);
    bits.put (0, 8).put (r.directionMode, 3); // bits 13-20 are unused
    bits.flag (r.resetPending).flag (r.running).flag (r.pingPongDescending).flag (r.clockConnected);
    // With these flags the fields fill bits 0 to 31 exactly (13 + 8 + 3 + 8), so the eight unused
    // bits are the only room left below the module id.
    bits.flag (r.stepSeen).flag (r.periodMeasured).flag (r.lastGateOn).flag (r.valid);
    words[0] = bits.withModuleId (moduleId);
    // Word 0 is taken, so the six floats fill words 1 to 3.
    putFloats<6, carouselWords> (
        words, 1,
        {r.internalTempo, r.shownTempo, r.gateFraction, r.lastGateFraction, r.lastGateLengthMs, r.gateTimeLeftMs});
    return words;
}

CarouselSnapshot unpackCarouselSnapshot (const SnapshotWords<carouselWords>& words, std::uint32_t& moduleId) noexcept
{
    CarouselSnapshot r;
    BitReader bits{words[0]};
    r.window.firstStep = bits.take (3);
    r.window.length = bits.take (4);
    r.absoluteStep = bits.take (3);
    r.position = bits.take (3);
    // The result is dropped on purpose: the call moves the reader over the unused bits to bit 21,
    // where directionMode starts.
    bits.take (8);
    r.directionMode = bits.take (3);
    r.resetPending = bits.take (1);
    r.running = bits.take (1);
    r.pingPongDescending = bits.take (1);
    r.clockConnected = bits.take (1);
    r.stepSeen = bits.take (1);
    r.periodMeasured = bits.take (1);
    r.lastGateOn = bits.take (1);
    r.valid = bits.take (1);
    moduleId = moduleIdOf (words[0]);
    const auto f = takeFloats<6, carouselWords> (words, 1);
    r.internalTempo = f[0];
    r.shownTempo = f[1];
    r.gateFraction = f[2];
    r.lastGateFraction = f[3];
    r.lastGateLengthMs = f[4];
    r.gateTimeLeftMs = f[5];
    return r;
}

//==============================================================================
SnapshotWords<saturatingFilterWords> packSaturatingFilterSnapshot (const SaturatingFilterSnapshot& r) noexcept
{
    SnapshotWords<saturatingFilterWords> words{};
    putFloats<6, saturatingFilterWords> (words, 0, {r.cutoffHz, r.resonance, r.drive, r.fourth, r.fifth, r.sampleRate});
    // The six floats end in word 2. The count takes bits 0 to 7 of word 3 and valid bit 8; this
    // record carries no module id.
    words[3] = BitWriter{}.put (r.channels, 8).flag (r.valid).word;
    return words;
}

SaturatingFilterSnapshot unpackSaturatingFilterSnapshot (const SnapshotWords<saturatingFilterWords>& words) noexcept
{
    const auto f = takeFloats<6, saturatingFilterWords> (words, 0);
    // The values are positional: the record's first six members must keep the order in which the
    // pack function lists them. Swapping two floats would still compile and show up only as wrong
    // readings.
    SaturatingFilterSnapshot r{f[0], f[1], f[2], f[3], f[4], f[5]};
    BitReader bits{words[3]};
    r.channels = bits.take (8);
    r.valid = bits.take (1);
    return r;
}

//==============================================================================
SnapshotWords<twinFilterWords> packTwinFilterSnapshot (const TwinFilterSnapshot& r) noexcept
{
    SnapshotWords<twinFilterWords> words{};
    putFloats<8, twinFilterWords> (
        words, 0, {r.cutoffHz, r.cutoffAHz, r.cutoffBHz, r.resonance, r.morph, r.spread, r.drive, r.level});
    // The ninth float shares the last word with the channel count (bits 32-39) and valid (bit 40).
    words[4] =
        floatBits (r.sampleRate) | ((std::uint64_t) r.channels << 32) | ((std::uint64_t) (r.valid != 0 ? 1 : 0) << 40);
    return words;
}

TwinFilterSnapshot unpackTwinFilterSnapshot (const SnapshotWords<twinFilterWords>& words) noexcept
{
    const auto f = takeFloats<8, twinFilterWords> (words, 0);
    TwinFilterSnapshot r{f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7]};
    // Only the low half is read as the float, so the count and flag above it do not matter.
    r.sampleRate = floatAt (words[4], 0);
    // The cast to a byte cuts off the valid flag at bit 40.
    r.channels = (std::uint8_t) (words[4] >> 32);
    r.valid = (std::uint8_t) ((words[4] >> 40) & 1u);
    return r;
}

//==============================================================================
SnapshotWords<ridgeFilterWords> packRidgeFilterSnapshot (const RidgeFilterSnapshot& r) noexcept
{
    SnapshotWords<ridgeFilterWords> words{};
    // Ten floats fill words 0 to 4; the three bands are values 1 to 3 and the three shapes 4 to 6,
    // the indices that the unpack function uses.
    putFloats<10, ridgeFilterWords> (words, 0,
                                     {r.baseHz, r.bandHz[0], r.bandHz[1], r.bandHz[2], r.shapes[0], r.shapes[1],
                                      r.shapes[2], r.drive, r.level, r.sampleRate});
    words[5] = BitWriter{}.put (r.channels, 8).flag (r.valid).word;
    return words;
}

RidgeFilterSnapshot unpackRidgeFilterSnapshot (const SnapshotWords<ridgeFilterWords>& words) noexcept
{
    const auto f = takeFloats<10, ridgeFilterWords> (words, 0);
    RidgeFilterSnapshot r;
    r.baseHz = f[0];
    r.bandHz = {f[1], f[2], f[3]};
    r.shapes = {f[4], f[5], f[6]};
    r.drive = f[7];
    r.level = f[8];
    r.sampleRate = f[9];
    BitReader bits{words[5]};
    r.channels = bits.take (8);
    r.valid = bits.take (1);
    return r;
}

//==============================================================================
SnapshotWords<toneFilterWords> packToneFilterSnapshot (const ToneFilterSnapshot& r) noexcept
{
    SnapshotWords<toneFilterWords> words{};
    putFloats<12, toneFilterWords> (words, 0,
                                    {r.pivotHz, r.coefficient, r.leftTiltDb, r.rightTiltDb, r.leftLowGain,
                                     r.rightLowGain, r.leftHighGain, r.rightHighGain, r.drive, r.mix, r.level,
                                     r.sampleRate});
    // Twelve floats fill words 0 to 5, so the small fields start word 6, with rightUnconnected in
    // bit 8 and valid in bit 9.
    words[6] = BitWriter{}.put (r.channels, 8).flag (r.rightUnconnected).flag (r.valid).word;
    return words;
}

ToneFilterSnapshot unpackToneFilterSnapshot (const SnapshotWords<toneFilterWords>& words) noexcept
{
    const auto f = takeFloats<12, toneFilterWords> (words, 0);
    ToneFilterSnapshot r{f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9], f[10], f[11]};
    BitReader bits{words[6]};
    r.channels = bits.take (8);
    r.rightUnconnected = bits.take (1);
    r.valid = bits.take (1);
    return r;
}

//==============================================================================
SnapshotWords<phaseCanopyWords> packPhaseCanopySnapshot (const PhaseCanopySnapshot& r) noexcept
{
    SnapshotWords<phaseCanopyWords> words{};
    putFloats<14, phaseCanopyWords> (words, 0,
                                     {r.rateHz, r.sweepPhase, r.centreHz, r.depth, r.span, r.feedback, r.mix, r.stereo,
                                      r.level, r.sampleRate, r.leftSweptHz, r.rightSweptHz, r.leftCoefficient,
                                      r.rightCoefficient});
    // Word 7 follows the fourteen floats. The two counts take a byte each, so the four flags lie
    // in bits 16 to 19 in the order they are put.
    words[7] = BitWriter{}
                   .put (r.channels, 8)
                   .put (r.stageCount, 8)
                   .flag (r.rightUnconnected)
                   .flag (r.resetHigh)
                   .flag (r.crossfadeActive)
                   .flag (r.valid)
                   .word;
    return words;
}

PhaseCanopySnapshot unpackPhaseCanopySnapshot (const SnapshotWords<phaseCanopyWords>& words) noexcept
{
    const auto f = takeFloats<14, phaseCanopyWords> (words, 0);
    PhaseCanopySnapshot r{f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9], f[10], f[11], f[12], f[13]};
    BitReader bits{words[7]};
    r.channels = bits.take (8);
    r.stageCount = bits.take (8);
    r.rightUnconnected = bits.take (1);
    r.resetHigh = bits.take (1);
    r.crossfadeActive = bits.take (1);
    r.valid = bits.take (1);
    return r;
}

//==============================================================================
SnapshotWords<harmonicWords> packHarmonicSnapshot (const HarmonicSnapshot& r, std::uint32_t moduleId) noexcept
{
    SnapshotWords<harmonicWords> words{};
    putFloats<8, harmonicWords> (words, 0, {r.f0, r.tilt, r.focus, r.width, r.stretch, r.fold, r.level, r.sampleRate});
    // The first eight floats end in word 3, so the sixteen amplitudes fill words 4 to 11 and the
    // small fields get word 12. A change in the number of floats moves both start indices, here
    // and in the unpack function.
    putFloats<16, harmonicWords> (words, 4, r.amplitudes);
    words[12] = BitWriter{}
                    .put (r.channels, 8)
                    .put (r.partialCount, 8)
                    .put (r.activePartials, 8)
                    .flag (r.fading)
                    .flag (r.syncHigh)
                    .flag (r.valid)
                    .withModuleId (moduleId);
    return words;
}

HarmonicSnapshot unpackHarmonicSnapshot (const SnapshotWords<harmonicWords>& words, std::uint32_t& moduleId) noexcept
{
    const auto f = takeFloats<8, harmonicWords> (words, 0);
    HarmonicSnapshot r{f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7]};
    r.amplitudes = takeFloats<16, harmonicWords> (words, 4);
    BitReader bits{words[12]};
    r.channels = bits.take (8);
    r.partialCount = bits.take (8);
    r.activePartials = bits.take (8);
    r.fading = bits.take (1);
    r.syncHigh = bits.take (1);
    r.valid = bits.take (1);
    moduleId = moduleIdOf (words[12]);
    return r;
}

//==============================================================================
SnapshotWords<prismWords> packPrismSnapshot (const PrismSnapshot& r, std::uint32_t moduleId) noexcept
{
    SnapshotWords<prismWords> words{};
    putFloats<12, prismWords> (words, 0,
                               {r.frequency, r.x, r.y, r.warp, r.edge, r.fmDepth, r.level, r.subLevel, r.sampleRate,
                                r.main, r.quadrature, r.sub});
    // The doubles take a whole word each and keep their full precision; halving them into floats
    // would round them.
    words[6] = doubleBits (r.mainPhase);
    words[7] = doubleBits (r.subPhase);
    words[8] = doubleBits (r.mipLevel);
    words[9] = BitWriter{}.put (r.channels, 8).flag (r.syncHigh).flag (r.valid).withModuleId (moduleId);
    return words;
}

PrismSnapshot unpackPrismSnapshot (const SnapshotWords<prismWords>& words, std::uint32_t& moduleId) noexcept
{
    const auto f = takeFloats<12, prismWords> (words, 0);
    PrismSnapshot r{f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9], f[10], f[11]};
    r.mainPhase = doubleOf (words[6]);
    r.subPhase = doubleOf (words[7]);
    r.mipLevel = doubleOf (words[8]);
    BitReader bits{words[9]};
    r.channels = bits.take (8);
    r.syncHigh = bits.take (1);
    r.valid = bits.take (1);
    moduleId = moduleIdOf (words[9]);
    return r;
}

//==============================================================================
SnapshotWords<sidebandWords> packSidebandSnapshot (const SidebandSnapshot& r, std::uint32_t moduleId) noexcept
{
    SnapshotWords<sidebandWords> words{};
    // The 22 floats fill words 0 to 10: fifteen single values, the six block peaks and spare,
    // which takes the high half of word 10. The doubles can therefore start at word 11.
    putFloats<22, sidebandWords> (
        words, 0, {r.leftHz,        r.rightHz,       r.spread,        r.shiftCvDepth,  r.regeneration,  r.damping,
                   r.mix,           r.level,         r.sampleRate,    r.leftInput,     r.rightInput,    r.plusLeft,
                   r.plusRight,     r.minusLeft,     r.minusRight,    r.blockPeaks[0], r.blockPeaks[1], r.blockPeaks[2],
                   r.blockPeaks[3], r.blockPeaks[4], r.blockPeaks[5], r.spare});
    words[11] = doubleBits (r.leftPhase);
    words[12] = doubleBits (r.rightPhase);
    words[13] = BitWriter{}
                    .put (r.channels, 8)
                    .flag (r.normalled)
                    .flag (r.resetHigh)
                    .flag (r.limited)
                    .flag (r.valid)
                    .withModuleId (moduleId);
    return words;
}

SidebandSnapshot unpackSidebandSnapshot (const SnapshotWords<sidebandWords>& words, std::uint32_t& moduleId) noexcept
{
    const auto f = takeFloats<22, sidebandWords> (words, 0);
    SidebandSnapshot r{f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9], f[10], f[11], f[12], f[13], f[14]};
    // The peaks follow the fifteen values used above, so peak 0 is value 15 and peak 5 is value
    // 20.
    for (size_t i = 0; i < 6; ++i)
        r.blockPeaks[i] = f[15 + i];
    r.spare = f[21];
    r.leftPhase = doubleOf (words[11]);
    r.rightPhase = doubleOf (words[12]);
    BitReader bits{words[13]};
    r.channels = bits.take (8);
    r.normalled = bits.take (1);
    r.resetHigh = bits.take (1);
    r.limited = bits.take (1);
    r.valid = bits.take (1);
    moduleId = moduleIdOf (words[13]);
    return r;
}

//==============================================================================
// Words 0-7 the sixteen floats, word 8 the read position and output, word 9 the eight cell
// channel counts in 5 bits each, word 10 the other small fields and the module id.
SnapshotWords<memoryWords> packMemorySnapshot (const MemorySnapshot& r, std::uint32_t moduleId) noexcept
{
    SnapshotWords<memoryWords> words{};
    putFloats<8, memoryWords> (words, 0, r.cellVolts);
    putFloats<8, memoryWords> (words, 4, r.parameters);
    words[8] = floatPair (r.readPosition, r.readOutput);
    // Eight counts of 5 bits need 40 bits, too many to sit below a module id, so they have a word
    // to themselves. Five bits are needed because a count of 16 does not fit in four.
    BitWriter counts;
    for (auto count : r.cellChannels)
        counts.put (count, 5);
    words[9] = counts.word;
    // These fields use 25 bits, which leaves the upper half free for the id.
    words[10] = BitWriter{}
                    .put (r.writeCell, 3)
                    .put (r.readChannels, 5)
                    .put (r.writeLength, 4)
                    .put (r.filledMask, 8)
                    .flag (r.trackMode)
                    .flag (r.freeze)
                    .flag (r.clear)
                    .flag (r.clip)
                    .flag (r.valid)
                    .withModuleId (moduleId);
    return words;
}

MemorySnapshot unpackMemorySnapshot (const SnapshotWords<memoryWords>& words, std::uint32_t& moduleId) noexcept
{
    MemorySnapshot r;
    r.cellVolts = takeFloats<8, memoryWords> (words, 0);
    r.parameters = takeFloats<8, memoryWords> (words, 4);
    r.readPosition = floatAt (words[8], 0);
    r.readOutput = floatAt (words[8], 32);
    // The counts need their own reader, since each reader tracks its position in a single word.
    BitReader counts{words[9]};
    for (auto& count : r.cellChannels)
        count = counts.take (5);
    BitReader bits{words[10]};
    r.writeCell = bits.take (3);
    r.readChannels = bits.take (5);
    r.writeLength = bits.take (4);
    r.filledMask = bits.take (8);
    r.trackMode = bits.take (1);
    r.freeze = bits.take (1);
    r.clear = bits.take (1);
    r.clip = bits.take (1);
    r.valid = bits.take (1);
    moduleId = moduleIdOf (words[10]);
    return r;
}

//==============================================================================
std::uint64_t encodeOutputReading (float volts, int channels) noexcept
{
    // An infinity becomes 0 and not the 20 limit, as does NaN.
    const float clamped = std::isfinite (volts) ? std::clamp (volts, -20.0f, 20.0f) : 0.0f;
    // Channels are cut to a byte before widening; a negative int would otherwise fill the upper
    // bits through sign extension.
    return floatBits (clamped) | ((std::uint64_t) (std::uint8_t) channels << 32);
}

OutputReading decodeOutputReading (std::uint64_t word) noexcept
{
    return {floatAt (word, 0), (std::uint8_t) (word >> 32)};
}

// Layout from bit 0: cutoff 16 bits, resonance 14, drive 8, sample rate 20, channels 5, and valid
// in bit 63. The codes are combined without masks, so the clamps are what keeps each one inside
// its field. An invalid reading is the word 0, which the decoder recognises by its clear top bit.
std::uint64_t encodeFilterDisplayWord (float cutoffHz, float resonanceFactor, float driveFactor, float sampleRate,
                                       int channels, bool valid) noexcept
{
    if (! valid)
        return 0;
    const double cutoff = clampSane (cutoffHz, minDisplayCutoff, maxDisplayCutoff);
    const double resonance = clampSane (resonanceFactor, minResonanceFactor, maxResonanceFactor);
    // Maps a factor of 1 to 9 onto 0 to 1. A factor of 5 gives 0.5 and the code 128, which decodes
    // to about 5.016.
    const double drive = clampSane ((driveFactor - 1.0) * 0.125, 0.0, 1.0);
    const double rate = clampSane (sampleRate, 8000.0, 384000.0);

    // On the logarithmic scale each code step is the same ratio, about 0.015 percent, so low
    // cutoffs keep as much relative precision as high ones. 10 Hz gives code 0, 161280 Hz gives
    // 65535, and about 1270 Hz lies halfway.
    const auto cutoffCode = (std::uint64_t) std::llround (std::log (cutoff / minDisplayCutoff) /
                                                          std::log (maxDisplayCutoff / minDisplayCutoff) * 65535.0);
    const auto resonanceCode = (std::uint64_t) std::llround (
        std::log (resonance / minResonanceFactor) / std::log (maxResonanceFactor / minResonanceFactor) * 16383.0);
    const auto driveCode = (std::uint64_t) std::llround (drive * 255.0);
    // Stored in half hertz: 44100 becomes 88200, and the upper bound of 384000 becomes 768000,
    // which still fits in 20 bits.
    const auto rateCode = (std::uint64_t) std::llround (2.0 * rate);
    const auto count = (std::uint64_t) std::clamp (channels, 1, 16);

    return cutoffCode | (resonanceCode << 16) | (driveCode << 30) | (rateCode << 38) | (count << 58) |
           (std::uint64_t{1} << 63);
}

FilterDisplay decodeFilterDisplayWord (std::uint64_t word) noexcept
{
    if ((word >> 63) == 0)
        return {};
    FilterDisplay display;
    // Inverse of the encoder's logarithm: code 0 gives exp (0) = 1 and so the lower bound, and the
    // top code gives the upper bound.
    display.cutoffHz = (float) (minDisplayCutoff * std::exp ((double) (word & 0xFFFF) / 65535.0 *
                                                             std::log (maxDisplayCutoff / minDisplayCutoff)));
    display.resonanceFactor =
        (float) (minResonanceFactor * std::exp ((double) ((word >> 16) & 0x3FFF) / 16383.0 *
                                                std::log (maxResonanceFactor / minResonanceFactor)));
    display.driveFactor = (float) ((double) ((word >> 30) & 0xFF) / 255.0 * 8.0 + 1.0);
    display.sampleRate = (float) ((double) ((word >> 38) & 0xFFFFF) * 0.5);
    display.channels = (std::uint8_t) ((word >> 58) & 0x1F);
    display.valid = true;
    return display;
}

// Output A keeps its full float in bits 0 to 31, while B is rounded to a signed 16-bit code in
// bits 32 to 47; channels and stage take the last two bytes. There is no valid bit, so a zero word
// decodes as outputs of 0.
std::uint64_t encodeEnvelopeDisplayWord (float outputA, float outputB, int channelsA, int stage) noexcept
{
    const float a = std::isfinite (outputA) ? std::clamp (outputA, 0.0f, 10.0f) : 0.0f;
    const double b = std::clamp (finiteOrZero (outputB), -20.0, 20.0);
    // An output of 5 gives 8191.75 and so code 8192, which decodes to about 5.00015.
    const auto bCode = (std::int16_t) std::lround (b * envelopeBScale);
    // The code passes through an unsigned 16-bit type first, because widening a negative one
    // directly would set all the bits above it.
    return floatBits (a) | ((std::uint64_t) (std::uint16_t) bCode << 32) |
           ((std::uint64_t) (std::uint8_t) channelsA << 48) | ((std::uint64_t) (std::uint8_t) stage << 56);
}

EnvelopeDisplay decodeEnvelopeDisplayWord (std::uint64_t word) noexcept
{
    EnvelopeDisplay display;
    display.outputA = floatAt (word, 0);
    // The step back to a signed 16-bit type restores the sign, so 0xFFFF reads as -1 and not
    // 65535.
    display.outputB = (float) ((double) (std::int16_t) (std::uint16_t) (word >> 32) * envelopeBStep);
    display.channels = (std::uint8_t) (word >> 48);
    display.stage = (std::uint8_t) (word >> 56);
    return display;
}

// Fields from bit 0: a 12 bits, b 16, c 12, d 11, e 11, which ends at bit 61; bit 62 stays clear
// and bit 63 marks the word as valid.
std::uint64_t encodeTerrainDisplayWord (float a, float b, float c, float d, float e) noexcept
{
    // Maps low to 1 onto 0 to scale, where scale is the largest code of the field's width; a
    // larger scale would run into the next field. NaN and infinities count as 0 before the clamp.
    const auto code = [] (double value, double low, double scale) {
        return (std::uint64_t) std::llround ((std::clamp (finiteOrZero (value), low, 1.0) - low) / (1.0 - low) * scale);
    };
    return code (a, 0.0, 4095.0) | (code (b, 0.0, 65535.0) << 12) | (code (c, -1.0, 4095.0) << 28) |
           (code (d, 0.0, 2047.0) << 40) | (code (e, 0.0, 2047.0) << 51) | (std::uint64_t{1} << 63);
}

TerrainDisplay decodeTerrainDisplayWord (std::uint64_t word) noexcept
{
    TerrainDisplay display;
    display.a = (float) ((double) (word & 0xFFF) / 4095.0);
    display.b = (float) ((double) ((word >> 12) & 0xFFFF) / 65535.0);
    // Undoes the range of -1 to 1. A value of 0 is encoded as 2048, since 2047.5 rounds up, and
    // comes back as about 0.00024, so it is not exactly 0.
    display.c = (float) ((double) ((word >> 28) & 0xFFF) / 4095.0 * 2.0 - 1.0);
    display.d = (float) ((double) ((word >> 40) & 0x7FF) / 2047.0);
    display.e = (float) ((double) ((word >> 51) & 0x7FF) / 2047.0);
    // The other fields are decoded even when this is false: a zero word gives c = -1, so valid has
    // to be checked before they are used.
    display.valid = (word >> 63) != 0;
    return display;
}

} // namespace vemla::orvek
