// The filter displays' response models: their edge rules, the grid and its refinements, and
// agreement with what each of the seven filter modules plays, measured from rendered impulse
// responses and compared with the model of the record the module published.

#include "modules/dsp/FilterResponses.h"
#include "modules/dsp/FilterShaping.h"
#include "panels/displays/FilterDisplay.h"
#include "panels/displays/FilterResponseModels.h"
#include "support/ImpulseResponse.h"
#include "support/Rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
// Fills a fixed-size array by parameter index, so a slot with no parameter behind it stays at 0
// and the pointer can be handed to code that indexes by knob number.
std::vector<float> defaultParameters (ModuleType type)
{
    std::vector<float> p (maxParameters, 0.0f);
    // The index comes from the distance between the element's address and the start of the list.
    // That holds only while both getModuleDescriptor calls refer to the same stored list, so the
    // loop must bind by reference and not copy.
    for (const auto& d : getModuleDescriptor (type).parameters)
        p[(size_t) (&d - getModuleDescriptor (type).parameters.data())] = d.defaultValue;
    return p;
}

// The order matters: the notch test below takes the spectral model as everyModel[5], so an entry
// inserted before it would silently change what that test measures.
const FilterResponseModel everyModel[] = {
    StateVariableModel{ 1000.0f, 2.0f, 1.0f, 48000.0f, 1, 1 },
    LadderModel{ 1000.0f, 0.3f, 0.2f, 0.8f, 0.12f, 48000.0f, 1, 1 },
    DiodeModel{ 800.0f, 0.5f, 0.2f, 0.1f, 0.7f, 48000.0f, 1, 1 },
    TwinModel{ 1000.0f, 700.0f, 1400.0f, 0.4f, 0.3f, 1.0f, 0.2f, 0.8f, 48000.0f, 1, 1 },
    FormantModel{ 110.0f, 700.0f, 1200.0f, 2600.0f, 0.0f, 0.6f, 1.0f, 0.2f, 0.8f, 48000.0f, 1, 1 },
    SpectralModel{ 1000.0f, 500.0f, 1000.0f, 2000.0f, 1.0f, 0.7f, 0.3f, 0.2f, 0.8f, 48000.0f, 1, 1 },
    ToneModel{ ToneFilterSnapshot{ 800.0f, 0.1f, 3.0f, -3.0f, 1.2f, 0.8f, 0.8f, 1.2f, 0.2f, 1.0f, 0.8f, 48000.0f, 1, 0, 1 } },
};

// Takes the model by value, so the shared constant it came from stays untouched. The change is
// called with the concrete model type, so it must compile for all the variant's alternatives.
template <typename Change> FilterResponseModel changed (FilterResponseModel model, Change change)
{
    std::visit (change, model);
    return model;
}
} // namespace

TEST (FilterResponseModels, InvalidOrSlowModelsGiveZeroMagnitudes)
{
    for (const auto& model : everyModel)
    {
        SCOPED_TRACE (model.index());
        // Checks first that the untouched model sounds at 1 kHz. Otherwise the zeros expected
        // further down could come from a silent model and prove nothing about the flags.
        const auto good = filterModelResponse (model, 1000.0);
        EXPECT_GT (*std::max_element (good.begin(), good.end()), 0.0);
        // The tone model keeps its flag and sample rate inside a nested record, while the others
        // hold them directly. The branch has to be if constexpr, because the discarded half would
        // not compile for the other kind.
        const auto invalid = changed (model, [] (auto& m) {
            if constexpr (std::is_same_v<std::decay_t<decltype (m)>, ToneModel>)
                m.record.valid = 0;
            else
                m.valid = 0;
        });
        // Only the sample rate changes here, and the model stays marked valid. At 7999 Hz half the
        // rate is 3999.5 Hz, so the highest frequency tried, 3000 Hz, is still below it and the
        // zeros must come from the rate itself.
        const auto slow = changed (model, [] (auto& m) {
            if constexpr (std::is_same_v<std::decay_t<decltype (m)>, ToneModel>)
                m.record.sampleRate = 7999.0f;
            else
                m.sampleRate = 7999.0f;
        });
        for (const double f : { 20.0, 1000.0, 3000.0 })
        {
            EXPECT_EQ (filterModelResponse (invalid, f), (std::array<double, 4>{}));
            EXPECT_EQ (filterModelResponse (slow, f), (std::array<double, 4>{}));
        }
    }
}

