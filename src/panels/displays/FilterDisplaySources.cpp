/*
 * Chooses what a filter panel plots: the engine's last record for that filter, or a model worked
 * out from the panel's parameters. filterDisplayInputFor converts the record for the given type,
 * tests its valid flag and calls filterModelFromParameters only when the flag is clear. The curve
 * names follow from the kind of model chosen, so they fit either source. Nothing here keeps state
 * between calls.
 */
#include "panels/displays/FilterDisplay.h"

#include "modules/dsp/FilterShaping.h"
#include "modules/dsp/SpectralShaping.h"

namespace vemla::orvek
{
namespace
{
constexpr double fallbackRate = 48000.0;
}

bool isFilterDisplayType (ModuleType type) noexcept
{
    switch (type)
    {
        case ModuleType::vcf:
        case ModuleType::spectralDelta:
        case ModuleType::toneHorizon:
        case ModuleType::ladderOrvek:
        case ModuleType::diodeRidge:
        case ModuleType::twinMorph:
        case ModuleType::formantChamber: return true;
        default: return false;
    }
}

FilterResponseModel filterModelFromParameters (ModuleType type, const float* p, double processorRate)
{
    const float rate = (float) (processorRate > 0.0 ? processorRate : fallbackRate);
    // Frequencies stop at 0.42 of the rate, 20160 Hz at 48 kHz, which keeps them below half the
    // sample rate.
    const float upper = 0.42f * rate;
    const float cutoff = juce::jlimit (10.0f, upper, p[0]);
    // The initialisers are positional and must follow each struct's field order. Parameters
    // without a field are skipped: p[3] for the ladder, p[4] for the diode, p[5] for the twin and
    // formant models.
    switch (type)
    {
        case ModuleType::ladderOrvek:
            return LadderModel{ cutoff, p[1], p[2], p[4], onePoleCoefficient (cutoff, 1.0f / rate), rate, 0, 1 };
        case ModuleType::diodeRidge: return DiodeModel{ cutoff, p[1], p[2], p[3], p[5], rate, 0, 1 };
        case ModuleType::twinMorph:
            return TwinModel{ cutoff, spreadCutoff (cutoff, p[3], false, upper), spreadCutoff (cutoff, p[3], true, upper),
                              p[1],   p[2],
                              p[3],   p[4],
                              p[6],   rate,
                              0,      1 };
        case ModuleType::formantChamber:
        {
            const auto f = formantFrequencies (p[0], p[1], p[3], upper);
            return FormantModel{ p[0], f[0], f[1], f[2], p[1], p[2], p[3], p[4], p[6], rate, 0, 1 };
        }
        case ModuleType::spectralDelta:
        {
            const auto f = bandFrequencies (cutoff, p[1], upper);
            return SpectralModel{ cutoff, f[0], f[1], f[2], p[1], p[2], p[3], p[4], p[5], rate, 0, 1 };
        }
        case ModuleType::toneHorizon:
            // The pivot has a floor of 20 Hz instead of 10, so p[0] is clamped again here rather
            // than taken from cutoff.
            return ToneModel{ makeTiltCoefficients (juce::jlimit (20.0f, upper, p[0]), p[1], p[2], p[3], p[4], p[5],
                                                    1.0f / rate, rate, 0, true) };
        // A p[1] of 0.75 gives a q of 2, which response() turns back into a damping of 0.5; a p[2]
        // of 0.5 gives a gain of 5.
        default: return StateVariableModel{ cutoff, 1.0f / ((1.0f - p[1]) * 2.0f), 8.0f * p[2] + 1.0f, rate, 0, 1 };
    }
}

FilterDisplayInput filterDisplayInputFor (ModuleType type, const FilterDisplay& cascadeWord,
                                          const FilterSnapshotCaches& caches, const float* parameters,
                                          double processorRate)
{
    FilterDisplayInput input;
    switch (type)
    {
        case ModuleType::ladderOrvek: input.model = ladderModelFrom (caches.ladderSnapshotCache); break;
        case ModuleType::diodeRidge: input.model = diodeModelFrom (caches.diodeSnapshotCache); break;
        case ModuleType::twinMorph: input.model = twinModelFrom (caches.twinSnapshotCache); break;
        case ModuleType::formantChamber: input.model = formantModelFrom (caches.formantSnapshotCache); break;
        case ModuleType::spectralDelta: input.model = spectralModelFrom (caches.spectralSnapshotCache); break;
        case ModuleType::toneHorizon: input.model = ToneModel{ caches.toneSnapshotCache }; break;
        default: input.model = stateVariableModelFrom (cascadeWord); break;
    }
    // Only the valid flag decides. A valid ladder record with unstable feedback still counts as
    // live, and its curve then keeps zero magnitudes.
    input.live = modelValid (input.model);
    if (! input.live)
        input.model = filterModelFromParameters (type, parameters, processorRate);
    return input;
}

juce::StringArray filterCurveNames (const FilterResponseModel& model)
{
    // The cases are positions in the FilterResponseModel variant, so reordering its types would
    // mislabel the curves. Each list follows the order in which response() returns its magnitudes;
    // default serves the state variable (0) and diode (2) models.
    switch (model.index())
    {
        case 1: return { "LP 2", "LP 4", "SAT" };
        case 3: return { "A", "B", "MIX" };
        case 4: return { "FORMANT", "ODD", "EVEN" };
        case 5: return { "RIDGE A", "RIDGE B", "RIDGE C", "MIX" };
        case 6: return { "LEFT", "RIGHT", "LOW", "HIGH" };
        default: return { "LP", "BP", "HP" };
    }
}

} // namespace vemla::orvek
