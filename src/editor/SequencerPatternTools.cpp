/*
 * Computes new step and lane contents from arguments taken by value or const reference, so the
 * caller's bank stays as it was until the result is written back. Functions that take a track
 * length clamp it themselves, so a raw length of 0 or 200 cannot index outside the array. The
 * random shape and the mutation seed a generator from their arguments alone, which makes the same
 * inputs give the same result.
 */
#include "SequencerPatternTools.h"

#include "modules/dsp/SlotRandom.h"

#include <algorithm>

namespace vemla::orvek
{

// The reference points into the shared bank without extending its life, so the caller must keep
// its pointer; the default is a function static and outlives the call.
const SequencerBank& sequencerBankOrDefault (const std::shared_ptr<const SequencerBank>& bank)
{
    static const SequencerBank defaultBank = makeDefaultSequencerBank();
    return bank != nullptr ? *bank : defaultBank;
}

int editedSequencerPattern (const SequencerBank& bank) noexcept
{
    return std::min<int> (bank.currentPattern, sequencerPatterns - 1);
}

int sequencerTrackLength (const SequencerTrackSettings& track) noexcept
{
    return std::clamp<int> (track.length, 1, sequencerSteps);
}

bool isFourPulseStep (int step, int trackLength) noexcept
{
    const auto n = std::clamp (trackLength, 1, sequencerSteps);
    const auto k = std::min (n, 4);
    // With n = 16, k = 4 the pulses are 0, 4, 8, 12; with n = 6 they are 0, 2, 3, 5. The step >= 0
    // test matters because a negative remainder would also be below k.
    return step >= 0 && step < n && (k * step) % n < k;
}

SequencerTrackSteps fillFourPulses (SequencerTrackSteps steps, int trackLength)
{
    // Runs over the whole array, so gates past the track length are cleared too.
    for (int i = 0; i < sequencerSteps; ++i)
        steps[(size_t) i].gate = isFourPulseStep (i, trackLength) ? 1 : 0;
    return steps;
}

SequencerTrackSteps mergeFourPulses (SequencerTrackSteps steps, int trackLength)
{
    for (int i = 0; i < sequencerSteps; ++i)
        if (isFourPulseStep (i, trackLength))
            steps[(size_t) i].gate = 1;
    return steps;
}

SequencerTrackSteps clearTrackGates (SequencerTrackSteps steps)
{
    for (auto& step : steps)
        step.gate = 0;
    return steps;
}

SequencerTrackSteps shiftTrackEarlier (SequencerTrackSteps steps, int trackLength)
{
    const auto n = std::clamp (trackLength, 1, sequencerSteps);
    // Whole steps move, not just gates, and the first wraps to place n - 1; steps from n on stay
    // put.
    if (n > 1)
        std::rotate (steps.begin(), steps.begin() + 1, steps.begin() + n);
    return steps;
}

SequencerTrackSteps shiftTrackLater (SequencerTrackSteps steps, int trackLength)
{
    const auto n = std::clamp (trackLength, 1, sequencerSteps);
    if (n > 1)
        std::rotate (steps.begin(), steps.begin() + (n - 1), steps.begin() + n);
    return steps;
}

SequencerLaneValues makeLaneShape (LaneShape shape, std::uint32_t moduleId, int pattern, int lane)
{
    SequencerLaneValues values{};
    auto state =
        ((std::uint32_t) (lane + 1) * 0xC2B2AE35u) ^ (moduleId * 0x9E3779B9u) ^ ((std::uint32_t) pattern * 0x85EBCA6Bu);

    for (int i = 0; i < sequencerSteps; ++i)
    {
        int value = 0;
        switch (shape)
        {
        case LaneShape::rampUp:
            value = 127 * i / 15;
            break;
        case LaneShape::rampDown:
            // 1905 is 127 * 15. Subtracting before the division mirrors the upward ramp exactly: i
            // = 1 gives 1778 / 15 = 118, where 127 - 127 / 15 would give 119.
            value = (1905 - 127 * i) / 15;
            break;
        case LaneShape::triangle:
            value = 127 * (i < 8 ? i : 15 - i) / 7;
            break;
        case LaneShape::random:
            state = xorshiftStep (state);
            value = (int) (state & 127u);
            break;
        }
        values[(size_t) i] = (std::uint8_t) value;
    }
    return values;
}

SequencerTrackSteps mutateTrack (const SequencerTrackSteps& steps, int trackLength, std::uint32_t moduleId, int track,
                                 int pattern)
{
    const auto n = std::clamp (trackLength, 1, sequencerSteps);
    auto state =
        (moduleId * 0x9E3779B9u) ^ ((std::uint32_t) track * 0x85EBCA6Bu) ^ ((std::uint32_t) pattern * 0xC2B2AE35u);
    // Mixing in the present content makes a repeated mutation differ, since each result seeds the
    // next.
    for (const auto& step : steps)
        state ^= ((std::uint32_t) step.gate << 24) | ((std::uint32_t) step.velocity << 8) | step.note;

    auto result = steps;
    bool anyGate = false;
    for (int i = 0; i < n; ++i)
    {
        state = xorshiftStep (state);
        const auto s = state;
        auto& step = result[(size_t) i];
        // One draw feeds every field through different shifts: s = 7 gives gate 1, note 48,
        // velocity 72, probability 60, ratchet 1, offset -12 and condition 2.
        step.gate = s % 100 < 38 ? 1 : 0;
        step.note = (std::uint8_t) ((s >> 7) % 37 + 48);
        step.velocity = (std::uint8_t) ((s >> 13) % 56 + 72);
        step.probability = (std::uint8_t) ((s >> 19) % 41 + 60);
        step.ratchet = (std::uint8_t) (((s >> 25) & 3u) + 1);
        step.timingOffset = (std::int8_t) ((int) ((s >> 16) % 25) - 12);
        step.condition = s % 7 == 0 ? (std::uint8_t) ((s >> 10) % 6 + 2) : 0;
        anyGate = anyGate || step.gate != 0;
    }
    for (int i = n; i < sequencerSteps; ++i)
        result[(size_t) i].gate = 0;
    if (! anyGate)
        result[0].gate = 1;
    return result;
}

} // namespace vemla::orvek
