// vector-fold in a rack: the defaults' internal sine, the external carrier, how the knobs and
// CVs map to the cross-modulator's parameters, LEVEL, the algorithm and vocoder ranges heard
// through the outputs, and loud inputs at the clamp in every algorithm.

#include "hosted/vectorfold/VectorFoldPool.h"
#include "support/Rig.h"
#include "support/SignalAnalysis.h"
#include "support/SpectralFeatures.h"
#include "support/TestSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
constexpr int algorithmParameter = 0, timbreParameter = 1, shapeParameter = 4, coarseParameter = 5, levelParameter = 7;
constexpr int carrierInput = 0, modulatorInput = 1, algorithmCvInput = 2;
constexpr int mainOutput = 0, auxOutput = 1;
constexpr double rate = 48000.0;

double toneAmplitude (const std::vector<float>& x, double hz, std::size_t begin)
{
    double re = 0.0, im = 0.0;
    for (std::size_t i = begin; i < x.size(); ++i)
    {
        re += x[i] * std::cos (6.283185307179586 * hz * (double) i / rate);
        im += x[i] * std::sin (6.283185307179586 * hz * (double) i / rate);
    }
    return 2.0 * std::hypot (re, im) / (double) (x.size() - begin);
}

// A vector-fold with a VCO sine on its modulator (and optionally one on its carrier).
struct FoldRack
{
    Rig rig{ rate };
    std::uint32_t fold = 0, modulatorVco = 0, carrierVco = 0;
    int main = 0, aux = 0;

    explicit FoldRack (float modulatorCoarse, std::optional<float> carrierCoarse = std::nullopt)
    {
        modulatorVco = rig.add (ModuleType::vco);
        rig.setParameter (modulatorVco, 0, modulatorCoarse);
        if (carrierCoarse)
        {
            carrierVco = rig.add (ModuleType::vco);
            rig.setParameter (carrierVco, 0, *carrierCoarse);
        }
        fold = rig.add (ModuleType::vectorFold);
        rig.connect (modulatorVco, 0, fold, modulatorInput);
        if (carrierCoarse)
            rig.connect (carrierVco, 0, fold, carrierInput);
        rig.apply();
        main = rig.watch (fold, mainOutput);
        aux = rig.watch (fold, auxOutput);
    }
};
} // namespace

TEST (VectorFoldRack, DefaultsPlayTheInternalSineOnAuxAndItsFoldOnMain)
{
    Rig rig (rate);
    const auto fold = rig.add (ModuleType::vectorFold);
    rig.apply();
    const int main = rig.watch (fold, mainOutput), aux = rig.watch (fold, auxOutput);
    const auto out = rig.render (0.3);
    const auto mainV = out.voltages (main), auxV = out.voltages (aux);

    for (std::size_t s = 0; s < 48; ++s) // the first 96-frame block runs at host sample 48
        ASSERT_TRUE (mainV[s] == 0.0f && auxV[s] == 0.0f) << s;
    EXPECT_NE (auxV[48], 0.0f);

    const std::size_t settled = 4800;
    EXPECT_NEAR (zeroCrossingFrequency (auxV, rate, settled), 261.63, 0.1); // note 60
    EXPECT_NEAR (peak (auxV, settled), 2.0f, 0.01f);                        // half scale x level 0.8
    EXPECT_NEAR (fundamentalFrequency (mainV, rate, 100.0, 1000.0, settled), 261.63, 0.5);
    EXPECT_GT (rms (mainV, settled), 0.3);
    EXPECT_LE (peak (mainV, settled), 4.0f);
}

