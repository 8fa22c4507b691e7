#include "hosted/spectrum/MacroVoice.h"

#include "hosted/spectrum/MacroOscillators.h"
#include "modules/dsp/Subnormals.h"

#include <algorithm>
#include <cmath>

namespace vemla::orvek::macro
{
namespace
{
constexpr float strikeLevel = 0.1f;   // a trigger of 1 V (0.1 of 10 V) strikes
constexpr float releaseLevel = 0.05f; // and must fall below 0.5 V before it strikes again
constexpr float attackFrames = 48.0f; // 1 ms: a strike's attack is short, not a click
constexpr float dcPole = 0.99961f;    // DC blocker y = x - x1 + R y1, corner about 3 Hz

float finiteOrZero (float x) noexcept
{
    return std::isfinite (x) ? x : 0.0f;
}

std::int16_t toSample (float x) noexcept
{
    return (std::int16_t) std::lrint (std::clamp (finiteOrZero (x) * 32767.0f, -32767.0f, 32767.0f));
}

// The decay time is 10 ms at 0 and 10 s at 1 (to -60 dB), exponentially in between.
float decayPerFrame (float decay) noexcept
{
    const float seconds = 0.01f * std::pow (1000.0f, decay);
    return std::exp (-6.9077553f / (seconds * frameRate));
}

// The low-pass gate's one-pole coefficient at envelope e: the cutoff runs from 40 Hz (e = 0) to
// the top of the band (e = 1); colour 0 leaves it open, colour 1 lets it follow the envelope fully.
float gateCoefficient (float e, float colour) noexcept
{
    const float open = std::log2 (0.45f);
    const float followed = std::log2 (40.0f / frameRate) + 9.2f * e;
    return onePoleCoefficient (std::exp2 (open + (std::min (followed, open) - open) * colour));
}
} // namespace

void MacroVoice::init (VoiceArena& arena) noexcept
{
    engines.init (arena);
    active = 0;
    fadingEngine = -1;
    fadeFramesLeft = 0;
    engineQuantizer.lastValue = 0;
    started = false;
    last = {};
    lastStruckNote = 0.0f;
    strikePending = true;
    triggerHigh = false;
    envelope = 0.0f;
    attacking = false;
    gate[0] = gate[1] = 0.0f;
    dcInput[0] = dcInput[1] = dcOutput[0] = dcOutput[1] = 0.0f;
}

bool MacroVoice::detectStrike (const MacroPatch& patch, const MacroModulations& modulations) noexcept
{
    bool strike = false;
    if (modulations.triggerPatched)
    {
        if (! triggerHigh && modulations.trigger >= strikeLevel)
            strike = triggerHigh = true;
        else if (modulations.trigger < releaseLevel)
            triggerHigh = false;
    }
    else if (engines.traits (active).percussive)
    {
        strike = strikePending || std::fabs (patch.note - lastStruckNote) >= 0.5f;
    }
    if (strike)
    {
        lastStruckNote = patch.note;
        strikePending = false;
    }
    return strike;
}

void MacroVoice::runEnvelope (bool strike, float decay, int frames) noexcept
{
    if (strike)
        attacking = true;
    const float fall = decayPerFrame (decay);
    for (int i = 0; i < frames; ++i)
    {
        if (attacking)
        {
            envelope += 1.0f / attackFrames;
            if (envelope >= 1.0f)
            {
                envelope = 1.0f;
                attacking = false;
            }
        }
        else
        {
            envelope = flushSubnormal (envelope * fall);
        }
        envelopeFrames[i] = envelope;
    }
}

void MacroVoice::render (const MacroPatch& patch, const MacroModulations& modulations, MacroFrame* frames,
                         int count) noexcept
{
    const int slot = engineQuantizer.process ((float) patch.engine + modulations.engine * (float) engineCount);
    if (! started)
    {
        active = slot;
    }
    else if (slot != active)
    {
        if (&engines.engine (slot) != &engines.engine (active))
        {
            fadingEngine = active;
            fadeFramesLeft = crossfadeFrames;
        }
        active = slot;
        engines.engine (slot).reset();
        strikePending = true;
    }

    // 12 semitones per volt of frequency modulation at amount 1 (the CV arrives as volts / 5).
    const float note =
        patch.note +
        (modulations.frequencyPatched ? patch.frequencyModulationAmount * modulations.frequency * 60.0f : 0.0f);
    bool strike = detectStrike (patch, modulations);

    for (int done = 0; done < count;)
    {
        const int n = std::min (maxBlockFrames, count - done);
        // Without a trigger the envelope has nothing to shape and is not run.
        if (modulations.triggerPatched)
            runEnvelope (strike, patch.decay, n);
        const float env = modulations.triggerPatched ? envelopeFrames[n - 1] : 0.0f;

        // TIMBRE and MORPH follow their CVs; unpatched, the envelope when a trigger is patched.
        const auto modulated = [&] (float base, float amount, bool patched, float cv)
        {
            const float source = patched ? cv : (modulations.triggerPatched ? env : 0.0f);
            return std::clamp (base + amount * source, 0.0f, 1.0f);
        };
        const Targets target{
            noteToFrequency (note), std::clamp (patch.harmonics + modulations.harmonics, 0.0f, 1.0f),
            modulated (patch.timbre, patch.timbreModulationAmount, modulations.timbrePatched, modulations.timbre),
            modulated (patch.morph, patch.morphModulationAmount, modulations.morphPatched, modulations.morph),
            modulations.levelPatched ? std::clamp (modulations.level, 0.0f, 1.0f) : 1.0f
        };
        if (! started)
        {
            last = target;
            started = true;
        }

        EngineBlock block;
        block.frames = n;
        block.note = note;
        block.frequency = { last.frequency, target.frequency };
        block.harmonics = { last.harmonics, target.harmonics };
        block.timbre = { last.timbre, target.timbre };
        block.morph = { last.morph, target.morph };
        block.decay = patch.decay;
        block.colour = patch.colour;
        block.strike = strike;
        block.triggerPatched = modulations.triggerPatched;
        renderChunk (block, { last.level, target.level }, patch, modulations, frames + done);

        last = target;
        strike = false;
        done += n;
    }
}

void MacroVoice::renderChunk (const EngineBlock& block, const Ramp& level, const MacroPatch& patch,
                              const MacroModulations& modulations, MacroFrame* frames) noexcept
{
    const int n = block.frames;
    engines.engine (active).render (block, mainBuffer, auxBuffer);
    if (fadingEngine >= 0)
    {
        // The outgoing engine keeps playing under a falling linear fade.
        EngineBlock outgoing = block;
        outgoing.strike = false;
        engines.engine (fadingEngine).render (outgoing, fadeMain, fadeAux);
        for (int i = 0; i < n; ++i)
        {
            const float w = std::max (0.0f, (float) (fadeFramesLeft - i - 1) / (float) crossfadeFrames);
            mainBuffer[i] += (finiteOrZero (fadeMain[i]) - mainBuffer[i]) * w;
            auxBuffer[i] += (finiteOrZero (fadeAux[i]) - auxBuffer[i]) * w;
        }
        fadeFramesLeft -= n;
        if (fadeFramesLeft <= 0)
            fadingEngine = -1;
    }

    // The decay envelope and low-pass gate shape sustained engines when a trigger is patched;
    // percussive engines shape themselves.
    const bool gated = modulations.triggerPatched && ! engines.traits (active).percussive;
    const bool filtered = gated && patch.colour > 0.001f;
    float coefficient = filtered ? gateCoefficient (envelopeFrames[0], patch.colour) : 1.0f;
    const float dCoefficient =
        filtered ? (gateCoefficient (envelopeFrames[n - 1], patch.colour) - coefficient) / (float) n : 0.0f;
    float gain = level.start;
    const float dGain = level.increment (n);

    for (int i = 0; i < n; ++i)
    {
        gain += dGain;
        float x[2] = { finiteOrZero (mainBuffer[i]), finiteOrZero (auxBuffer[i]) };
        const float amplitude = gain * (gated ? envelopeFrames[i] : 1.0f);
        for (int c = 0; c < 2; ++c)
        {
            // The gate's state follows the signal while it is open, so closing it starts smoothly.
            gate[c] = filtered ? flushSubnormal (gate[c] + coefficient * (x[c] - gate[c])) : x[c];
            x[c] = gate[c];
            const float y = x[c] * amplitude;
            dcOutput[c] = flushSubnormal (y - dcInput[c] + dcPole * dcOutput[c]);
            dcInput[c] = y;
        }
        coefficient += dCoefficient;
        frames[i].main = toSample (dcOutput[0]);
        frames[i].aux = toSample (dcOutput[1]);
    }
}

} // namespace vemla::orvek::macro
