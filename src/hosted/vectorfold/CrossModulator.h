#pragma once
// The signal processing of one vector-fold module: 96-frame blocks of (carrier, modulator) 16-bit
// samples at 96 kHz in, (main, aux) out. One algorithm parameter moves through six combinations,
// computed six times oversampled (crossfade, wavefolder, diode ring, digital ring, XOR,
// comparator), then through the plain modulator into the band vocoder; timbre shapes each
// combination. The carrier comes from the input or from the internal oscillators.

#include "hosted/vectorfold/BandVocoder.h"
#include "hosted/vectorfold/CarrierOscillator.h"

#include <array>
#include <cstdint>

namespace vemla::orvek
{

inline constexpr int crossModulatorBlock = 96;
inline constexpr int crossModulatorOversampling = 6;
inline constexpr int oversampledBlock = crossModulatorBlock * crossModulatorOversampling;

using SampleFrame = std::array<std::int16_t, 2>;
using CrossModulatorBlock = std::array<SampleFrame, crossModulatorBlock>;

struct CrossModulatorParameters
{
    float carrierDrive = 0.0f;   // 0..1
    float modulatorDrive = 0.0f; // 0..1
    float algorithm = 0.0f;      // 0..1, the panel's 0..8 / 8
    float timbre = 0.0f;         // 0..1
    float note = 48.0f;          // semitones, MIDI numbering
    int carrierShape = 0;        // 0: the carrier input; 1..3: internal oscillator pairs
};

// Drives one input: a slow power follower opens a gate, a drive-dependent gain and a normalised
// soft clip (by the saturation amount) shape it.
struct InputConditioner
{
    float power = 0.0f;
    float previousDrive = 0.0f, previousGain = 0.0f, previousNormalisation = 0.0f;
};

// The combinations at one oversampled sample: modulator m, carrier c, effective timbre t.
float combineCrossfade (float m, float c, float t) noexcept;
float combineFold (float m, float c, float t) noexcept;
float combineDiodeRing (float m, float c, float t) noexcept;
float combineDigitalRing (float m, float c, float t) noexcept;
float combineXor (float m, float c, float t) noexcept;
float combineComparator (float m, float c, float t) noexcept;

// The wavefolder's table read at u (the centre at 0), held at the shoulders beyond the table.
float readFoldTable (float u) noexcept;

// One pair of neighbouring combinations blended by an amount; amount and timbre move linearly
// from their start values (first sample) towards their end values (after the last).
using AlgorithmPair = void (*) (float amountStart, float amountEnd, float timbreStart, float timbreEnd,
                                const float* modulator, const float* carrier, float* out, int count);
extern const std::array<AlgorithmPair, 6> algorithmPairTable;

// Six-times interpolation (8-sample history) and decimation (history of 47 oversampled samples
// in front of the oversampled buffer) with the shared 48-tap low-pass.
void upsampleBySix (std::array<float, 8>& history, const float* in, int n, float* out) noexcept;
void downsampleBySix (float* oversampledWithHistory, int n, float* out) noexcept;
inline constexpr int downsampleHistory = 47;

class CrossModulator
{
public:
    // Everything back to its initial state; the previous parameters become drives 0, algorithm 0,
    // timbre 0, note 48, shape 0, so the first block fades in from silence.
    void init (double sampleRate) noexcept;

    void setParameters (const CrossModulatorParameters& p) noexcept { current = p; }
    void process (const CrossModulatorBlock& in, CrossModulatorBlock& out) noexcept;

    // For inspection: the last block's conditioned modulator and the vocoder.
    const std::array<float, crossModulatorBlock>& conditionedModulator() const noexcept { return modulator; }
    const BandVocoder& vocoder() const noexcept { return bandVocoder; }

private:
    void conditionInput (InputConditioner& conditioner, float drive, float saturation, const SampleFrame* in,
                         int channel, float* out) noexcept;
    void renderInternalCarrier (float vocoderAmount) noexcept;
    void runAlgorithms() noexcept;

    CrossModulatorParameters current, previous;
    InputConditioner carrierConditioner, modulatorConditioner;
    CarrierOscillator oscillatorA, oscillatorB;
    BandVocoder bandVocoder;
    std::array<float, 8> carrierInterpolatorHistory{}, modulatorInterpolatorHistory{};

    std::array<float, crossModulatorBlock> carrier{}; // later the result
    std::array<float, crossModulatorBlock> modulator{};
    std::array<float, crossModulatorBlock> auxiliary{};
    std::array<float, crossModulatorBlock> externalCarrier{};
    // The oversampled carrier (later the oversampled result) after the decimator's history.
    std::array<float, downsampleHistory + oversampledBlock> oversampledCarrier{};
    std::array<float, oversampledBlock> oversampledModulator{};
};

} // namespace vemla::orvek
