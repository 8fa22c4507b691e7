#pragma once
// The matrix sequencer: sixteen tracks of the engine's copy of its sequencer bank, played from
// its own tempo, the host transport, MIDI clock or a clock cable, or MIDI voices passed through.

#include "core/SequencerBank.h"

#include <cstdint>

namespace vemla::orvek
{

struct ModuleContext;

// A track's step window as the position reaches it: which steps it plays at the indices first ..
// first + 3 (every index the window search looks at). It depends on the track's pattern only, so it
// is kept until the index, the pattern or the engine's bank revision moves.
struct SequencerTrackWindow
{
    std::uint64_t revision = 0; // 0: nothing kept
    std::uint64_t first = 0;
    std::uint32_t moduleId = 0;
    std::uint8_t pattern = 0;
    std::uint8_t count = 0; // playable steps
    std::uint8_t steps[4]{};
    // For the first three steps, the only ones a position can play: whether the step passes its
    // gate, probability and condition, whether a fill plays it, and its note snapped to the scale.
    std::uint8_t decisions[3]{};
    std::uint8_t notes[3]{};
    std::uint8_t ordered = 0; // the starts rise strictly, so their stretches cannot overlap
    // The step found last (window index and step) with what a sample needs of it, and the stretch
    // of track positions over which the search finds it again: spanStart <= x < spanEnd, empty when
    // nothing is kept.
    std::uint8_t foundIndex = 0;
    std::uint8_t foundStep = 0;
    std::uint8_t foundPlays = 0; // sounding, and its decision (or a fill) lets it play
    std::uint8_t foundSlide = 0;
    float foundSemitones = 0.0f; // the snapped note above middle C
    float foundVelocity = 0.0f;  // volts
    double foundStart = 0.0;     // where its stretch starts, and its length (at least 0.1)
    double foundLength = 0.1;
    double foundRatchets = 1.0;
    double foundGateLength = 0.0; // of each ratchet, as a fraction
    double spanStart = 1.0;
    double spanEnd = 0.0;
    double starts[4]{}; // where each of those steps starts: its index plus its timing offset
};

// A modulation lane's values at one whole lane position and the next, kept while the position
// stays within start <= x < end (empty when nothing is kept).
struct SequencerLaneWindow
{
    double start = 1.0;
    double end = 0.0;
    double whole = 0.0;
    float value = 0.0f;
    float next = 0.0f;
};

// A parameter rounded to a whole number, kept while its bits hold (see callKept).
struct KeptRounding
{
    float argument = 0.0f;
    std::int32_t value = 0;
    std::uint8_t kept = 0;
};

// The internal clock's tempo and steps per sample, and the advance per sample within an even and
// an odd step under swing, kept while the tempo, swing and sample rate hold (compared by bits).
struct KeptStepRate
{
    std::uint32_t tempoBits = 0;
    std::uint32_t swingBits = 0;
    std::uint64_t sampleRateBits = 0;
    std::uint8_t kept = 0;
    double tempoBpm = 0.0;
    double stepsPerSample = 0.0;
    double evenIncrement = 0.0;
    double oddIncrement = 0.0;
};

// The slot's clock and pitch state; the position (step count and fraction) and the bank index
// live in the slot itself, where MIDI start and the bank intake reach them.
struct MatrixSequencerState
{
    float lastClockInput = 0.0f;
    float lastResetInput = 0.0f;
    std::uint8_t started = 0;            // with a clock cable: set by the first clock edge
    std::uint8_t clockCableSeen = 0;     // the clock input was connected in the previous sample
    std::uint8_t intervalMeasuring = 0;  // a clock edge has been seen
    std::uint64_t samplesSinceEdge = 0;  // saturating
    double clockInterval = 0.0;          // samples between clock edges, 0 = not yet measured
    float trackPitch[sequencerTracks]{}; // the last pitch voltage of each track
    // What the windows were kept for: the bank revision, the playing pattern, the module, and the
    // scale and root their notes are snapped to. A change of any drops every window.
    std::uint64_t keptRevision = 0;
    std::uint32_t keptModuleId = 0;
    std::uint8_t keptPattern = 0;
    std::uint8_t keptScale = 0;
    std::uint8_t keptRoot = 0;
    std::uint64_t chainRevision = 0; // the chain's pattern for one bank revision and bar
    std::uint64_t chainBar = 0;
    std::uint8_t chainPattern = 0;
    std::uint8_t chainPosition = 0;
    std::uint16_t muteMask = 0; // bit t: track t muted, soloed (in the kept pattern)
    std::uint16_t soloMask = 0;
    KeptRounding clockMode, scale, root;
    KeptStepRate rate;
    float keptSampleTime = 0.0f;
    float slideCoefficient = 0.0f;
    std::uint8_t slideKept = 0;
    // Tracks that hold still: their found step never plays, their pitch follows only playing steps
    // and their position is the sequencer's own. While the position stays within every one's
    // stretch (heldStart <= position < heldEnd) their outputs are the kept ones.
    std::uint16_t heldMask = 0;
    std::uint8_t heldDirty = 1; // a stretch changed: gather the held tracks again
    double heldStart = 1.0;
    double heldEnd = 0.0;
    SequencerTrackWindow windows[sequencerTracks]{};
    SequencerLaneWindow lanes[sequencerLanes]{};
    // When every lane steps without slew at the sequencer's own rate, their outputs hold while the
    // position stays within all their windows (lanesStart <= position < lanesEnd).
    std::uint8_t lanesStill = 0;
    double lanesStart = 1.0;
    double lanesEnd = 0.0;
    float laneOutputs[sequencerLanes]{};
};

namespace matrixSequencerPorts
{
inline constexpr int clockInput = 0;
inline constexpr int resetInput = 1;
inline constexpr int runInput = 2;
inline constexpr int transposeInput = 3;
inline constexpr int firstPitchOutput = 0;
inline constexpr int firstGateOutput = 16;
inline constexpr int velocityOutput = 32;
inline constexpr int stepOutput = 33;
inline constexpr int firstModOutput = 34;
} // namespace matrixSequencerPorts

void processMatrixSequencer (ModuleContext& context) noexcept;

} // namespace vemla::orvek