// Places the morph at 0.5 between cores at 700 Hz and 1400 Hz, then rebuilds the expected outputs
// from two separate state variable responses with the same damping.
TEST (FilterResponseModels, TwinMorphHalfwayIsTheBandPassOfBothCores)
{
    const TwinModel twin{ 1000.0f, 700.0f, 1400.0f, 0.4f, 0.5f, 1.0f, 0.2f, 0.8f, 48000.0f, 1, 1 };
    // (6 x 0.2 + 1) x 0.8 = 1.76. The f suffixes matter: the single cores are compared with exact
    // equality, and double constants would differ in the last digits.
    const double gain = (6.0 * 0.2f + 1.0) * 0.8f;
    const float k = resonanceToDamping (0.4f);
    for (const double f : { 100.0, 700.0, 1000.0, 5000.0 })
    {
        const auto m = filterModelResponse (twin, f);
        const auto a = svfResponse (makeSvfCoefficients (700.0f, k, 1.0f / 48000.0f), 48000.0, f).band * gain;
        const auto b = svfResponse (makeSvfCoefficients (1400.0f, k, 1.0f / 48000.0f), 48000.0, f).band * gain;
        EXPECT_EQ (m[0], std::abs (a));
        EXPECT_EQ (m[1], std::abs (b));
        // The cores are averaged as complex values and the magnitude is taken last, so their phase
        // difference counts. Averaging the two magnitudes would give a larger result wherever the
        // phases differ.
        EXPECT_NEAR (m[2], std::abs ((a + b) / 2.0), 1e-12);
    }
}

// Uses full tilt, 1.0, so that the three ridges get clearly different weights and a swapped or
// ignored weight shows in the mix.
TEST (FilterResponseModels, SpectralMixWeighsTheRidgesByTilt)
{
    const SpectralModel s{ 1000.0f, 500.0f, 1000.0f, 2000.0f, 1.0f, 0.7f, 1.0f, 0.2f, 0.8f, 48000.0f, 1, 1 };
    const float k = 2.0f * (1.0f - 0.7f);
    // (1.6 x 0.2 + 0.2) x 5 x 0.8 = 2.08, the gain common to the three ridges.
    const double p = (1.6 * 0.2f + 0.2) * 5.0 * 0.8f;
    for (const double f : { 300.0, 700.0, 1500.0 })
    {
        const auto band = [&] (float hz)
        { return p * svfResponse (makeSvfCoefficients (hz, k, 1.0f / 48000.0f), 48000.0, f).band; };
        // The weights 0.25, 1 and 1.75 add up to 3, which is the divisor. The sum is complex, so
        // ridges can cancel each other between their centres.
        const auto mix = (0.25 * band (500.0f) + band (1000.0f) + 1.75 * band (2000.0f)) / 3.0;
        EXPECT_NEAR (filterModelResponse (s, f)[3], std::abs (mix), 1e-9 * std::abs (mix));
    }
}

// With resonance at 0 there is no feedback, which leaves a product simple enough to write out by
// hand. The expected value uses the coefficient 0.2 and not the 1000 Hz cutoff, so the response
// has to follow the coefficient.
TEST (FilterResponseModels, LadderWithoutResonanceIsFourOnePolesTimesItsGain)
{
    const LadderModel ladder{ 1000.0f, 0.0f, 0.3f, 0.9f, 0.2f, 48000.0f, 1, 1 };
    EXPECT_TRUE (isResponseUsable (ladder));
    for (const double f : { 50.0, 1000.0, 8000.0 })
    {
        const double w = 2.0 * std::numbers::pi * f / 48000.0;
        // One pole with coefficient 0.2 keeps 0.8 of its last output. At 0 Hz this is 0.2 / 0.2 =
        // 1, so the passband level comes only from the gain, (7 x 0.3 + 1) x 0.9 = 2.79.
        const auto h1 = 0.2 / (1.0 - 0.8 * std::polar (1.0, -w));
        EXPECT_NEAR (filterModelResponse (ladder, f)[1], std::abs (std::pow (h1, 4)) * (7.0 * 0.3 + 1.0) * 0.9f, 1e-5);
    }
}

