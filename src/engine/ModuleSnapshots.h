#pragma once
// The display records that module types leave in their slot for the editor, and how the engine
// packs them into 64-bit words. The writer (the audio thread's publication) and the readers use
// the same pack and unpack functions below, so the bit layout is decided in one place.
//
// A type that publishes a family record, or feeds the envelope and terrain words, writes its
// record for channel 0 into slot.display<Record>() every sample; the engine publishes the one
// the block's last sample left.

#include <array>
#include <cstdint>

namespace vemla::orvek
{

//==============================================================================
// What the readers return.

struct OutputReading
{
    float volts = 0.0f;        // channel 0, clamped to +-20 V
    std::uint8_t channels = 0; // 0 = no reading
};

struct FilterDisplay
{
    float cutoffHz = 0.0f;
    float resonanceFactor = 0.0f; // 1 / k
    float driveFactor = 0.0f;
    float sampleRate = 0.0f;
    std::uint8_t channels = 0;
    bool valid = false;
};

struct EnvelopeDisplay
{
    float outputA = 0.0f; // volts
    float outputB = 0.0f; // volts
    std::uint8_t channels = 0;
    std::uint8_t stage = 0;
};

struct TerrainDisplay
{
    float a = 0.0f, b = 0.0f, c = 0.0f, d = 0.0f, e = 0.0f;
    bool valid = false;
};

// A family record and whether it is a consistent copy (or the defaults of an absent module);
// false when every attempt met the writer, and then the record means nothing.
template <typename Record> struct SnapshotReading
{
    Record snapshot{};
    bool ready = true;
};

//==============================================================================
// The family records, fields in the order of their types' display records.

struct CarouselWindow
{
    std::uint8_t firstStep = 0; // 0..7
    std::uint8_t length = 8;    // 1..8

    bool operator== (const CarouselWindow&) const = default;
};

struct CarouselSnapshot
{
    CarouselWindow window;
    std::uint8_t absoluteStep = 0;
    std::uint8_t position = 0;
    std::uint8_t directionMode = 0;
    std::uint8_t resetPending = 0;
    std::uint8_t running = 0;
    std::uint8_t pingPongDescending = 0;
    std::uint8_t clockConnected = 0;
    std::uint8_t valid = 0;
    float internalTempo = 0.0f;
    float shownTempo = 0.0f;
    float gateFraction = 0.0f;
    float lastGateFraction = 0.0f;
    float lastGateLengthMs = 0.0f;
    float gateTimeLeftMs = 0.0f;
    std::uint8_t stepSeen = 0;
    std::uint8_t periodMeasured = 0;
    std::uint8_t lastGateOn = 0;

    bool operator== (const CarouselSnapshot&) const = default;
};

// ladder-orvek: fourth = level, fifth = one-pole coefficient.
// diode-ridge: fourth = character, fifth = level.
struct SaturatingFilterSnapshot
{
    float cutoffHz = 0.0f;
    float resonance = 0.0f;
    float drive = 0.0f;
    float fourth = 0.0f;
    float fifth = 0.0f;
    float sampleRate = 0.0f;
    std::uint8_t channels = 0;
    std::uint8_t valid = 0;

    bool operator== (const SaturatingFilterSnapshot&) const = default;
};

struct TwinFilterSnapshot
{
    float cutoffHz = 0.0f;
    float cutoffAHz = 0.0f;
    float cutoffBHz = 0.0f;
    float resonance = 0.0f;
    float morph = 0.0f;
    float spread = 0.0f;
    float drive = 0.0f;
    float level = 0.0f;
    float sampleRate = 0.0f;
    std::uint8_t channels = 0;
    std::uint8_t valid = 0;

    bool operator== (const TwinFilterSnapshot&) const = default;
};

// spectral-delta: base = centre, bands = ridges A..C, shapes = spread, resonance, tilt.
// formant-chamber: base = root, bands = formants 1..3, shapes = vowel, focus, spread.
struct RidgeFilterSnapshot
{
    float baseHz = 0.0f;
    std::array<float, 3> bandHz{};
    std::array<float, 3> shapes{};
    float drive = 0.0f;
    float level = 0.0f;
    float sampleRate = 0.0f;
    std::uint8_t channels = 0;
    std::uint8_t valid = 0;

    bool operator== (const RidgeFilterSnapshot&) const = default;
};

struct ToneFilterSnapshot
{
    float pivotHz = 0.0f;
    float coefficient = 0.0f;
    float leftTiltDb = 0.0f;
    float rightTiltDb = 0.0f;
    float leftLowGain = 0.0f;
    float rightLowGain = 0.0f;
    float leftHighGain = 0.0f;
    float rightHighGain = 0.0f;
    float drive = 0.0f;
    float mix = 0.0f;
    float level = 0.0f;
    float sampleRate = 0.0f;
    std::uint8_t channels = 0;
    std::uint8_t rightUnconnected = 0;
    std::uint8_t valid = 0;