TEST (VectorFoldRack, PlaysInTuneAtEveryHostRateAndAfterPreparingAgain)
{
    // The module runs at 96 kHz inside whatever the host rate: the internal sine stays at note 60
    // and its level at 2 V, also after the pool is prepared at another rate.
    const auto auxAt = [] (VectorFoldPool& pool, double hostRate)
    {
        std::vector<float> aux ((std::size_t) (0.2 * hostRate));
        for (auto& v : aux)
            v = pool.process (1, {})[1];
        return aux;
    };
    auto pool = std::make_unique<VectorFoldPool>();
    for (double hostRate : { 8000.0, 44100.0, 96000.0, 384000.0 })
    {
        pool->prepare (hostRate);
        if (pool->usedSlotCount() == 0)
        {
            ASSERT_TRUE (pool->addModule (1));
        }
        const auto aux = auxAt (*pool, hostRate);
        EXPECT_NEAR (zeroCrossingFrequency (aux, hostRate, aux.size() / 4), 261.63, 0.3) << hostRate;
        EXPECT_NEAR (peak (aux, aux.size() / 4), 2.0f, hostRate < 10000.0 ? 0.05f : 0.01f) << hostRate;
    }
}

TEST (VectorFoldRack, ExternalCarrierWithNothingPatchedIsSilent)
{
    // Nothing but the fold curve's centre value (0.0047668 of full scale, the curve is not odd)
    // reaches main: a constant 19 mV, no sound. Aux is exactly 0.
    Rig rig (rate);
    const auto fold = rig.add (ModuleType::vectorFold);
    rig.setParameter (fold, shapeParameter, 0.0f);
    rig.apply();
    const int main = rig.watch (fold, mainOutput), aux = rig.watch (fold, auxOutput);
    const auto out = rig.render (0.2);
    for (float v : out.voltages (aux))
        ASSERT_EQ (v, 0.0f);
    const auto mainV = out.voltages (main);
    for (std::size_t s = 480; s < mainV.size(); ++s)
        ASSERT_NEAR (mainV[s], 0.0047668f * 5.0f * 0.8f, 0.0002f) << s;
}

TEST (VectorFoldRack, KnobsAndCvsBecomeBlockParameters)
{
    struct Case
    {
        const char* what;
        VectorFoldInputs in;
        float algorithm, timbre, note, carrierDrive;
        int shape;
    };
    const auto record = [] (auto change)
    {
        VectorFoldInputs r;
        change (r);
        return r;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        { "defaults", {}, 0.0f, 0.5f, 60.0f, 0.65f, 1 },
        { "ALGORITHM 8", record ([] (auto& r) { r.algorithm = 8.0f; }), 1.0f, 0.5f, 60.0f, 0.65f, 1 },
        { "+10 V of ALGORITHM CV at knob 0", record ([] (auto& r) { r.algorithmCv = 10.0f; }), 1.0f, 0.5f, 60.0f, 0.65f,
          1 },
        { "+2.5 V at knob 1",
          record (
              [] (auto& r)
              {
                  r.algorithm = 1.0f;
                  r.algorithmCv = 2.5f;
              }),
          0.375f, 0.5f, 60.0f, 0.65f, 1 },
        { "-20 V of CV",
          record (
              [] (auto& r)
              {
                  r.algorithm = 8.0f;
                  r.algorithmCv = -20.0f;
              }),
          0.0f, 0.5f, 60.0f, 0.65f, 1 },
        { "TIMBRE CV +5 V", record ([] (auto& r) { r.timbreCv = 5.0f; }), 0.0f, 1.0f, 60.0f, 0.65f, 1 },
        { "TIMBRE CV -2 V", record ([] (auto& r) { r.timbreCv = -2.0f; }), 0.0f, 0.3f, 60.0f, 0.65f, 1 },
        { "+6 V with coarse +48 clamps to 120",
          record (
              [] (auto& r)
              {
                  r.pitch = 6.0f;
                  r.transpose = 48.0f;
              }),
          0.0f, 0.5f, 120.0f, 0.65f, 1 },
        { "-20 V clamps to -96", record ([] (auto& r) { r.pitch = -20.0f; }), 0.0f, 0.5f, -96.0f, 0.65f, 1 },
        { "1 V and fine -0.5",
          record (
              [] (auto& r)
              {
                  r.pitch = 1.0f;
                  r.transpose = -0.5f;
              }),
          0.0f, 0.5f, 71.5f, 0.65f, 1 },
        { "non-finite values count as 0",
          record (
              [=] (auto& r)
              {
                  r.algorithm = nan;
                  r.algorithmCv = inf;
                  r.timbre = nan;
                  r.pitch = -inf;
                  r.carrierDrive = nan;
              }),
          0.0f, 0.0f, 60.0f, 0.0f, 1 },
        { "drive above 1", record ([] (auto& r) { r.carrierDrive = 3.0f; }), 0.0f, 0.5f, 60.0f, 1.0f, 1 },
        { "shape 7 is 3", record ([] (auto& r) { r.carrierShape = 7; }), 0.0f, 0.5f, 60.0f, 0.65f, 3 },
        { "shape -1 is 0", record ([] (auto& r) { r.carrierShape = -1; }), 0.0f, 0.5f, 60.0f, 0.65f, 0 },
    };
    for (const auto& c : cases)
    {
        const auto p = crossModulatorParametersFrom (c.in);
        EXPECT_FLOAT_EQ (p.algorithm, c.algorithm) << c.what;
        EXPECT_FLOAT_EQ (p.timbre, c.timbre) << c.what;
        EXPECT_FLOAT_EQ (p.note, c.note) << c.what;
        EXPECT_FLOAT_EQ (p.carrierDrive, c.carrierDrive) << c.what;
        EXPECT_EQ (p.carrierShape, c.shape) << c.what;
    }
}

