// One SplitMix64 stream from the seed; every draw below is a float in [0, 1). Sequencer values
// count whenever they are written, nudged parameters only when they changed.

#include "workshop/LabVariation.h"

#include "workshop/AssistantParameters.h"
#include "workshop/SplitMix64.h"
#include "workshop/WiringProfiles.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace vemla::orvek
{
namespace
{
constexpr std::array melodyScale { 0, 2, 3, 5, 7, 10, 12 }; // semitones
constexpr int maxTitleCharacters = 128;

// Splits [0, 1) into seven equal bands, one per scale entry: 0.5 * 7 = 3.5 truncates to index 3,
// which is 5 semitones. The min keeps the index at 6 even if the product rounds up to 7.
int scaleDegree (float unit) { return melodyScale[(size_t) std::min ((int) (unit * 7.0f), 6)]; }

// Picks the modules whose parameters run() may nudge. The melody and rhythm modes match no role
// here, because run() hands sequencers to varySequencer before asking.
bool roleMatches (LabVariationMode mode, WiringRole role)
{
    switch (mode)
    {
        case LabVariationMode::newTimbre:
            return role == WiringRole::soundSource || role == WiringRole::filter || role == WiringRole::stereoEffect
                   || role == WiringRole::envelopeOrFunction;
        case LabVariationMode::newFilter: return role == WiringRole::filter;
        case LabVariationMode::newModulation: return role == WiringRole::modulator;
        case LabVariationMode::subtleVariation:
            return role != WiringRole::midiNoteSource && role != WiringRole::sequencer && role != WiringRole::mainOutput;
        case LabVariationMode::newMelody:
        case LabVariationMode::newRhythm: break;
    }
    return false;
}

// Levels, tuning and sustain stay where the user put them: nudging them sounds broken, not new.
bool isKeptParameter (std::string_view id)
{
    for (std::string_view kept : { "coarse", "fine", "level", "pitch", "sustain", "sustainA" })
        if (id == kept)
            return true;
    return false;
}

bool isMacroTarget (const WorkshopState& workshop, std::uint32_t module, int parameter)
{
    for (auto& macro : workshop.macros)
        for (auto& target : macro.targets)
            if (target.module == module && target.parameter == parameter)
                return true;
    return false;
}

class Variation
{
public:
    Variation (RackState& r, LabVariationMode m, std::uint64_t seed) : rack (r), mode (m), state (seed) {}

    // Walks the placements in rack order on one random stream, so the same rack, mode and seed
    // give the same values. A locked module takes no draws, so locking one can shift the draws
    // that later modules get. Returns the number of values counted as varied.
    std::uint64_t run()
    {
        for (auto& placement : rack.placements)
        {
            const auto& locks = rack.workshop.lockedModules;
            if (std::find (locks.begin(), locks.end(), placement.id) != locks.end())
                continue;
            const auto role = getWiringProfile (placement.type).role;
            if (role == WiringRole::sequencer)
                varySequencer (placement);
            else if (roleMatches (mode, role))
                nudgeParameters (placement);
        }
        return count;
    }

private:
    float unit() { return nextRandomUnit (state); }

    // A sequencer of another type, or a matrix sequencer without a bank, stays as it is and adds
    // nothing to the count.
    void varySequencer (ModulePlacement& placement)
    {
        if (mode != LabVariationMode::newMelody && mode != LabVariationMode::newRhythm)
            return;
        if (placement.type == ModuleType::voltageCarousel)
            varyCarousel (placement);
        else if (placement.type == ModuleType::matrixSequencer && placement.sequencerBank != nullptr)
            varyMatrix (placement);
    }

    void varyCarousel (ModulePlacement& placement)
    {
        const auto parameters = getModuleDescriptor (placement.type).parameters;
        for (size_t i = 0; i < parameters.size() && i < (size_t) maxParameters; ++i)
        {
            const std::string_view id = parameters[i].id;
            float value;
            // The order of these tests matters: gateWidth, gate1 and gate5 also start with "gate"
            // and must be caught before the prefix test. Gates 1 and 5 are fixed on and take no
            // draw; the other gates come on for about 73 percent of draws, and the width falls
            // between 0.2 and 0.75.
            if (mode == LabVariationMode::newMelody && id.starts_with ("step"))
                value = (float) scaleDegree (unit()) / 12.0f;
            else if (mode == LabVariationMode::newRhythm && id == "gateWidth")
                value = unit() * 0.55f + 0.2f;
            else if (mode == LabVariationMode::newRhythm && (id == "gate1" || id == "gate5"))
                value = 1.0f;
            else if (mode == LabVariationMode::newRhythm && id.starts_with ("gate"))
                value = unit() > 0.27f ? 1.0f : 0.0f;
            else
                continue;
            placement.parameters[i] = std::clamp (value, parameters[i].minimum, parameters[i].maximum);
            ++count;
        }
    }

    // The shared bank is never edited: the placement gets an edited copy, so the engine and the
    // undo history keep the old one.
    void varyMatrix (ModulePlacement& placement)
    {
        auto bank = *placement.sequencerBank;
        auto& pattern = bank.patterns[(size_t) std::min<int> (bank.currentPattern, sequencerPatterns - 1)];
        for (auto& track : pattern.steps)
        {
            for (int s = 0; s < sequencerSteps; ++s)
            {
                auto& step = track[(size_t) s];
                if (mode == LabVariationMode::newMelody)
                {
                    // Notes run from 48 to 60: a draw of 0.5 gives 48 + 5 = 53. Gates and
                    // velocities keep their values in this mode.
                    step.note = (std::uint8_t) (48 + scaleDegree (unit()));
                }
                else
                {
                    // Step 0 is on without taking a draw, since the || stops there, so each track
                    // starts with a gate. Other steps are on for about 70 percent of draws.
                    step.gate = s == 0 || unit() > 0.3f ? 1 : 0;
                    // Truncates to 25..74. Rests get a velocity too, so the number of draws per
                    // track does not depend on the gates.
                    step.velocity = (std::uint8_t) (unit() * 50.0f + 25.0f);
                }
            }
            count += sequencerSteps;
        }
        placement.sequencerBank = makeSharedSequencerBank (bank);
    }

    void nudgeParameters (ModulePlacement& placement)
    {
        // The full width of the offset: 0.08 moves a normalised value by at most 0.04 either way,
        // 0.42 by 0.21.
        const float spread = mode == LabVariationMode::subtleVariation ? 0.08f : 0.42f;
        const auto parameters = getModuleDescriptor (placement.type).parameters;
        for (size_t i = 0; i < parameters.size() && i < (size_t) maxParameters; ++i)
        {
            const auto& p = parameters[i];
            const std::string_view id = p.id;
            if (isMacroTarget (rack.workshop, placement.id, (int) i) || ! isTargetableParameter (placement.type, (int) i)
                || isKeptParameter (id))
                continue;

            const float n = normalisedParameterValue (placement, (int) i);
            // With n = 0.5, a draw of 0.75 and the wide spread this gives 0.5 + 0.25 * 0.42 =
            // 0.605. The clamp also pulls in a value that sat at an extreme, so 1.0 ends at 0.92
            // or lower.
            const float v = std::clamp (n + (unit() - 0.5f) * spread, 0.02f, 0.92f);
            float value = std::clamp ((float) p.fromNormalised (v), p.minimum, p.maximum);
            // These caps are in the parameter's own units. Resonance and feedback stop at 0.55,
            // but the outer max lets a higher parameter minimum win.
            if (id == "resonance" || id == "feedback")
                value = std::max (std::min (value, std::min (0.55f, p.maximum)), p.minimum);
            else if (id == "cutoff")
                value = std::clamp (value, 180.0f, 8500.0f);

            if (value != placement.parameters[i])
            {
                placement.parameters[i] = value;
                ++count;
            }
        }
    }

    RackState& rack;
    const LabVariationMode mode;
    std::uint64_t state;
    std::uint64_t count = 0;
};
} // namespace

AssistantResult createLabVariation (const RackState& rack, LabVariationMode mode, std::uint64_t seed)
{
    AssistantResult result;
    result.state = rack;
    if (rack.workshop.morphEnabled)
    {
        result.message = "Disable scene morph before creating a Lab variation.";
        return result;
    }

    const auto count = Variation (result.state, mode, seed).run();
    refreshBoundHostControlValues (result.state);

    if (count > 0)
    {
        auto& guide = result.state.guide;
        guide.seed = seed;
        // Each variation adds the prefix again, so repeated ones stack it; the cut at 128
        // characters drops the end of the old title.
        guide.title = ("Lab variation / " + guide.title).substring (0, maxTitleCharacters);
        result.message = juce::String (count) + " values varied. Wiring and locked modules preserved.";
        result.accepted = true;
    }
    else
    {
        result.message = "No eligible unlocked controls. Add a sequencer for melody/rhythm variations.";
    }
    return result;
}

} // namespace vemla::orvek
