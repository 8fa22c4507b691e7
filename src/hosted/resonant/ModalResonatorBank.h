#pragma once
// Model 0 of the resonator, one voice: up to 64 band-pass modes on a stretched harmonic series,
// heard through two pickups. Even-numbered modes feed the odd output and odd-numbered modes the
// even output, each weighted by 0.5 + 0.5 cos (2 pi x mode x position). 24-sample blocks at 48 kHz.

#include "hosted/resonant/ResonatorTables.h"

#include <array>

namespace vemla::orvek
{

class ModalResonatorBank
{
public:
    static constexpr int maxModes = 64;

    void init() noexcept { *this = ModalResonatorBank{}; }

    // Written by the part before every block.
    void setFrequency (float cyclesPerSample) noexcept { frequency = cyclesPerSample; }
    void setStructure (float value) noexcept { structure = value; }
    void setBrightness (float value) noexcept { brightness = value; }
    void setPosition (float value) noexcept { positionTarget = value; }
    void setDamping (float value) noexcept { damping = value; }
    void setModeCount (int count) noexcept { modeCount = count; }
    int getModeCount() const noexcept { return modeCount; }

    // Recomputes every mode's coefficients; returns how many modes lie below 0.49 cycles/sample.
    int computeFilters() noexcept;
    // Renders the excitation into both outputs (written, not added).
    void process (const float* excitation, float* odd, float* even, int count) noexcept;

    const ResonatorSvf& mode (int index) const noexcept { return modes[(std::size_t) index]; }
    void flushStates() noexcept;

private:
    float frequency = 220.0f / 48000.0f;
    float structure = 0.25f;
    float brightness = 0.5f;
    float positionTarget = 0.999f;
    float positionState = 0.0f;
    float damping = 0.3f;
    int modeCount = maxModes;
    std::array<ResonatorSvf, maxModes> modes{};
};

} // namespace vemla::orvek