    bool operator== (const ToneFilterSnapshot&) const = default;
};

struct PhaseCanopySnapshot
{
    float rateHz = 0.0f;
    float sweepPhase = 0.0f;
    float centreHz = 0.0f;
    float depth = 0.0f;
    float span = 0.0f;
    float feedback = 0.0f;
    float mix = 0.0f;
    float stereo = 0.0f;
    float level = 0.0f;
    float sampleRate = 0.0f;
    float leftSweptHz = 0.0f;
    float rightSweptHz = 0.0f;
    float leftCoefficient = 0.0f;
    float rightCoefficient = 0.0f;
    std::uint8_t channels = 0;
    std::uint8_t stageCount = 0;
    std::uint8_t rightUnconnected = 0;
    std::uint8_t resetHigh = 0;
    std::uint8_t crossfadeActive = 0;
    std::uint8_t valid = 0;

    bool operator== (const PhaseCanopySnapshot&) const = default;
};

struct HarmonicSnapshot
{
    float f0 = 0.0f;
    float tilt = 0.0f;
    float focus = 0.0f;
    float width = 0.0f;
    float stretch = 0.0f;
    float fold = 0.0f;
    float level = 0.0f;
    float sampleRate = 0.0f;
    std::array<float, 16> amplitudes{};
    std::uint8_t channels = 0;
    std::uint8_t partialCount = 0;
    std::uint8_t activePartials = 0;
    std::uint8_t fading = 0;
    std::uint8_t syncHigh = 0;
    std::uint8_t valid = 0;

    bool operator== (const HarmonicSnapshot&) const = default;
};

struct PrismSnapshot
{
    float frequency = 0.0f;
    float x = 0.0f;
    float y = 0.0f;
    float warp = 0.0f;
    float edge = 0.0f;
    float fmDepth = 0.0f;
    float level = 0.0f;
    float subLevel = 0.0f;
    float sampleRate = 0.0f;
    float main = 0.0f;
    float quadrature = 0.0f;
    float sub = 0.0f;
    double mainPhase = 0.0;
    double subPhase = 0.0;
    double mipLevel = 0.0;
    std::uint8_t channels = 0;
    std::uint8_t syncHigh = 0;
    std::uint8_t valid = 0;

    bool operator== (const PrismSnapshot&) const = default;
};

struct SidebandSnapshot
{
    float leftHz = 0.0f;
    float rightHz = 0.0f;
    float spread = 0.0f;
    float shiftCvDepth = 0.0f;
    float regeneration = 0.0f;
    float damping = 0.0f;
    float mix = 0.0f;
    float level = 0.0f;
    float sampleRate = 0.0f;
    float leftInput = 0.0f;
    float rightInput = 0.0f;
    float plusLeft = 0.0f;
    float plusRight = 0.0f;
    float minusLeft = 0.0f;
    float minusRight = 0.0f;
    std::array<float, 6> blockPeaks{}; // |L|, |R|, |PLUS L|, |PLUS R|, |MINUS L|, |MINUS R|
    float spare = 0.0f;
    double leftPhase = 0.0;
    double rightPhase = 0.0;
    std::uint8_t channels = 0;
    std::uint8_t normalled = 0;
    std::uint8_t resetHigh = 0;
    std::uint8_t limited = 0;
    std::uint8_t valid = 0;

    bool operator== (const SidebandSnapshot&) const = default;
};

struct MemorySnapshot
{
    std::array<float, 8> cellVolts{};
    std::array<float, 8> parameters{};
    std::array<std::uint8_t, 8> cellChannels{};
    float readPosition = 0.0f;
    float readOutput = 0.0f;
    std::uint8_t writeCell = 0;
    std::uint8_t readChannels = 0;
    std::uint8_t writeLength = 0;
    std::uint8_t filledMask = 0;
    std::uint8_t trackMode = 0;
    std::uint8_t freeze = 0;
    std::uint8_t clear = 0;
    std::uint8_t clip = 0;
    std::uint8_t valid = 0;

