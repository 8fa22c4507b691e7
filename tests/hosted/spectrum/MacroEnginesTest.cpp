// The macro voice's engines as a listener judges them: every built engine rendered once in each
// setting (1 s at 48 kHz through the pool), its features measured once, then compared case by case.

#include "support/SharedRandomScope.h"
#include "hosted/spectrum/SpectrumVoicePool.h"
#include "support/SignalAnalysis.h"
#include "support/SpectralFeatures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
// Engines with a sound of their own so far (slots 0..builtEngines-1).
constexpr int builtEngines = 24;
constexpr double rate = 48000.0;
constexpr int frames = 48000;
constexpr float level = 0.8f;

bool isPercussive (int engine)
{
    return engine >= 18;
}

bool isPitched (int engine)
{
    return engine <= 16 || engine == 19 || engine == 20;
}

struct Render
{
    std::vector<float> main, aux;
};

// 1 s mono from the given inputs; gates: 5 ms of 10 V at 4 Hz into TRIG.
Render renderFrom (SpectrumVoiceInputs in, bool gates)
{
    auto pool = std::make_unique<SpectrumVoicePool>();
    pool->addModule (1);
    in.triggerPatched = gates;
    Render r;
    for (int i = 0; i < frames; ++i)
    {
        in.trigger = gates && i % 12000 < 240 ? 1.0f : 0.0f;
        const auto pair = pool->processVoice (1, 0, in);
        r.main.push_back (pair[0]);
        r.aux.push_back (pair[1]);
    }
    return r;
}

// One engine, 1 s mono: macros 0.5 unless changed, decay and colour 0.5, level 0.8; the percussive
// engines get the gates, the others no trigger.
Render render (int engine, float note, int macro = -1, float value = 0.5f)
{
    SpectrumVoiceInputs in;
    in.engine = (float) engine;
    in.note = note;
    in.level = level;
    float* macros[] = { &in.harmonics, &in.timbre, &in.morph };
    if (macro >= 0)
        *macros[macro] = value;
    return renderFrom (in, isPercussive (engine));
}

struct Measures
{
    bool finite = true;
    float peak = 0.0f;
    double rms = 0.0, dc = 0.0;
    double f0At48 = 0.0, f0At60 = 0.0;
    double mainAuxCorrelation = 0.0;
    SpectralFeatures features;
    SpectralFeatures macroLow[3], macroHigh[3];
};

double mean (const std::vector<float>& x)
{
    double sum = 0.0;
    for (float v : x)
        sum += v;
    return sum / (double) x.size();
}

Measures measure (int engine)
{
    Measures m;
    const auto at60 = render (engine, 60.0f);
    for (float v : at60.main)
        m.finite = m.finite && std::isfinite (v);
    m.peak = peak (at60.main);
    m.rms = rms (at60.main);
    m.dc = mean (at60.main);
    m.mainAuxCorrelation = correlation (at60.main, at60.aux);
    m.features = spectralFeatures (at60.main, rate, 4800);
    if (isPitched (engine))
    {
        m.f0At60 = fundamentalFrequency (at60.main, rate, 40.0, 2000.0, 24000, 36000);
        m.f0At48 = fundamentalFrequency (render (engine, 48.0f).main, rate, 40.0, 2000.0, 24000, 36000);
    }
    for (int macro = 0; macro < 3; ++macro)
    {
        m.macroLow[macro] = spectralFeatures (render (engine, 60.0f, macro, 0.1f).main, rate, 4800);
        m.macroHigh[macro] = spectralFeatures (render (engine, 60.0f, macro, 0.9f).main, rate, 4800);
    }
    return m;
}

const std::vector<Measures>& measures()
{
    static const std::vector<Measures> all = []
    {
        // The noise-driven engines draw from the shared generator: a word of their own keeps
        // the measures the same whatever ran before.
        std::uint32_t sharedWord = 0x21u;
        SharedRandomScope sharedRandom (sharedWord);
        std::vector<Measures> m;
        for (int engine = 0; engine < builtEngines; ++engine)
            m.push_back (measure (engine));
        return m;
    }();
    return all;
}

const char* const labels[] = { "VA VCF", "PHASE DS", "FM A",     "FM B",   "FM C",     "TERRAIN", "STRINGS", "CHIP",
                               "VA",     "WAVE SHP", "FM",       "GRAIN",  "ADDITIVE", "WAVETBL", "CHORD",   "SPEECH",
                               "SWARM",  "NOISE",    "PARTICLE", "STRING", "MODAL",    "KICK",    "SNARE",   "HI-HAT" };

double cents (double measured, double expected)
{
    return 1200.0 * std::log2 (measured / expected);
}

double noteHz (double note)
{
    return 440.0 * std::exp2 ((note - 69.0) / 12.0);
}

// How far a macro moved the sound: the band-share distance, or a change of flatness or centroid.
bool moved (const SpectralFeatures& a, const SpectralFeatures& b)
{
    return bandDistanceDb (a, b) >= 1.0 || std::fabs (std::log (a.flatness / b.flatness)) >= 0.25 ||
           std::fabs (std::log (a.centroidHz / b.centroidHz)) >= 0.1;
}
} // namespace

