// Lab variations: the refusal, locks and macro targets, the limits on nudged values, the
// sequencer rewrites (the shared bank copied, never edited), reproducibility and the guide.

#include "support/WiringRacks.h"
#include "workshop/AssistantParameters.h"
#include "workshop/LabVariation.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
using T = ModuleType;
using Mode = LabVariationMode;
// Kept by hand: a new mode has to be added here to be covered by the refusal, lock and macro
// tests.
constexpr Mode allModes[] = { Mode::newTimbre, Mode::newFilter,  Mode::newModulation,
                              Mode::newMelody, Mode::newRhythm, Mode::subtleVariation };
// One message serves two cases: a rack where everything is locked, and a melody or rhythm request
// without a sequencer.
const juce::String nothingEligible = "No eligible unlocked controls. Add a sequencer for melody/rhythm variations.";

// A voice with a modulator, a carousel and a matrix sequencer, one cable, a titled guide and a
// Rack Control on the filter's cutoff.
struct LabRack : WiringRack
{
    // Module ids, not pointers: they still identify the modules in the copied rack of a result,
    // where the tests look them up again.
    std::uint32_t midi, vco, vcf, envelope, lfo, output, carousel, matrix;

    LabRack()
    {
        midi = add (T::midiCv);
        vco = add (T::vco);
        vcf = add (T::vcf);
        envelope = add (T::adsr);
        lfo = add (T::lfo);
        output = add (T::audioOutput);
        carousel = add (T::voltageCarousel, 1);
        matrix = add (T::matrixSequencer, 2);
        cable (vco, "out", vcf, "in");
        rack.guide.title = "My patch";
        // The value 0 is a placeholder that the variation must recompute from the new cutoff,
        // whereas the binding generation 3 must come through unchanged.
        rack.hostControls[0] = { vcf, T::vcf, (std::uint8_t) findParameterIndex (T::vcf, "cutoff"), true, 0.0f, 3 };
    }

    // Gives write access, so a test can set a start value before the variation. The reference
    // points into the rack's placements and should not be kept after modules are added.
    float& value (std::uint32_t module, const char* id)
    {
        auto& p = *rack.findPlacement (module);
        return p.parameters[(size_t) findParameterIndex (p.type, id)];
    }
};

// Read-only counterpart of LabRack::value that also works on a result's rack. The module must
// exist and have the parameter, as neither lookup is checked.
float valueIn (const RackState& rack, std::uint32_t module, const char* id)
{
    auto& p = *rack.findPlacement (module);
    return p.parameters[(size_t) findParameterIndex (p.type, id)];
}
} // namespace

TEST (LabVariation, MorphOnRefusesEveryMode)
{
    LabRack r;
    r.rack.workshop.morphEnabled = true;
    for (auto mode : allModes)
    {
        const auto result = createLabVariation (r.rack, mode, 11);
        EXPECT_FALSE (result.accepted);
        EXPECT_EQ (result.message, "Disable scene morph before creating a Lab variation.");
        // A refusal still returns a usable rack, namely the one passed in, so a caller can adopt
        // the state without losing anything.
        EXPECT_EQ (result.state.placements[2].parameters, r.rack.placements[2].parameters);
        EXPECT_EQ (result.state.guide, r.rack.guide);
    }
}

TEST (LabVariation, LockedModulesAndMacroTargetsKeepTheirValues)
{
    LabRack r;
    // With each module locked, no mode has anything left to change, so the variation is refused
    // instead of returning an identical rack as a success.
    for (auto& p : r.rack.placements)
        r.rack.workshop.lockedModules.push_back (p.id);
    for (auto mode : allModes)
    {
        const auto result = createLabVariation (r.rack, mode, 5);
        EXPECT_FALSE (result.accepted);
        EXPECT_EQ (result.message, nothingEligible);
    }

    // A fresh rack without locks: here a single parameter is protected as a macro target while the
    // rest of its module may still move.
    LabRack m;
    const auto resonance = (std::uint8_t) findParameterIndex (T::vcf, "resonance");
    const auto rate = (std::uint8_t) findParameterIndex (T::lfo, "rate");
    // Two different macros are used, so the protection cannot be tied to one particular macro.
    m.rack.workshop.macros[3].targets.push_back ({ m.vcf, T::vcf, resonance, 0.0f, 1.0f, 1.0f });
    m.rack.workshop.macros[7].targets.push_back ({ m.lfo, T::lfo, rate, 0.0f, 1.0f, 1.0f });
    // Which controls move depends on the draws, so one seed could miss a protected control by
    // chance; twenty per mode make that unlikely.
    for (auto mode : allModes)
        for (std::uint64_t seed = 0; seed < 20; ++seed)
        {
            const auto result = createLabVariation (m.rack, mode, seed);
            EXPECT_EQ (result.state.findPlacement (m.vcf)->parameters[resonance], m.value (m.vcf, "resonance"));
            EXPECT_EQ (result.state.findPlacement (m.lfo)->parameters[rate], m.value (m.lfo, "rate"));
        }
}

