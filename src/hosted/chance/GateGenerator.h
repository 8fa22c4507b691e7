/*
 * Holds a generator that is called once per frame. The public settings may change between frames:
 * rate and range act at once, while model, bias and jitter take effect at the next tick.
 * Everything private carries over from frame to frame, so frames must not be skipped or processed
 * twice.
 */
#pragma once
// The master clock (T 2) and the two random gate outputs T 1 and T 3, with the ramps that clock
// the voltage outputs.

#include "hosted/chance/ClockRampTracker.h"
#include "hosted/chance/RandomLoop.h"
#include "hosted/common/HysteresisQuantizer.h"

#include <array>
#include <cstdint>

namespace vemla::orvek
{

class GateGenerator
{
public:
    struct Channel
    {
        float phase = 0.0f;
        float limit = 0.9999f;
        float speed = 1.0f;
        float pulseWidth = 0.0f;
        // The next whole value of phase times speed; passing it restarts count, and with it the
        // short pulse.
        float next = 1.0f;
        std::int32_t count = 0;
        bool freeRun = false;
        bool fired = false;
    };

    void init (RandomStream stream, float sampleRate) noexcept;
    // One frame; ramps: 0 clock ramp, 1 master, 2 T 1, 3 T 3; gates: 0 T 1, 1 T 3.
    void process (bool clockPatched, bool& resetTrigger, std::uint8_t edges, std::array<float, 4>& ramps,
                  std::array<bool, 2>& gates) noexcept;

    std::int32_t model = 0;
    std::int32_t range = 1;
    float rate = 0.0f;
    float bias = 0.5f;
    float jitter = 0.0f;
    float pulseWidth = 0.0f;
    RandomLoop loop;

private:
    void tick (bool withJitter) noexcept;
    void stepModel (const std::array<float, 6>& r) noexcept;
    void fireGates (const std::array<float, 6>& r, std::uint32_t flags) noexcept;
    std::uint32_t markovStep (const std::array<float, 6>& r) noexcept;
    // Runs from 0.05 to 0.95 for settings 0 to 1, so a channel set up by a tick never has the
    // width 0 that selects the short pulse.
    float pulseWidthFor() const noexcept { return 0.05f + 0.9f * pulseWidth; }
    float runChannel (Channel& c, float inc, bool& gate) noexcept;

    float samplePeriod = 1.0f / 48000.0f;
    float masterPhase = 0.0f;
    // Speed of the master relative to the clock, held from one jittered tick to the next.
    float k = 1.0f;
    // Clock phase minus master phase, summed since init.
    float drift = 0.0f;
    float previousRamp = 0.0f;
    bool wasPatched = false;
    std::int32_t countdown = 0;
    std::array<std::int32_t, 2> markovCounters {};
    std::array<std::uint8_t, 16> markovHistory {};
    std::int32_t markovHead = 0;
    std::int32_t drumCounter = 0;
    std::int32_t drumPattern = 0;
    ClockRampTracker tracker;
    std::array<Channel, 2> channels {};
    HysteresisQuantizer dividerQuantizer { 17, 0.1f, 17.0f, -0.5f, 0 };
    HysteresisQuantizer ratioQuantizer { 9, 0.05f, 9.0f, -0.5f, 0 };
};

} // namespace vemla::orvek
