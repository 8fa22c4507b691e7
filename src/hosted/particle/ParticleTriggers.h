#pragma once
// What particle-loom plays in each frame of a block: grain launches in granular mode (periodic
// below the centre of DENSITY, random above it, none in a dead band around it) and, in delay
// mode, up to four sounding delay taps: rhythmic echoes at multiples of a period while the
// recording runs, overlapping slices of the frozen recording while FREEZE holds. Both run free
// (the module has no trigger input) and count in frames of the medium's nominal rate.

#include "hosted/common/HysteresisQuantizer.h"
#include "hosted/particle/ParticleFrames.h"
#include "hosted/particle/ParticleGrains.h"
#include "hosted/particle/ParticleOutputStages.h"

#include <array>
#include <cstdint>

namespace vemla::orvek
{

class GrainTriggerScheduler
{
public:
    void init (float nominalRate) noexcept;
    // density d0, the CV's share m that moves the density and c that scales the rate.
    void process (float density, float densityShare, float rateShare, GrainTrigger* out, int n) noexcept;

    float getPhase() const noexcept { return phase; }

private:
    float phase = 0.0f;
    float randomScale = 1.0f;
    float baseIncrement = 130.81277f / 48000.0f;
    std::uint8_t gateHistory = 0;
};

// A value that follows its input only once it has moved more than width away, staying width
// behind.
struct Backlash
{
    float value = 0.0f;
    float follow (float x, float width) noexcept
    {
        if (x > value + width)
            value = x - width;
        else if (x < value - width)
            value = x + width;
        return value;
    }
};

// The gating of a tap or slice at phase p for SHAPE s (0.2 and above: a triangle whose apex
// moves from the start to the end of the period).
float tapEnvelope (float phase, float shape) noexcept;
// The fast-attack, linear-decay ramp of SHAPE below 0.2.
float tapRamp (float phase) noexcept;

class ParticleTriggerGenerator
{
public:
    struct DelaySlice
    {
        std::int32_t start = 0;
        std::int32_t remaining = 0;
        std::int32_t half = 0;
        float phase = 0.0f;
        float increment = 0.0f;
        float gain = 0.0f;
    };

    // length: the delay-mode length in engine frames.
    void init (float nominalRate, int length) noexcept;
    void render (float density, float densityShare, float rateShare, const std::uint8_t* freezeFlags,
                 const ParticleModulation& time, const ParticleModulation& shape, DelayTapFrame* out, int n) noexcept;

    float getTapPeriod() const noexcept { return tapPeriod; }
    int getLength() const noexcept { return length; }

private:
    void renderRunning (float g1, float g2, float shape, bool justReleased, DelayTapFrame& out) noexcept;
    void renderFrozen (float g1, float g2, float shape, bool justFrozen, DelayTapFrame& out) noexcept;
    void startSlice (int pair, DelaySlice& slice, int sliceLength, float gain) noexcept;

    float nominalRate = 48000.0f;
    int length = 192000;
    float tapPeriod = 12000.0f;
    std::array<std::array<DelaySlice, 2>, 4> pairs{};
    std::array<HysteresisQuantizer, 4> quantizers{};
    std::array<float, delayTapCount> tapPhases{};
    SmoothRandomSource timeSource, shapeSource;
    SineLfo lfo;
    float lfoIncrement = 0.0f;
    float densityCvSmoothed = 0.0f;
    Backlash densityBacklash, rateBacklash, timeBacklash;
    float densityRamp = 0.0f;
    float rateFactor = 1.0f;
    float smoothedTime = 0.0f;
    float shapeRamp = 0.0f;
    float frozenTime = 0.0f;
    bool wasFrozen = false;
};

} // namespace vemla::orvek
