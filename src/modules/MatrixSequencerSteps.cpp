/*
 * Derives the chain's pattern from the step count alone, with no stored playback position, so
 * equal counts on an unchanged bank agree; two helpers read solo flags and supply lane settings.
 */
#include "modules/MatrixSequencerSteps.h"

namespace vemla::orvek
{

ChainSelection selectChainPattern (const SequencerBank& bank, std::uint64_t stepCount) noexcept
{
    if (bank.chainOn == 0)
        return {std::min<int> (bank.currentPattern, 7), 0};

    const int positions = std::clamp<int> (bank.chainLength, 1, sequencerChainPositions);
    // Repeats belong to the pattern, not the position, so a pattern chained twice lasts equally
    // long both times; 0 counts as 1.
    const auto repeatsAt = [&bank] (int position) {
        return (std::uint64_t) std::clamp<int> (bank.repeats[std::min<size_t> (bank.chain[(size_t) position], 7)], 1,
                                                16);
    };

    std::uint64_t total = 0;
    for (int i = 0; i < positions; ++i)
        total += repeatsAt (i);
    total = std::max<std::uint64_t> (total, 1);

    // With repeats 2 and 1, step 80 is bar 5 and 5 % 3 = 2; position 0 takes off 2, leaving 0, so
    // position 1 plays.
    auto bar = (stepCount / sequencerSteps) % total;
    for (int i = 0; i < positions; ++i)
    {
        const auto repeats = repeatsAt (i);
        if (repeats > bar)
            return {std::min<int> (bank.chain[(size_t) i], 7), i};
        bar -= repeats;
    }
    // Not reached, since bar starts below the sum of these same repeats.
    return {std::min<int> (bank.chain[(size_t) (positions - 1)], 7), positions - 1};
}

bool anyTrackSoloed (const SequencerPattern& pattern) noexcept
{
    return std::any_of (pattern.tracks.begin(), pattern.tracks.end(), [] (auto& track) { return track.solo != 0; });
}

SequencerTrackSettings initLanePlayOrder() noexcept
{
    // start 0, length 16, divisor 1, forward, not muted or soloed, CV linked.
    return SequencerTrackSettings{0, 16, 1, 0, 0, 0, 1};
}

} // namespace vemla::orvek
