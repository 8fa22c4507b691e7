#include "support/TestSource.h"

#include "modules/ModuleFrame.h"
#include "modules/dsp/SlotRandom.h"

#include <algorithm>
#include <stdexcept>

namespace vemla::orvek::testing
{
namespace
{
constexpr int maxSourceOutputs = 16;

enum class RandomStyle : std::uint8_t
{
    noise,   // uniform over +-20 V
    gates,   // 0 or 10 V, toggling now and then
    extreme, // -20, 0 or +20 V held
    square,  // +-5 V at a random audio-rate period
    tiny,    // within +-0.001 V
    count,
};

struct SourceState
{
    PortValue outputs[maxSourceOutputs];
    bool random[maxSourceOutputs] {};
    RandomStyle style[maxSourceOutputs] {};
    std::uint32_t samplesLeft[maxSourceOutputs] {}; // until the style changes
    std::uint32_t period[maxSourceOutputs] {};
    std::uint32_t clock = 0;
};

float randomVolts (RandomStyle style, std::uint32_t& random, float previous, std::uint32_t clock, std::uint32_t period)
{
    switch (style)
    {
        case RandomStyle::noise: return nextRandomBipolar (random) * 20.0f;
        case RandomStyle::gates:
            return nextRandomUnipolar (random) < 0.005f ? (previous >= 1.0f ? 0.0f : 10.0f) : previous;
        case RandomStyle::extreme:
            // A value left by another style, such as 3.7 V, is redrawn at once instead of held. A
            // draw of 0.5 gives 1.5, cut to 1, less 1: 0 V. A draw of 0.9 gives 2.7, cut to 2,
            // less 1: 20 V.
            if (nextRandomUnipolar (random) < 0.001f || (previous != 0.0f && std::abs (previous) != 20.0f))
                return (float) ((int) (nextRandomUnipolar (random) * 3.0f) - 1) * 20.0f;
            return previous;
        // The sign flips every period samples, so a full cycle takes twice that. With period 3,
        // clock 7 gives 7 / 3 = 2, which is even: 5 V.
        case RandomStyle::square: return (clock / std::max (1u, period)) % 2 == 0 ? 5.0f : -5.0f;
        case RandomStyle::tiny: return nextRandomBipolar (random) * 0.001f;
        default: return 0.0f;
    }
}

void runSource (ModuleContext& m)
{
    auto& source = m.slot.state<SourceState>();
    ++source.clock;
    const int outputs = std::min (maxSourceOutputs, RackEngine::outputCountOf (m.slot.type));
    for (int o = 0; o < outputs; ++o)
    {
        auto& port = source.outputs[o];
        if (source.random[o])
        {
            // The counter starts at zero, so the first random sample already picks a style.
            if (source.samplesLeft[o] == 0)
            {
                source.style[o] = (RandomStyle) (int) (nextRandomUnipolar (m.slot.random) * (float) RandomStyle::count);
                source.samplesLeft[o] = 500 + (std::uint32_t) (nextRandomUnipolar (m.slot.random) * 8000.0f);
                source.period[o] = 1 + (std::uint32_t) (nextRandomUnipolar (m.slot.random) * 200.0f);
            }
            --source.samplesLeft[o];
            // Adding n to the period gives each channel its own square rate.
            for (int n = 0; n < port.channels; ++n)
                port.voltages[n] = randomVolts (source.style[o], m.slot.random, port.voltages[n], source.clock,
                                                source.period[o] + (std::uint32_t) n);
        }
        m.outputs[(size_t) o] = port;
        m.outputs[(size_t) o].flag = 0;
    }
}
} // namespace

// The slot is found by module id, so its state is set up after apply, and before a setter or
// runSource reads it as a SourceState.
TestSource::TestSource (Rig& r, ModuleType type) : rig (r), standIn (type)
{
    rig.engine().overrideProcessing (standIn, runSource);
    moduleId = rig.add (standIn);
    rig.apply();
    rig.slot (moduleId).resetState<SourceState>();
}

int TestSource::numOutputs() const noexcept { return std::min (maxSourceOutputs, RackEngine::outputCountOf (standIn)); }

void TestSource::set (int output, std::initializer_list<float> voltages)
{
    setVoltages (output, { voltages.begin(), voltages.size() });
}

void TestSource::set (int output, const std::vector<float>& voltages) { setVoltages (output, voltages); }

void TestSource::setVoltages (int output, std::span<const float> voltages)
{
    if (output < 0 || output >= numOutputs() || voltages.size() < 1 || voltages.size() > (size_t) maxChannels)
        throw std::out_of_range ("test source output or channel count");
    auto& source = rig.slot (moduleId).state<SourceState>();
    // Left on, the flag would let the next run overwrite the voltages set here.
    source.random[output] = false;
    auto& port = source.outputs[output];
    port = PortValue {};
    port.channels = (std::uint8_t) voltages.size();
    std::copy (voltages.begin(), voltages.end(), port.voltages);
}

void TestSource::set (int output, float volts, int channels)
{
    if (output < 0 || output >= numOutputs() || channels < 1 || channels > maxChannels)
        throw std::out_of_range ("test source output or channel count");
    auto& source = rig.slot (moduleId).state<SourceState>();
    source.random[output] = false;
    auto& port = source.outputs[output];
    port = PortValue {};
    port.channels = (std::uint8_t) channels;
    std::fill (port.voltages, port.voltages + channels, volts);
}

void TestSource::setRandom (int output, int channels)
{
    // This call checks the ranges and switches random off, so the flag must be raised after it.
    // Samples left from an earlier random style are kept, so that style carries on first.
    set (output, 0.0f, channels);
    rig.slot (moduleId).state<SourceState>().random[output] = true;
}

} // namespace vemla::orvek::testing
