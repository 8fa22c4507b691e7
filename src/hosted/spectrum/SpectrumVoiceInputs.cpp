/*
 * Turns one voice's control values for a host sample into the two records the macro voice renders
 * from. The conversion keeps no state and limits each number to a fixed range on its way through,
 * while the patched flags pass unchanged.
 */
#include "hosted/spectrum/SpectrumVoiceInputs.h"

#include <algorithm>
#include <cmath>

namespace vemla::orvek
{

MacroRecords makeMacroRecords (const SpectrumVoiceInputs& in, float trigger) noexcept
{
    MacroRecords r;
    auto& p = r.patch;
    p.note = std::clamp (in.note, -119.0f, 120.0f);
    p.harmonics = std::clamp (in.harmonics, 0.0f, 1.0f);
    p.timbre = std::clamp (in.timbre, 0.0f, 1.0f);
    p.morph = std::clamp (in.morph, 0.0f, 1.0f);
    p.frequencyModulationAmount = std::clamp (in.fmAmount, -1.0f, 1.0f);
    p.timbreModulationAmount = std::clamp (in.timbreAmount, -1.0f, 1.0f);
    p.morphModulationAmount = std::clamp (in.morphAmount, -1.0f, 1.0f);
    // Rounding comes before the clamp, so 2.6 selects slot 3 and a value past either end settles
    // on the first or last slot.
    p.engine = std::clamp ((std::int32_t) std::lround (in.engine), 0, macro::engineCount - 1);
    p.decay = std::clamp (in.decay, 0.0f, 1.0f);
    p.colour = std::clamp (in.colour, 0.0f, 1.0f);

    auto& m = r.modulations;
    m.engine = std::clamp (in.engineCv, -1.0f, 1.0f);
    // Pitch travels in the patch's note, so this modulation adds nothing.
    m.note = 0.0f;
    m.frequency = std::clamp (in.frequencyCv, -1.0f, 1.0f);
    m.harmonics = std::clamp (in.harmonicsCv, -1.0f, 1.0f);
    m.timbre = std::clamp (in.timbreCv, -1.0f, 1.0f);
    m.morph = std::clamp (in.morphCv, -1.0f, 1.0f);
    // The peak handed in by the caller is used here, not in.trigger.
    m.trigger = std::clamp (trigger, 0.0f, 1.0f);
    m.level = std::clamp (in.levelCv, 0.0f, 1.0f);
    m.frequencyPatched = in.frequencyCvPatched;
    m.timbrePatched = in.timbreCvPatched;
    m.morphPatched = in.morphCvPatched;
    m.triggerPatched = in.triggerPatched;
    m.levelPatched = in.levelCvPatched;
    return r;
}

} // namespace vemla::orvek