TEST (VectorFoldRack, AlgorithmCvAddsPointEightOfAStepPerVolt)
{
    // Knob 4 and knob 0 with +5 V render the same samples.
    std::vector<float> renders[2];
    for (int k = 0; k < 2; ++k)
    {
        FoldRack rack (12.0f);
        TestSource cv (rack.rig);
        rack.rig.connect (cv.id(), 0, rack.fold, algorithmCvInput);
        cv.set (0, k == 0 ? 0.0f : 5.0f);
        rack.rig.setParameter (rack.fold, algorithmParameter, k == 0 ? 4.0f : 0.0f);
        renders[k] = rack.rig.render (0.2).voltages (rack.main);
    }
    EXPECT_GT (rms (renders[0], 4800), 0.05);
    EXPECT_EQ (renders[0], renders[1]);
}

TEST (VectorFoldRack, LevelScalesBothOutputsAtOnce)
{
    Rig rig (rate);
    const auto fold = rig.add (ModuleType::vectorFold);
    rig.apply();
    const int main = rig.watch (fold, mainOutput), aux = rig.watch (fold, auxOutput);
    rig.render (0.1);
    rig.setParameter (fold, levelParameter, 0.4f);
    const auto after = rig.render (0.002);
    // The first host sample after the change: half of what level 0.8 would have given, i.e. the
    // same frame, not one queued a block earlier.
    Rig reference (rate);
    const auto same = reference.add (ModuleType::vectorFold);
    reference.apply();
    const int refAux = reference.watch (same, auxOutput);
    const auto full = reference.render (0.102);
    EXPECT_NEAR (after.voltages (aux)[0], 0.5f * full.voltages (refAux)[4800], 1e-6f);

    rig.setParameter (fold, levelParameter, 0.0f);
    const auto silent = rig.render (0.05);
    for (int w : { main, aux })
        for (float v : silent.voltages (w))
            ASSERT_EQ (v, 0.0f);
}