TEST (LabVariation, NudgedValuesStayWithinTheirLimits)
{
    for (std::uint64_t seed = 0; seed < 200; ++seed)
    {
        LabRack r;
        // Both values start outside the permitted range, the cutoff below 180 and the resonance
        // above 0.55. A small nudge alone would leave them there, so the test passes only if the
        // limits are applied to the result.
        r.value (r.vcf, "cutoff") = 20.0f;
        r.value (r.vcf, "resonance") = 1.0f;
        const auto result = createLabVariation (r.rack, Mode::newFilter, seed);
        ASSERT_TRUE (result.accepted);
        const float cutoff = valueIn (result.state, r.vcf, "cutoff");
        EXPECT_TRUE (cutoff >= 180.0f && cutoff <= 8500.0f) << cutoff;
        EXPECT_LE (valueIn (result.state, r.vcf, "resonance"), 0.55f);
        // Only the filter moved, and the Rack Control on its cutoff follows it.
        EXPECT_EQ (result.state.findPlacement (r.vco)->parameters, r.rack.findPlacement (r.vco)->parameters);
        // The fixture's slot was stored as 0, so a match shows that the value was derived again
        // from the varied filter.
        EXPECT_FLOAT_EQ (result.state.hostControls[0].value,
                         normalisedParameterValue (*result.state.findPlacement (r.vcf), r.rack.hostControls[0].parameter));
        // The slot still refers to the same parameter, so its generation from the fixture must not
        // advance.
        EXPECT_EQ (result.state.hostControls[0].bindingGeneration, 3u);
    }
}

TEST (LabVariation, ModesMoveNormalisedValuesByAtMostHalfTheirSpread)
{
    struct Case { Mode mode; float halfSpread; };
    // A draw is centred on the old value, so a total spread of 0.08 moves it by at most 0.04 and
    // one of 0.42 by at most 0.21.
    for (auto c : { Case { Mode::subtleVariation, 0.04f }, Case { Mode::newTimbre, 0.21f } })
        for (std::uint64_t seed = 0; seed < 50; ++seed)
        {
            LabRack r;
            const auto result = createLabVariation (r.rack, c.mode, seed);
            ASSERT_TRUE (result.accepted);
            for (size_t k = 0; k < r.rack.placements.size(); ++k)
            {
                const auto& before = r.rack.placements[k];
                const auto& after = result.state.placements[k];
                const auto parameters = getModuleDescriptor (before.type).parameters;
                for (int i = 0; i < (int) parameters.size(); ++i)
                {
                    const std::string_view id = parameters[(size_t) i].id;
                    // Cutoff and resonance obey limits of their own, which can push them further
                    // than the spread. Unchanged values are skipped because of the clamp below: an
                    // untouched 1.0 would be compared with 0.92 and seem to have moved by 0.08,
                    // too much for the subtle mode.
                    if (id == "cutoff" || id == "resonance" || id == "feedback"
                        || after.parameters[(size_t) i] == before.parameters[(size_t) i])
                        continue;
                    // The nudge starts from the clamped value, so the distance is measured from
                    // there. A value at 1.0 starts from 0.92 and may end at 0.88 in the subtle
                    // mode, 0.12 below where it was.
                    const float n = std::clamp (normalisedParameterValue (before, i), 0.02f, 0.92f);
                    // The small allowance covers rounding when a value is converted from
                    // normalised form and back.
                    EXPECT_LE (std::abs (normalisedParameterValue (after, i) - n), c.halfSpread + 1e-4f)
                        << getModuleDescriptor (before.type).displayName << " " << id;
                }
            }
            // Modules outside the mode's roles keep everything.
            EXPECT_EQ (result.state.findPlacement (r.midi)->parameters, r.rack.findPlacement (r.midi)->parameters);
            EXPECT_EQ (result.state.findPlacement (r.output)->parameters, r.rack.findPlacement (r.output)->parameters);
            EXPECT_EQ (result.state.findPlacement (r.carousel)->parameters, r.rack.findPlacement (r.carousel)->parameters);
            // The oscillator itself may vary, but its tuning and level stay, so the patch keeps
            // its pitch and loudness balance.
            for (const char* kept : { "coarse", "fine", "level" })
                EXPECT_EQ (valueIn (result.state, r.vco, kept), valueIn (r.rack, r.vco, kept));
            EXPECT_EQ (valueIn (result.state, r.envelope, "sustain"), valueIn (r.rack, r.envelope, "sustain"));
            EXPECT_EQ (result.state.cables, r.rack.cables);
        }
}

