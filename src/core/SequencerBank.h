#pragma once
// The matrix sequencer's programme: eight patterns of 16 tracks x 16 steps with four modulation
// lanes, the pattern chain and the recording settings. A placement shares its bank as a const
// object; every edit copies the bank, changes the copy and shares the copy.

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

namespace vemla::orvek
{

inline constexpr int sequencerTracks = 16;
inline constexpr int sequencerSteps = 16;
inline constexpr int sequencerPatterns = 8;
inline constexpr int sequencerLanes = 4;
inline constexpr int sequencerChainPositions = 8;

// Ten bytes, laid out as the engine's commands carry them.
struct SequencerStep
{
    std::uint8_t gate = 0;
    std::uint8_t skip = 0;
    std::uint8_t note = 60;
    std::uint8_t gateLength = 80; // percent of the step (of each ratchet)
    std::uint8_t velocity = 100;
    std::uint8_t probability = 100; // percent
    std::uint8_t ratchet = 1;
    std::int8_t timingOffset = 0; // hundredths of a step, -45..45
    std::uint8_t condition = 0; // ALWAYS, FIRST, 1:2, 2:2, 1:4, 2:4, 3:4, 4:4
    std::uint8_t slide = 0;

    bool operator== (const SequencerStep&) const = default;
};

// Seven bytes, laid out as the engine's commands carry them.
struct SequencerTrackSettings
{
    std::uint8_t start = 0;
    std::uint8_t length = 16;
    std::uint8_t divisor = 1;
    std::uint8_t direction = 0; // FORWARD, REVERSE, PENDULUM, RANDOM
    std::uint8_t mute = 0;
    std::uint8_t solo = 0;
    std::uint8_t cvLink = 1;

    bool operator== (const SequencerTrackSettings&) const = default;
};

static_assert (sizeof (SequencerStep) == 10);
static_assert (sizeof (SequencerTrackSettings) == 7);

struct SequencerPattern
{
    std::array<std::array<SequencerStep, sequencerSteps>, sequencerTracks> steps {}; // track-major
    std::array<SequencerTrackSettings, sequencerTracks> tracks {};
    std::array<std::array<std::uint8_t, sequencerSteps>, sequencerLanes> laneValues {}; // 0..127
    std::array<std::uint8_t, sequencerLanes> laneSlew {};
    std::array<std::uint8_t, sequencerLanes> laneLength { 16, 16, 16, 16 };
    std::array<std::uint8_t, sequencerLanes> laneDivisor { 1, 1, 1, 1 };
    std::array<std::uint8_t, sequencerLanes> laneCurve {}; // linear, squared, S-shaped
    std::array<std::uint8_t, sequencerLanes> laneDirection {};

    bool operator== (const SequencerPattern&) const = default;
};

struct SequencerBank
{
    std::array<SequencerPattern, sequencerPatterns> patterns {};
    std::array<std::uint8_t, sequencerChainPositions> chain { 0, 1, 2, 3, 4, 5, 6, 7 };
    std::array<std::uint8_t, sequencerPatterns> repeats { 1, 1, 1, 1, 1, 1, 1, 1 }; // by pattern
    std::array<std::uint16_t, sequencerChainPositions> sceneMasks {}; // by chain position: bit t mutes track t
    std::uint8_t currentPattern = 0;
    std::uint8_t chainLength = 1;
    std::uint8_t chainOn = 0;
    std::uint8_t recordOn = 0;
    std::uint8_t replace = 0; // kept only while recordOn is set
    std::uint8_t armedTrack = 0;
    std::uint16_t fillMask = 0;

    // The pattern that currentPattern selects; an index above 7 selects pattern 7.
    const SequencerPattern& selectedPattern() const;

    bool operator== (const SequencerBank&) const = default;
};

SequencerPattern makeDefaultSequencerPattern();
// Eight default patterns; pattern 0, track 0 plays steps 0, 4, 8 and 12 (notes 60, 64, 67, 72).
SequencerBank makeDefaultSequencerBank();

std::shared_ptr<const SequencerBank> makeSharedSequencerBank (const SequencerBank& bank);

// Clamping to the model's ranges; flags are left as they are.
void sanitiseSequencerStep (SequencerStep& step);
void sanitiseSequencerTrack (SequencerTrackSettings& track);
void sanitiseSequencerPattern (SequencerPattern& pattern);
void sanitiseSequencerBank (SequencerBank& bank);

inline constexpr std::uint8_t sequencerStreamVersion = 15;
inline constexpr size_t sequencerStreamBytes = 22087;

// The stream stored in a patch: version 15 written, versions 1..15 read.
juce::MemoryBlock encodeSequencerBank (const SequencerBank& bank);
// None for missing data, an unknown version or a length other than that version's exact size.
// The result is not clamped: that happens when the rack is installed.
std::optional<SequencerBank> decodeSequencerBank (const juce::var& property);

} // namespace vemla::orvek