TEST (FilterResponseModels, CurvesKeepTheGridAndAddRefinementsInOrder)
{
    for (const auto& model : everyModel)
    {
        SCOPED_TRACE (model.index());
        const auto curve = computeFilterResponseCurve (model, 20000.0);
        // 129 is the bare grid, as the unusable model below shows, so a larger count means
        // refinements were added. The upper bound leaves room for 45 of them.
        EXPECT_GT (curve.count, 129);
        EXPECT_LE (curve.count, 174);
        // Only the first count entries belong to the curve, so the check must stop there and not
        // at the end of the storage.
        EXPECT_TRUE (std::is_sorted (curve.frequencies.begin(), curve.frequencies.begin() + curve.count));
        EXPECT_NEAR (curve.frequencies[0], 20.0, 1e-9);
        EXPECT_NEAR (curve.frequencies[(size_t) curve.count - 1], 20000.0, 1e-6);
        // Spot checks at most 11 points. Equality is exact because a curve point must be the model
        // evaluated at the very frequency stored beside it.
        for (int i = 0; i < curve.count; i += 17)
            EXPECT_EQ (curve.magnitudes[(size_t) i], filterModelResponse (model, curve.frequencies[(size_t) i]));
    }
}

TEST (FilterResponseModels, AnUnusableModelStillGivesTheGridWithSilentCurves)
{
    // Loop gain 7.36 at 1.2 kHz is past the ladder's oscillation limit.
    const LadderModel ladder{ 1200.0f, 1.0f, 1.0f, 1.0f, onePoleCoefficient (1200.0f, 1.0f / 48000.0f), 48000.0f, 1, 1 };
    EXPECT_FALSE (isResponseUsable (ladder));
    const auto curve = computeFilterResponseCurve (ladder, 20000.0);
    EXPECT_EQ (curve.count, 129);
    for (int i = 0; i < curve.count; ++i)
        EXPECT_EQ (curve.magnitudes[(size_t) i], (std::array<double, 4>{}));

    auto stable = ladder;
    // The same full resonance becomes usable at a 5 kHz cutoff, so the limit depends on the cutoff
    // as well. Cutoff and coefficient are separate fields and have to be changed together.
    stable.cutoff = 5000.0f;
    stable.coefficient = onePoleCoefficient (5000.0f, 1.0f / 48000.0f);
    EXPECT_TRUE (isResponseUsable (stable));
}

TEST (FilterResponseModels, TheLadderPeakAndTheSpectralNotchesAreFound)
{
    // A resonant ladder: the refined points include one within a hair of the true peak.
    const LadderModel ladder{ 2000.0f, 0.9f, 0.0f, 1.0f, onePoleCoefficient (2000.0f, 1.0f / 48000.0f), 48000.0f, 1, 1 };
    ASSERT_TRUE (isResponseUsable (ladder));
    const auto curve = computeFilterResponseCurve (ladder, 20000.0);
    double best = 0.0;
    // The reference peak comes from a sweep in steps of 0.05 percent, about 13,800 evaluations
    // from 20 Hz to 20 kHz, far denser than the drawn curve.
    for (double f = 20.0; f < 20000.0; f *= 1.0005)
        best = std::max (best, filterModelResponse (ladder, f)[1]);
    double drawn = 0.0;
    for (int i = 0; i < curve.count; ++i)
        drawn = std::max (drawn, curve.magnitudes[(size_t) i][1]);
    EXPECT_NEAR (drawn, best, 1e-3 * best);

    // Spectral: the drawn MIX reaches the dips between ridges.
    const auto& spectral = everyModel[5];
    const auto s = computeFilterResponseCurve (spectral, 20000.0);
    // Finds the smallest MIX value in a band, either among the drawn points or by a dense sweep of
    // the model. If no drawn point lies in the band the result stays at 1e9 and the comparison
    // fails.
    const auto lowest = [&] (double lo, double hi, bool drawnOnly)
    {
        double m = 1e9;
        if (drawnOnly)
        {
            for (int i = 0; i < s.count; ++i)
                if (s.frequencies[(size_t) i] >= lo && s.frequencies[(size_t) i] <= hi)
                    m = std::min (m, s.magnitudes[(size_t) i][3]);
        }
        else
            for (double f = lo; f <= hi; f *= 1.0002)
                m = std::min (m, filterModelResponse (spectral, f)[3]);
        return m;
    };
    // The ridges sit at 500, 1000 and 2000 Hz, so each band holds one dip. The tolerance is
    // absolute because a relative one would shrink towards nothing as the dip nears zero.
    EXPECT_NEAR (lowest (500.0, 1000.0, true), lowest (500.0, 1000.0, false), 1e-3);
    EXPECT_NEAR (lowest (1000.0, 2000.0, true), lowest (1000.0, 2000.0, false), 1e-3);
}

