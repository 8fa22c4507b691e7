// The performer's layer on the audio thread: every 16 samples the morph position and the eight
// macro values glide (a one-pole of about 20 ms) towards the host's controls, the morph CV or the
// scenes, then the morph pairs and, after them, the macro targets write their parameters.

#include "engine/RackEngine.h"

#include "workshop/WorkshopState.h"

#include <algorithm>
#include <cmath>

namespace vemla::orvek
{
namespace
{
// The host's value, used only while the binding it was set for is still the engine's: the
// generation is read before and after the word.
bool readBoundHostValue (const HostControlValue& value, const EngineHostControl& binding, float& result) noexcept
{
    if (value.bindingGeneration.load (std::memory_order_acquire) != binding.bindingGeneration)
        return false;
    const auto word = value.valueWord.load (std::memory_order_acquire);
    if (value.bindingGeneration.load (std::memory_order_acquire) != binding.bindingGeneration)
        return false;
    result = HostControlValue::valueOf (word);
    return true;
}

constexpr float minimumCurve = 0.25f;
constexpr float maximumCurve = 4.0f;
} // namespace

void RackEngine::applyMacrosAndMorph (const HostControlValue* hostValues, bool firstPass)
{
    // One step every 16 samples of a one-pole with a 20 ms time constant (1/60 at 48 kHz).
    const float k = std::min ((float) macroEvaluationInterval / (0.02f * (float) sampleRate), 1.0f);

    float morphTarget = hostControls[morphHostControl].value;
    if (hostValues != nullptr)
    {
        morphTarget = smoothedMorph;
        readBoundHostValue (hostValues[morphHostControl], hostControls[morphHostControl], morphTarget);
    }
    if (modulation.morphCvSlot < maxModuleSlots && modulation.morphCvPort < maxPortsPerDirection)
    {
        const float volts = previousPortsOf (modulation.morphCvSlot)[modulation.morphCvPort].voltages[0];
        morphTarget = clamp01 (morphTarget + volts * 0.1f * modulation.morphDepth);
    }
    smoothedMorph = firstPass ? morphTarget : smoothedMorph + (morphTarget - smoothedMorph) * k;
    const float p = smoothedMorph;

    for (int j = 0; j < numWorkshopMacros; ++j)
    {
        auto& m = smoothedMacros[(size_t) j];
        const int control = firstMacroHostControl + j;
        float target = m;
        if (modulation.morphEnabled)
        {
            const float a = modulation.sceneAMacros[(size_t) j];
            target = a + (modulation.sceneBMacros[(size_t) j] - a) * p;
        }
        else if (hostValues == nullptr)
            target = hostControls[(size_t) control].value;
        else
            readBoundHostValue (hostValues[control], hostControls[(size_t) control], target);
        m = firstPass ? target : m + (target - m) * k;
    }

    const auto holds = [this] (std::uint8_t slotIndex, std::uint32_t moduleId)
    { return slotIndex < maxModuleSlots && slots[slotIndex].active && slots[slotIndex].moduleId == moduleId; };

    // Pairs first: a parameter that is also a macro target ends at the macro's value.
    for (std::uint64_t i = 0; i < modulation.pairCount; ++i)
    {
        const auto& pair = modulation.pairs[i];
        if (! holds (pair.slot, pair.module))
            continue;
        if (const auto descriptor = getParameterDescriptor (pair.type, pair.parameter))
        {
            const float x = pair.valueA + (pair.valueB - pair.valueA) * p;
            slots[pair.slot].parameters[pair.parameter] = descriptor->fromNormalisedClamped (x);
        }
    }

    for (std::uint64_t i = 0; i < modulation.targetCount; ++i)
    {
        const auto& target = modulation.targets[i];
        if (! holds (target.slot, target.module))
            continue;
        if (const auto descriptor = getParameterDescriptor (target.type, target.parameter))
        {
            const float curve = std::clamp (target.curve, minimumCurve, maximumCurve);
            // Clamped before the power, so a fractional curve never meets a negative base.
            const float v = clamp01 (smoothedMacros[(size_t) (target.macro & 7)]);
            const float x = target.low + (target.high - target.low) * std::pow (v, curve);
            slots[target.slot].parameters[target.parameter] = descriptor->fromNormalisedClamped (x);
        }
    }

    macroFirstPass = false;
}

} // namespace vemla::orvek