TEST (MacroEngines, LevelsAreFiniteWithinFullScaleAndCentred)
{
    for (int e = 0; e < builtEngines; ++e)
    {
        const auto& m = measures()[(size_t) e];
        EXPECT_TRUE (m.finite) << labels[e];
        // Below full scale with headroom (no clipping at the middle settings), yet clearly audible.
        EXPECT_LE (m.peak, 0.95f * 5.0f * level) << labels[e];
        EXPECT_GE (m.rms, 0.1) << labels[e];
        EXPECT_LT (std::fabs (m.dc), 0.1) << labels[e];
    }
}

TEST (MacroEngines, PitchedEnginesPlayTheNoteAndItsOctave)
{
    for (int e = 0; e < builtEngines; ++e)
    {
        if (! isPitched (e))
            continue;
        const auto& m = measures()[(size_t) e];
        EXPECT_NEAR (cents (m.f0At48, noteHz (48)), 0.0, 10.0) << labels[e];
        EXPECT_NEAR (cents (m.f0At60, noteHz (60)), 0.0, 10.0) << labels[e];
        EXPECT_NEAR (cents (m.f0At60, 2.0 * m.f0At48), 0.0, 10.0) << labels[e];
    }
}

TEST (MacroEngines, EachMacroMovesTheSpectrum)
{
    const char* const macros[] = { "HARMONICS", "TIMBRE", "MORPH" };
    for (int e = 0; e < builtEngines; ++e)
        for (int k = 0; k < 3; ++k)
        {
            const auto& m = measures()[(size_t) e];
            EXPECT_TRUE (moved (m.macroLow[k], m.macroHigh[k]))
                << labels[e] << " " << macros[k] << ": " << bandDistanceDb (m.macroLow[k], m.macroHigh[k]) << " dB";
        }
}

TEST (MacroEngines, EveryPairOfEnginesSoundsDifferent)
{
    for (int a = 0; a < builtEngines; ++a)
        for (int b = a + 1; b < builtEngines; ++b)
            EXPECT_GT (bandDistanceDb (measures()[(size_t) a].features, measures()[(size_t) b].features), 2.0)
                << labels[a] << " / " << labels[b];
}

TEST (MacroEngines, AuxIsNotACopyOfMain)
{
    for (int e = 0; e < builtEngines; ++e)
        EXPECT_LT (measures()[(size_t) e].mainAuxCorrelation, 0.99) << labels[e];
}

TEST (MacroEngines, HighNotesStayBandLimited)
{
    // At note 96 (2.1 kHz) a periodic engine's energy lies on its harmonics; aliases land between
    // them. STRINGS and SWARM (detuned on purpose) and CHIP (arpeggios with stepped volume) are not
    // periodic; the strikes of STRING and MODAL spread a transient between the harmonics.
    for (int e = 0; e < builtEngines; ++e)
    {
        if (! isPitched (e) || e == 6 || e == 7 || e == 16 || e == 19 || e == 20)
            continue;
        const auto out = render (e, 96.0f);
        EXPECT_LT (inharmonicDb (out.main, rate, noteHz (96.0), 4800), -20.0) << labels[e];
    }
}

namespace
{
// The RMS of frames begin..end of each 12,000-frame gate period.
double periodRms (const std::vector<float>& x, int begin, int end)
{
    std::vector<float> part;
    for (int start = 0; start + end <= (int) x.size(); start += 12000)
        part.insert (part.end(), x.begin() + start + begin, x.begin() + start + end);
    return rms (part);
}

// The RMS of the first difference over the RMS: it grows with the share of high frequencies.
double brightness (const std::vector<float>& x)
{
    std::vector<float> difference (x.size() - 1);
    for (size_t i = 1; i < x.size(); ++i)
        difference[i - 1] = x[i] - x[i - 1];
    return rms (difference) / std::max (rms (x), 1.0e-9);
}
} // namespace

TEST (MacroEngines, PercussiveEnginesFollowDecayAndColour)
{
    for (int e = 18; e < 24; ++e)
    {
        SpectrumVoiceInputs in;
        in.engine = (float) e;
        auto shortDecay = in, longDecay = in, dark = in, bright = in;
        shortDecay.decay = 0.2f;
        longDecay.decay = 0.8f;
        bright.colour = 0.1f;
        dark.colour = 0.9f;
        // The tail: the second half of each quarter second after a strike.
        EXPECT_GT (periodRms (renderFrom (longDecay, true).main, 6000, 12000),
                   1.25 * periodRms (renderFrom (shortDecay, true).main, 6000, 12000))
            << labels[e];
        EXPECT_LT (brightness (renderFrom (dark, true).main), 0.8 * brightness (renderFrom (bright, true).main))
            << labels[e];
    }
}

TEST (MacroEngines, PercussiveEnginesWithoutTriggerStrikeAtStartAndOnNoteChanges)
{
    for (int e = 18; e < 24; ++e)
    {
        auto pool = std::make_unique<SpectrumVoicePool>();
        pool->addModule (1);
        SpectrumVoiceInputs in;
        in.engine = (float) e;
        std::vector<float> out;
        for (int i = 0; i < frames; ++i)
        {
            in.note = i < 24000 ? 60.0f : 64.0f;
            out.push_back (pool->processVoice (1, 0, in)[0]);
        }
        const auto windowRms = [&] (int begin)
        { return rms (std::vector<float> (out.begin() + begin, out.begin() + begin + 4800)); };
        EXPECT_GT (windowRms (0), 0.05) << labels[e];
        if (e == 18)
            EXPECT_GT (windowRms (24000), 0.05) << labels[e] << " runs on";
        else
            EXPECT_GT (windowRms (24000), 1.5 * windowRms (19200)) << labels[e] << " strikes again";
    }
}