    bool operator== (const MemorySnapshot&) const = default;
};

// sideband-weave's slot record: its display record and the six peaks it keeps running over the
// block (the engine clears them as each block starts and publishes them in place of blockPeaks).
struct SidebandDisplay
{
    SidebandSnapshot record;
    std::array<float, 6> runningPeaks{};
};

//==============================================================================
// What the envelope and terrain words are built from besides the output ports.

// contour-bank: the stage of each of its four envelopes on channel 0.
struct EnvelopeStages
{
    std::array<std::uint8_t, 4> stages{};
};

// impulse-terrain: voice 0's contours and the values its two terrain words show.
struct TerrainDisplaySource
{
    float ampPosition = 0.0f; // 0..1 through the amplitude contour
    float tonePosition = 0.0f;
    float ampRise = 0.0f;
    float smoothedMotion = 0.0f;
    float ampCurve = 0.0f; // -1..1
    float toneCurve = 0.0f;
    float smoothedAccent = 0.0f;
    float chokeGain = 0.0f;
    std::int32_t chokeCountdown = 0;
    std::uint8_t ampStage = 0;
    std::uint8_t toneStage = 0;
};

//==============================================================================
// Word counts and codecs.

inline constexpr int carouselWords = 4;
inline constexpr int saturatingFilterWords = 4;
inline constexpr int twinFilterWords = 5;
inline constexpr int ridgeFilterWords = 6;
inline constexpr int toneFilterWords = 7;
inline constexpr int phaseCanopyWords = 8;
inline constexpr int harmonicWords = 13;
inline constexpr int prismWords = 10;
inline constexpr int sidebandWords = 14;
inline constexpr int memoryWords = 11;

template <int Words> using SnapshotWords = std::array<std::uint64_t, Words>;

SnapshotWords<carouselWords> packCarouselSnapshot (const CarouselSnapshot& record, std::uint32_t moduleId) noexcept;
CarouselSnapshot unpackCarouselSnapshot (const SnapshotWords<carouselWords>& words, std::uint32_t& moduleId) noexcept;

SnapshotWords<saturatingFilterWords> packSaturatingFilterSnapshot (const SaturatingFilterSnapshot& record) noexcept;
SaturatingFilterSnapshot unpackSaturatingFilterSnapshot (const SnapshotWords<saturatingFilterWords>& words) noexcept;

SnapshotWords<twinFilterWords> packTwinFilterSnapshot (const TwinFilterSnapshot& record) noexcept;
TwinFilterSnapshot unpackTwinFilterSnapshot (const SnapshotWords<twinFilterWords>& words) noexcept;

SnapshotWords<ridgeFilterWords> packRidgeFilterSnapshot (const RidgeFilterSnapshot& record) noexcept;
RidgeFilterSnapshot unpackRidgeFilterSnapshot (const SnapshotWords<ridgeFilterWords>& words) noexcept;

SnapshotWords<toneFilterWords> packToneFilterSnapshot (const ToneFilterSnapshot& record) noexcept;
ToneFilterSnapshot unpackToneFilterSnapshot (const SnapshotWords<toneFilterWords>& words) noexcept;

SnapshotWords<phaseCanopyWords> packPhaseCanopySnapshot (const PhaseCanopySnapshot& record) noexcept;
PhaseCanopySnapshot unpackPhaseCanopySnapshot (const SnapshotWords<phaseCanopyWords>& words) noexcept;

SnapshotWords<harmonicWords> packHarmonicSnapshot (const HarmonicSnapshot& record, std::uint32_t moduleId) noexcept;
HarmonicSnapshot unpackHarmonicSnapshot (const SnapshotWords<harmonicWords>& words, std::uint32_t& moduleId) noexcept;

SnapshotWords<prismWords> packPrismSnapshot (const PrismSnapshot& record, std::uint32_t moduleId) noexcept;
PrismSnapshot unpackPrismSnapshot (const SnapshotWords<prismWords>& words, std::uint32_t& moduleId) noexcept;

SnapshotWords<sidebandWords> packSidebandSnapshot (const SidebandSnapshot& record, std::uint32_t moduleId) noexcept;
SidebandSnapshot unpackSidebandSnapshot (const SnapshotWords<sidebandWords>& words, std::uint32_t& moduleId) noexcept;

SnapshotWords<memoryWords> packMemorySnapshot (const MemorySnapshot& record, std::uint32_t moduleId) noexcept;
MemorySnapshot unpackMemorySnapshot (const SnapshotWords<memoryWords>& words, std::uint32_t& moduleId) noexcept;

// The single words.
std::uint64_t encodeOutputReading (float volts, int channels) noexcept;
OutputReading decodeOutputReading (std::uint64_t word) noexcept;

// valid 0 encodes as the word 0.
std::uint64_t encodeFilterDisplayWord (float cutoffHz, float resonanceFactor, float driveFactor, float sampleRate,
                                       int channels, bool valid) noexcept;
FilterDisplay decodeFilterDisplayWord (std::uint64_t word) noexcept;

std::uint64_t encodeEnvelopeDisplayWord (float outputA, float outputB, int channelsA, int stage) noexcept;
EnvelopeDisplay decodeEnvelopeDisplayWord (std::uint64_t word) noexcept;

std::uint64_t encodeTerrainDisplayWord (float a, float b, float c, float d, float e) noexcept;
TerrainDisplay decodeTerrainDisplayWord (std::uint64_t word) noexcept;

} // namespace vemla::orvek
