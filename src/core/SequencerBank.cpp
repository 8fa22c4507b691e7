/*
 * Builds the default and shared banks and brings a bank's values into range. Clamping runs from
 * the outside in: the bank call corrects its own fields and passes on its patterns, and each
 * pattern passes on its tracks and steps, so one call on the bank reaches them all. Amounts and
 * indices move to the nearest limit, while choices such as a direction or a condition go back to
 * entry 0.
 */
#include "SequencerBank.h"

#include <algorithm>

namespace vemla::orvek
{
namespace
{
// Needs lowest <= highest, as std::clamp does. Used where 0 is not a valid value: a length of 0
// becomes 1 and a length of 20 becomes 16.
std::uint8_t limit (std::uint8_t value, std::uint8_t lowest, std::uint8_t highest)
{
    return std::clamp (value, lowest, highest);
}

// Enumerations out of range fall back to their first entry rather than their last.
std::uint8_t orFirst (std::uint8_t value, std::uint8_t highest)
{
    return value > highest ? 0 : value;
}
} // namespace

const SequencerPattern& SequencerBank::selectedPattern() const
{
    return patterns[std::min<size_t> (currentPattern, sequencerPatterns - 1)];
}

SequencerPattern makeDefaultSequencerPattern()
{
    return {};
}

SequencerBank makeDefaultSequencerBank()
{
    SequencerBank bank;
    constexpr std::uint8_t notes[] = { 60, 64, 67, 72 };
    for (int i = 0; i < 4; ++i)
    {
        // Steps are track-major, so the first index is track 0: i = 2 sets step 8 to note 67.
        auto& step = bank.patterns[0].steps[0][(size_t) i * 4];
        step.gate = 1;
        step.note = notes[i];
    }
    return bank;
}

std::shared_ptr<const SequencerBank> makeSharedSequencerBank (const SequencerBank& bank)
{
    // Copies the bank, so later edits to the argument do not reach those who hold the shared one.
    return std::make_shared<const SequencerBank> (bank);
}

void sanitiseSequencerStep (SequencerStep& step)
{
    step.note = std::min<std::uint8_t> (step.note, 127);
    step.gateLength = limit (step.gateLength, 1, 100);
    step.velocity = std::min<std::uint8_t> (step.velocity, 127);
    step.probability = std::min<std::uint8_t> (step.probability, 100);
    step.ratchet = limit (step.ratchet, 1, 8);
    step.timingOffset = std::clamp<std::int8_t> (step.timingOffset, -45, 45);
    step.condition = orFirst (step.condition, 7);
}

void sanitiseSequencerTrack (SequencerTrackSettings& track)
{
    track.start = std::min<std::uint8_t> (track.start, 15);
    track.length = limit (track.length, 1, 16);
    track.divisor = limit (track.divisor, 1, 16);
    track.direction = orFirst (track.direction, 3);
}

void sanitiseSequencerPattern (SequencerPattern& pattern)
{
    for (auto& track : pattern.tracks)
        sanitiseSequencerTrack (track);

    for (auto& trackSteps : pattern.steps)
        for (auto& step : trackSteps)
            sanitiseSequencerStep (step);

    // Slew is a flag and so is not touched here; the other lane fields are clamped lane by lane.
    for (int lane = 0; lane < sequencerLanes; ++lane)
    {
        for (auto& value : pattern.laneValues[(size_t) lane])
            value = std::min<std::uint8_t> (value, 127);
        pattern.laneLength[(size_t) lane] = limit (pattern.laneLength[(size_t) lane], 1, 16);
        pattern.laneDivisor[(size_t) lane] = limit (pattern.laneDivisor[(size_t) lane], 1, 16);
        pattern.laneCurve[(size_t) lane] = orFirst (pattern.laneCurve[(size_t) lane], 2);
        pattern.laneDirection[(size_t) lane] = orFirst (pattern.laneDirection[(size_t) lane], 3);
    }
}

void sanitiseSequencerBank (SequencerBank& bank)
{
    bank.currentPattern = std::min<std::uint8_t> (bank.currentPattern, 7);
    bank.chainLength = limit (bank.chainLength, 1, 8);
    bank.armedTrack = std::min<std::uint8_t> (bank.armedTrack, 15);
    // Replace has no meaning without recording, so a bank that arrives with only replace set loses
    // it.
    if (bank.recordOn == 0)
        bank.replace = 0;

    for (auto& entry : bank.chain)
        entry = std::min<std::uint8_t> (entry, 7);
    for (auto& count : bank.repeats)
        count = limit (count, 1, 16);

    for (auto& pattern : bank.patterns)
        sanitiseSequencerPattern (pattern);
}

} // namespace vemla::orvek
