/*
 * Replaces the processing of eight module types with tiny functions, so engine tests can predict
 * outputs from inputs, constants or counts. Each function gets one module's context and writes
 * straight to its outputs or to the engine's host words. Counts live in the module's slot, so they
 * carry on from call to call until something restarts them.
 */
#include "support/TestModules.h"

#include "modules/ModuleFrame.h"
#include "modules/dsp/InputReading.h"

#include <limits>

namespace vemla::orvek::testing
{
namespace
{
struct CountingState
{
    float count = 0.0f;
};

void passThrough (ModuleContext& m)
{
    m.outputs[0].channels = m.inputs[0].channels;
    // Voltages past the channel count are copied too, so the whole array can be compared.
    for (int n = 0; n < maxChannels; ++n)
        m.outputs[0].voltages[n] = m.inputs[0].voltages[n];
}

void plusOne (ModuleContext& m)
{
    const int count = polyphonicChannelCount (m.inputs, {0});
    m.outputs[0].channels = (std::uint8_t) count;
    for (int n = 0; n < count; ++n)
        m.outputs[0].voltages[n] = readInputChannel (m.inputs[0], n) + 1.0f;
}

void fixedSources (ModuleContext& m)
{
    m.outputs[0].channels = 4;
    for (int n = 0; n < 4; ++n)
        m.outputs[0].voltages[n] = (float) (n + 1);
    // Outputs 1 and 2 get a voltage only; their channel count stays as it was.
    m.outputs[1].voltages[0] = 10.25f;
    m.outputs[2].voltages[0] = std::numeric_limits<float>::quiet_NaN();
}

void voiceCounter (ModuleContext& m)
{
    m.outputs[0].voltages[0] = m.slot.channels[0].level += 1.0f;
}

void hostInlet (ModuleContext& m)
{
    m.outputs[0].voltages[0] = m.engine.hostInputLeft;
    m.outputs[1].voltages[0] = m.engine.hostInputRight;
}

void hostOutlet (ModuleContext& m)
{
    m.engine.hostOutputLeft += m.inputs[0].voltages[0];
    // NaN plus anything is NaN, whatever the right word held before.
    m.engine.hostOutputRight += std::numeric_limits<float>::quiet_NaN();
}

void stateCounter (ModuleContext& m)
{
    m.outputs[0].voltages[0] = m.slot.state<CountingState>().count += 1.0f;
}
} // namespace

void installTestModules (RackEngine& engine)
{
    engine.overrideProcessing (ModuleType::vca, passThrough);
    engine.overrideProcessing (ModuleType::attenuverter, plusOne);
    engine.overrideProcessing (ModuleType::noise, fixedSources);
    engine.overrideProcessing (ModuleType::lfo, voiceCounter);
    engine.overrideProcessing (ModuleType::hostInlet, hostInlet);
    engine.overrideProcessing (ModuleType::audioOutput, hostOutlet);
    engine.overrideProcessing (ModuleType::prismTable, stateCounter);
    engine.overrideProcessing (ModuleType::vco, stateCounter);
}

} // namespace vemla::orvek::testing
