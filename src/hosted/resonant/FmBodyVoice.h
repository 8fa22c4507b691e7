#pragma once
// Model 3 of the resonator, one voice: a two-operator phase-modulation voice whose loudness and
// modulation index follow the excitation (envelope followers on three bands of it) or jump up on
// a strum. Structure picks the operator ratio, brightness the index range, damping the decay and
// position a feedback path (below 0.5 into the modulator's frequency, above into its phase).

#include <cstdint>

namespace vemla::orvek
{

class FmBodyVoice
{
public:
    // Back to rest; the feedback signal is kept (it is cleared only with the whole processor).
    void init() noexcept;

    // Written by the part before every block.
    void setFrequency (float cyclesPerSample) noexcept { frequency = cyclesPerSample; }
    void setStructure (float value) noexcept { structure = value; }
    void setBrightness (float value) noexcept { brightness = value; }
    void setDamping (float value) noexcept { damping = value; }
    void setPosition (float value) noexcept { position = value; }

    // A strum with the internal exciter opens both envelopes at once.
    void strike() noexcept { amplitudeEnvelope = brightnessEnvelope = 1.0f; }

    // Writes (not adds) both outputs.
    void render (const float* excitation, float* odd, float* even, int count) noexcept;

    float getAmplitudeEnvelope() const noexcept { return amplitudeEnvelope; }
    float getBrightnessEnvelope() const noexcept { return brightnessEnvelope; }
    float getIndex() const noexcept { return index; }
    float getOutputAmplitude() const noexcept { return outputAmplitude; }
    float getModulatorFrequency() const noexcept { return modulatorFrequency; }
    void flushStates() noexcept;

private:
    float frequency = 220.0f / 48000.0f;
    float structure = 0.5f, brightness = 0.5f, damping = 0.5f, position = 0.0f;

    float carrierFrequency = 220.0f / 48000.0f;
    float modulatorFrequency = 220.0f / 48000.0f;
    float rampedBrightness = 0.5f;
    float feedbackAmount = 0.0f;
    std::uint32_t carrierPhase = 0, modulatorPhase = 0;

    float amplitudeEnvelope = 0.0f;  // U
    float brightnessEnvelope = 0.0f; // S
    float index = 0.0f;              // X
    float outputAmplitude = 0.0f;
    float spectralCentre = 0.0f; // P
    float feedback = 0.0f;

    // Input analysis: two Chamberlin filters split low / mid / high bands.
    float lp1 = 0.0f, bp1 = 0.0f, lp2 = 0.0f, bp2 = 0.0f;
    float lowFollower = 0.0f, midFollower = 0.0f, highFollower = 0.0f;
};

} // namespace vemla::orvek