TEST (LabVariation, MelodyAndRhythmRewriteTheSequencers)
{
    // The permitted steps in twelfths are 0, 2, 3, 5, 7, 10 and 12. The comparison below allows a
    // small tolerance because most of these have no exact float.
    const float allowed[] = { 0.0f, 2.0f / 12, 3.0f / 12, 5.0f / 12, 7.0f / 12, 10.0f / 12, 1.0f };
    for (std::uint64_t seed = 0; seed < 30; ++seed)
    {
        LabRack r;
        // Holds on to the original bank, and the next line copies its contents. Both are needed at
        // the end: an edit in place would keep the pointer equal and show only in the contents.
        auto oldBank = r.rack.findPlacement (r.matrix)->sequencerBank;
        const auto oldCopy = *oldBank;

        const auto melody = createLabVariation (r.rack, Mode::newMelody, seed);
        ASSERT_TRUE (melody.accepted);
        for (int s = 1; s <= 8; ++s)
        {
            const float v = valueIn (melody.state, r.carousel, ("step" + std::to_string (s)).c_str());
            EXPECT_NE (std::find_if (std::begin (allowed), std::end (allowed), [v] (float a) { return std::abs (a - v) < 1e-6f; }),
                       std::end (allowed)) << v;
        }
        const auto& melodyBank = *melody.state.findPlacement (r.matrix)->sequencerBank;
        for (auto& track : melodyBank.selectedPattern().steps)
            for (auto& step : track)
                EXPECT_TRUE (step.note >= 48 && step.note <= 60);
        // 8 carousel steps and 16 x 16 matrix notes.
        EXPECT_EQ (melody.message, "264 values varied. Wiring and locked modules preserved.");

        // Starts from the original rack again, not from the melody result, so the count in the
        // message covers the rhythm alone.
        const auto rhythm = createLabVariation (r.rack, Mode::newRhythm, seed);
        ASSERT_TRUE (rhythm.accepted);
        // Gates 1 and 5 stay on whatever is drawn, so the pattern keeps its two anchors and cannot
        // become silent.
        EXPECT_EQ (valueIn (rhythm.state, r.carousel, "gate1"), 1.0f);
        EXPECT_EQ (valueIn (rhythm.state, r.carousel, "gate5"), 1.0f);
        const float width = valueIn (rhythm.state, r.carousel, "gateWidth");
        EXPECT_TRUE (width >= 0.2f && width < 0.75f) << width;
        const auto& rhythmBank = *rhythm.state.findPlacement (r.matrix)->sequencerBank;
        for (auto& track : rhythmBank.selectedPattern().steps)
        {
            // The same rule for the matrix: each track sounds on its first step.
            EXPECT_EQ (track[0].gate, 1);
            for (auto& step : track)
                EXPECT_TRUE (step.velocity >= 25 && step.velocity <= 74) << (int) step.velocity;
        }
        // gateWidth and 8 gates, then 256 matrix steps.
        EXPECT_EQ (rhythm.message, "265 values varied. Wiring and locked modules preserved.");

        // The shared bank was replaced, not edited.
        EXPECT_EQ (r.rack.findPlacement (r.matrix)->sequencerBank, oldBank);
        EXPECT_EQ (*oldBank, oldCopy);
        // The new bank belongs to the result, so the previous rack can still be restored with its
        // old pattern.
        EXPECT_NE (rhythm.state.findPlacement (r.matrix)->sequencerBank, oldBank);
    }
}

TEST (LabVariation, ASequencerlessRackHasNoMelodyToVary)
{
    WiringRack w;
    w.add (T::vco);
    // The Chance Garden does not count as a sequencer here, so adding it must not make the rack
    // eligible.
    w.add (T::chanceGarden);
    for (auto mode : { Mode::newMelody, Mode::newRhythm })
    {
        const auto result = createLabVariation (w.rack, mode, 3);
        EXPECT_FALSE (result.accepted);
        EXPECT_EQ (result.message, nothingEligible);
    }
}

TEST (LabVariation, ReproducibleAndTheTitleStopsGrowing)
{
    LabRack r;
    const auto a = createLabVariation (r.rack, Mode::newTimbre, 99);
    const auto b = createLabVariation (r.rack, Mode::newTimbre, 99);
    for (size_t k = 0; k < a.state.placements.size(); ++k)
        EXPECT_EQ (a.state.placements[k].parameters, b.state.placements[k].parameters);
    EXPECT_EQ (a.message, b.message);
    EXPECT_EQ (a.state.guide.title, "Lab variation / My patch");
    EXPECT_EQ (a.state.guide.seed, 99u);
    // Guards against a variation that ignores its seed, which the comparison of a and b alone
    // would not notice.
    EXPECT_NE (createLabVariation (r.rack, Mode::newTimbre, 100).state.placements[2].parameters,
               a.state.placements[2].parameters);

    auto rack = a.state;
    // Each pass puts 16 characters in front of a title that starts with 24. The seventh pass would
    // reach 24 + 7 x 16 = 136, so from there on the title is cut to 128 and the end is dropped,
    // the original name first.
    for (int i = 0; i < 12; ++i)
        rack = createLabVariation (rack, Mode::subtleVariation, (std::uint64_t) i).state;
    EXPECT_EQ (rack.guide.title.length(), 128);
    EXPECT_TRUE (rack.guide.title.startsWith ("Lab variation / Lab variation / "));
}
