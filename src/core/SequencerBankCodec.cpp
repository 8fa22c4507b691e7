// The byte stream of a sequencer bank. Version 15 is written; every older version is read at its
// exact length only. Multi-byte numbers are little-endian; a flag is written as 0 or 1 and any
// non-zero byte reads as set.

#include "SequencerBank.h"

namespace vemla::orvek
{
namespace
{
// The byte counts of one pattern in a given version. A larger count only appends fields to a
// smaller one's record, which is why readPattern can test the counts with >= instead of asking for
// the version.
struct PatternLayout
{
    int trackBytes; // 4: length, divisor, direction, mute; 5: + solo; 6: + start; 7: + cvLink
    int stepBytes; // 7: gate .. slide; 9: + timing offset, condition; 10: + skip
    int laneBytes; // 0; 76: values, slew, length, divisor; 80: + curve; 84: + direction

    // For version 15: 16 * 7 + 256 * 10 + 84 = 2756 bytes.
    int bytes() const { return sequencerTracks * trackBytes + sequencerTracks * sequencerSteps * stepBytes + laneBytes; }
};

// The default case serves version 15 alone, as decodeSequencerBank turns away numbers outside
// 1..15. A newer layout would need version 15 to get a case of its own first.
PatternLayout patternLayoutOfVersion (int version)
{
    switch (version)
    {
        case 1: return { 4, 7, 0 };
        case 2: case 3: case 4: case 5: return { 5, 7, 0 };
        case 6: case 7: case 8: return { 5, 9, 0 };
        case 9: case 10: return { 5, 9, 76 };
        case 11: return { 5, 9, 80 };
        case 12: return { 5, 9, 84 };
        case 13: return { 6, 9, 84 };
        case 14: return { 7, 9, 84 };
        default: return { 7, 10, 84 };
    }
}

// Versions 1 and 2 hold a single pattern behind the version byte.
bool holdsWholeBank (int version) { return version >= 3; }

int headerBytesOfVersion (int version)
{
    if (! holdsWholeBank (version))
        return 1;
    // The terms are the version and current pattern, the chain with its length and switch,
    // repeats, scene masks, recording with its armed track, and replace. They must add up to what
    // readWholeBank reads before the patterns: 12 bytes for version 4, 23 for version 8, 39 from
    // version 10 on.
    return 2 + (version >= 4 ? 2 + sequencerChainPositions : 0) + (version >= 8 ? sequencerPatterns : 0)
         + (version >= 10 ? 2 * sequencerChainPositions : 0) + (version >= 5 ? 2 : 0) + (version >= 7 ? 1 : 0);
}

// Version 1 gives 1 + 1856 = 1857 bytes, version 15 gives 39 + 8 * 2756 = 22087. The decoder
// compares this with the block's size, and that comparison is what keeps Reader within its data.
size_t streamBytesOfVersion (int version)
{
    const int patterns = holdsWholeBank (version) ? sequencerPatterns : 1;
    return (size_t) (headerBytesOfVersion (version) + patterns * patternLayoutOfVersion (version).bytes());
}

// Writes into a block that already has its full size: nothing here grows it or checks the
// position.
struct Writer
{
    juce::MemoryBlock& block;
    size_t position = 0;

    // Keeps the low eight bits only, so a value has to fit a byte before it comes here.
    void byte (int value) { static_cast<std::uint8_t*> (block.getData())[position++] = (std::uint8_t) value; }
    void flag (std::uint8_t value) { byte (value != 0 ? 1 : 0); }
    void word (std::uint16_t value)
    {
        byte (value & 0xff);
        byte (value >> 8);
    }
};

// Reads within a stream whose length was checked against its version first.
struct Reader
{
    const std::uint8_t* data;
    size_t position = 0;