// Every filter type rendered: the measured small-signal response of each output matches the
// model built from the record that the module itself published while playing.
TEST (FilterResponseModels, LiveModelsMatchWhatTheModulesPlay)
{
    const ModuleType types[] = { ModuleType::vcf,          ModuleType::ladderOrvek,   ModuleType::diodeRidge,
                                 ModuleType::twinMorph,    ModuleType::formantChamber, ModuleType::spectralDelta,
                                 ModuleType::toneHorizon };
    // Kept small so that the filters' drive stages stay close to linear. The measured response is
    // divided by it again before the comparison.
    constexpr float impulse = 0.01f;
    for (const auto type : types)
    {
        SCOPED_TRACE (getModuleDescriptor (type).id);
        Rig rig (48000.0);
        TestSource source (rig);
        const auto id = rig.add (type);
        rig.connect (source.id(), 0, id, 0);
        auto parameters = defaultParameters (type);
        if (type == ModuleType::diodeRidge)
        {
            // Even half-waves: an impulse then sees the same drive slope as a low sine.
            parameters[3] = 0.0f;
            // The knob must change in the rig as well as in the local array, because the array is
            // what the display input is built from later.
            rig.setParameter (id, 3, 0.0f);
        }
        rig.apply();
        const auto names = filterCurveNames (filterModelFromParameters (type, parameters.data(), 48000.0));
        std::vector<int> watches;
        // Outputs are watched in curve order, so names, impulse responses and expected magnitudes
        // share the index o.
        for (int o = 0; o < names.size(); ++o)
            watches.push_back (rig.watch (id, o));
        // Must run before the snapshots are read, since the modules publish their records while
        // playing. 8192 samples are about 171 ms at 48 kHz.
        const auto h = renderImpulseResponses (rig, source, 0, watches, impulse, 8192);

        auto& engine = rig.engine();
        FilterSnapshotCaches caches;
        caches.ladderSnapshotCache = engine.readLadderFilterSnapshot (id).snapshot;
        caches.diodeSnapshotCache = engine.readDiodeFilterSnapshot (id).snapshot;
        caches.twinSnapshotCache = engine.readTwinFilterSnapshot (id).snapshot;
        caches.formantSnapshotCache = engine.readFormantFilterSnapshot (id).snapshot;
        caches.spectralSnapshotCache = engine.readSpectralFilterSnapshot (id).snapshot;
        caches.toneSnapshotCache = engine.readToneFilterSnapshot (id).snapshot;
        const auto input = filterDisplayInputFor (type, engine.readFilterDisplay (id), caches, parameters.data(), 0.0);
        // Without a live record the comparison would not test what the module published, so the
        // test stops here for good.
        ASSERT_TRUE (input.live);
        EXPECT_GE (modelChannels (input.model), 1);

        for (const double f : { 60.0, 400.0, 1000.0, 2500.0, 9000.0 })
        {
            const auto expected = filterModelResponse (input.model, f);
            for (int o = 0; o < names.size(); ++o)
            {
                const double measured = std::abs (responseAt (h[(size_t) o], f, 48000.0)) / impulse;
                SCOPED_TRACE (::testing::Message() << names[o] << " at " << f << " Hz");
                // One percent of the expected value, but never tighter than 0.01: an expected 3
                // allows 0.03, an expected 0.05 still allows 0.01.
                EXPECT_NEAR (measured, expected[(size_t) o], 0.01 * std::max (1.0, expected[(size_t) o]));
            }
        }
    }
}