TEST (VectorFoldRack, RingAlgorithmsMultiplyAndTheMiddleIsTheModulator)
{
    // Carrier 523.25 Hz (coarse +12), modulator 155.56 Hz (coarse -9), external carrier: no
    // harmonic of either lands on a sideband.
    const double carrierHz = 523.2511, modulatorHz = 155.5635;
    struct Case
    {
        float knob;
        bool products, carrierAlone, modulatorAlone;
    };
    // Digital ring (knob 3): only the sidebands; crossfade at timbre 0.5 (knob 0): both tones;
    // knob 5.6: the conditioned modulator alone.
    const Case cases[] = { { 3.0f, true, false, false }, { 0.0f, false, true, true }, { 5.6f, false, false, true } };
    for (const auto& c : cases)
    {
        FoldRack rack (-9.0f, 12.0f);
        rack.rig.setParameter (rack.fold, shapeParameter, 0.0f);
        rack.rig.setParameter (rack.fold, algorithmParameter, c.knob);
        const auto main = rack.rig.render (0.5).voltages (rack.main);
        const std::size_t settled = 4800;
        const double carrier = toneAmplitude (main, carrierHz, settled);
        const double modulator = toneAmplitude (main, modulatorHz, settled);
        const double sidebands = toneAmplitude (main, carrierHz + modulatorHz, settled) +
                                 toneAmplitude (main, carrierHz - modulatorHz, settled);
        EXPECT_EQ (sidebands > 0.2, c.products) << c.knob << ": " << sidebands;
        EXPECT_EQ (carrier > 0.2, c.carrierAlone) << c.knob << ": " << carrier;
        EXPECT_EQ (modulator > 0.2, c.modulatorAlone) << c.knob << ": " << modulator;
        if (! c.products)
        {
            EXPECT_LT (sidebands, 0.02) << c.knob;
        }
    }
}

TEST (VectorFoldRack, VocoderRangeShapesTheCarrierByTheModulator)
{
    // The internal saw / noise pair (shape 3) as the carrier: in the vocoder range its noise
    // takes the spectrum of the modulator, whose centroid follows the modulator's pitch.
    double centroid[2] = {};
    const float coarse[2] = { -12.0f, 24.0f }; // 131 Hz, 1,047 Hz
    for (int k = 0; k < 2; ++k)
    {
        FoldRack rack (coarse[k]);
        rack.rig.setParameter (rack.fold, shapeParameter, 3.0f);
        rack.rig.setParameter (rack.fold, algorithmParameter, 6.5f);
        const auto main = rack.rig.render (0.5).voltages (rack.main);
        EXPECT_GT (rms (main, 9600), 0.05);
        centroid[k] = spectralFeatures (main, rate, 9600).centroidHz;
    }
    EXPECT_GT (centroid[1], 2.5 * centroid[0]);

    // Unplugging the modulator: the vocoder releases to silence, while the algorithm range keeps
    // playing the carrier.
    for (float knob : { 1.0f, 6.5f })
    {
        Rig rig (rate);
        const auto fold = rig.add (ModuleType::vectorFold);
        rig.setParameter (fold, algorithmParameter, knob);
        rig.apply();
        const int main = rig.watch (fold, mainOutput);
        const double level = rms (rig.render (1.0).voltages (main), 24000);
        if (knob < 5.0f)
            EXPECT_GT (level, 0.3);
        else
            EXPECT_LT (level, 0.01);
    }
}

TEST (VectorFoldRack, InputsAtTheClampStayFiniteAndBoundedInEveryAlgorithm)
{
    // Both inputs at +-20 V (squares of different rates, so every sign pair occurs) with both
    // drives at 1, across the knob's whole range, each carrier shape and timbre 0 and 1.
    auto pool = std::make_unique<VectorFoldPool>();
    pool->prepare (rate);
    std::uint32_t id = 1;
    for (int shape = 0; shape <= 3; ++shape)
        for (float timbre : { 0.0f, 1.0f })
            for (float knob = 0.0f; knob <= 8.0f; knob += 0.5f, ++id)
            {
                ASSERT_TRUE (pool->addModule (id));
                VectorFoldInputs in;
                in.algorithm = knob;
                in.timbre = timbre;
                in.carrierDrive = in.modulatorDrive = 1.0f;
                in.carrierShape = shape;
                in.level = 1.0f;
                for (int s = 0; s < 2400; ++s)
                {
                    in.carrier = (s / 7) % 2 == 0 ? 20.0f : -20.0f;
                    in.modulator = (s / 11) % 2 == 0 ? 20.0f : -20.0f;
                    const auto out = pool->process (id, in);
                    for (float v : out)
                    {
                        ASSERT_TRUE (std::isfinite (v)) << shape << " " << timbre << " " << knob << " " << s;
                        ASSERT_LE (std::abs (v), 5.0f) << shape << " " << timbre << " " << knob << " " << s;
                    }
                }
                pool->removeModule (id);
            }
}