    std::uint8_t byte() { return data[position++]; }
    std::uint8_t flag() { return byte() != 0 ? 1 : 0; }
    std::uint16_t word()
    {
        // The low byte is read in its own statement because the operands of | have no fixed order
        // of evaluation; in one expression the two bytes could be swapped.
        const auto low = byte();
        return (std::uint16_t) (low | (byte() << 8));
    }
};

// The order of fields must match readPattern exactly, since the stream has no tags or separators.
// Solo, start and cvLink close the track record in the order in which versions added them.
void writePattern (Writer& out, const SequencerPattern& pattern)
{
    for (auto& track : pattern.tracks)
    {
        out.byte (track.length);
        out.byte (track.divisor);
        out.byte (track.direction);
        out.flag (track.mute);
        out.flag (track.solo);
        out.byte (track.start);
        out.flag (track.cvLink);
    }

    for (auto& trackSteps : pattern.steps)
        for (auto& step : trackSteps)
        {
            out.flag (step.gate);
            out.byte (step.note);
            out.byte (step.gateLength);
            out.byte (step.velocity);
            out.byte (step.probability);
            out.byte (step.ratchet);
            out.flag (step.slide);
            // Shifts -45..45 to 0..90, so the signed offset is stored as a plain byte.
            out.byte (step.timingOffset + 45);
            out.byte (step.condition);
            out.flag (step.skip);
        }

    // Lane fields are grouped by kind, not by lane: all 64 values come first, then four slews,
    // four lengths and so on.
    for (auto& lane : pattern.laneValues)
        for (auto value : lane)
            out.byte (value);
    for (auto slew : pattern.laneSlew)
        out.flag (slew);
    for (auto length : pattern.laneLength)
        out.byte (length);
    for (auto divisor : pattern.laneDivisor)
        out.byte (divisor);
    for (auto curve : pattern.laneCurve)
        out.byte (curve);
    for (auto direction : pattern.laneDirection)
        out.byte (direction);
}

// Fields the layout does not hold keep the values the pattern holds already.
void readPattern (Reader& in, const PatternLayout& layout, SequencerPattern& pattern)
{
    for (auto& track : pattern.tracks)
    {
        track.length = in.byte();
        track.divisor = in.byte();
        track.direction = in.byte();
        track.mute = in.flag();
        if (layout.trackBytes >= 5)
            track.solo = in.flag();
        if (layout.trackBytes >= 6)
            track.start = in.byte();
        if (layout.trackBytes >= 7)
            track.cvLink = in.flag();
    }

    for (auto& trackSteps : pattern.steps)
        for (auto& step : trackSteps)
        {
            step.gate = in.flag();
            step.note = in.byte();
            step.gateLength = in.byte();
            step.velocity = in.byte();
            step.probability = in.byte();
            step.ratchet = in.byte();
            step.slide = in.flag();
            if (layout.stepBytes >= 9)
            {
                // Stored as offset + 45; wraps as a byte and is clamped when the rack is installed.
                step.timingOffset = (std::int8_t) (std::uint8_t) (in.byte() - 45);
                step.condition = in.byte();
            }
            if (layout.stepBytes >= 10)
                step.skip = in.flag();
        }

    // Versions before 9 have no lane data; reading on would take the next pattern's bytes, or run
    // past the end after the last one.
    if (layout.laneBytes == 0)
        return;

    for (auto& lane : pattern.laneValues)
        for (auto& value : lane)
            value = in.byte();
    for (auto& slew : pattern.laneSlew)
        slew = in.flag();
    for (auto& length : pattern.laneLength)
        length = in.byte();
    for (auto& divisor : pattern.laneDivisor)
        divisor = in.byte();
    if (layout.laneBytes >= 80)
        for (auto& curve : pattern.laneCurve)
            curve = in.byte();
    if (layout.laneBytes >= 84)
        for (auto& direction : pattern.laneDirection)
            direction = in.byte();
}

SequencerBank readWholeBank (Reader& in, int version)
{
    SequencerBank bank;
    bank.chain = {};
    bank.repeats = {};

    in.byte(); // version
    bank.currentPattern = in.byte();

    if (version >= 4)
    {
        bank.chainLength = in.byte();
        bank.chainOn = in.flag();
        for (auto& entry : bank.chain)
            entry = in.byte();
    }
    else
    {
        // Version 3 has no chain: the positions get the patterns in order, while chainLength stays
        // 1 and chainOn stays 0.
        bank.chain = { 0, 1, 2, 3, 4, 5, 6, 7 };
    }

    if (version >= 8)
        for (auto& count : bank.repeats)
            count = in.byte();
    else
        bank.repeats.fill (1);

    if (version >= 10)
        for (auto& mask : bank.sceneMasks)
            mask = in.word();

    // These bytes follow the scene masks although an earlier version brought them in. The reads go
    // in stream order, and a version without a part simply leaves it out.
    if (version >= 5)
    {
        bank.recordOn = in.flag();
        bank.armedTrack = in.byte();
    }
    if (version >= 7)
        bank.replace = in.flag();

    const auto layout = patternLayoutOfVersion (version);
    for (auto& pattern : bank.patterns)
        readPattern (in, layout, pattern);
    // The stream holds no fillMask, so it keeps its default of 0.
    return bank;
}
} // namespace

juce::MemoryBlock encodeSequencerBank (const SequencerBank& bank)
{
    jassert (streamBytesOfVersion (sequencerStreamVersion) == sequencerStreamBytes);

    // Allocated at full size up front, as Writer needs.
    juce::MemoryBlock block (sequencerStreamBytes, true);
    Writer out { block };
    out.byte (sequencerStreamVersion);
    out.byte (bank.currentPattern);
    out.byte (bank.chainLength);
    out.flag (bank.chainOn);
    for (auto entry : bank.chain)
        out.byte (entry);
    for (auto count : bank.repeats)
        out.byte (count);
    for (auto mask : bank.sceneMasks)
        out.word (mask);
    out.flag (bank.recordOn);
    out.byte (bank.armedTrack);
    out.flag (bank.replace);
    for (auto& pattern : bank.patterns)
        writePattern (out, pattern);

    // Catches a field added to the writing without the size constant, or the other way round.
    jassert (out.position == sequencerStreamBytes);
    return block;
}

std::optional<SequencerBank> decodeSequencerBank (const juce::var& property)
{
    const auto* block = property.getBinaryData();
    if (block == nullptr || block->getSize() == 0)
        return std::nullopt;

    // The block has at least one byte here, so the version can be read before the length is known
    // to be right.
    const auto* data = static_cast<const std::uint8_t*> (block->getData());
    const int version = data[0];
    // The range check has to stand beside the length check: a version 16 would get version 15's
    // layout and pass at 22087 bytes.
    if (version < 1 || version > sequencerStreamVersion || block->getSize() != streamBytesOfVersion (version))
        return std::nullopt;

    Reader in { data };
    if (holdsWholeBank (version))
        return readWholeBank (in, version);

    // Versions 1 and 2 hold one pattern, which replaces what it can of the default bank's pattern 0.
    auto bank = makeDefaultSequencerBank();
    // Steps over the version byte, which was read through data and not through the reader.
    in.byte(); // version
    readPattern (in, patternLayoutOfVersion (version), bank.patterns[0]);
    return bank;
}

} // namespace vemla::orvek
