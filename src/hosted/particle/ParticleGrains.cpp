/*
 * Turns grain controls into grains and also filters the delay taps. launch draws size, shape,
 * pitch and time, fits start and length into the recording, fills the slot at the head of
 * grainOrder, and lets recycleGrains choose and fade the slots that come next. init has to run
 * first, because the fade lengths and envelope minimums derive from its rate. The random numbers
 * are taken one after another, so changing the order of the draws changes the grains.
 */
#include "hosted/particle/ParticleGrains.h"

#include "hosted/common/SemitoneRatio.h"
#include "hosted/common/SharedRandom.h"
#include "modules/dsp/Subnormals.h"

#include <algorithm>
#include <cmath>

namespace vemla::orvek
{
namespace
{
// Without a cable a zero or negative amount becomes a random fraction of up to 3 |amount|.
float effectiveAmount (float amount, float u) noexcept
{
    // An amount of -0.2 with u = 0.5 gives 0.3.
    return amount <= 0.0f ? std::min (u * amount * -3.0f, 1.0f) : amount;
}
} // namespace

float modulatedGrainValue (const ParticleModulation& m) noexcept
{
    float v;
    if (m.cvPatched != 0)
        v = m.value + m.amount * m.cv;
    else
    {
        // Both numbers are drawn even when the amount is 0, so the count of draws does not depend
        // on the knob. At a = 0 the knob value stays, at 1 the random value replaces it.
        const float a = effectiveAmount (m.amount, nextRandomFloat());
        const float u2 = nextRandomFloat();
        v = m.value + (u2 - m.value) * a;
    }
    return std::clamp (v, 0.0f, 1.0f);
}

float modulatedGrainPitch (const ParticleModulation& m) noexcept
{
    float semitones;
    // With a cable the amount is ignored and the CV adds semitones directly; without one the
    // spread reaches 24 semitones either way.
    if (m.cvPatched != 0)
        semitones = m.value + m.cv;
    else
    {
        const float a = effectiveAmount (m.amount, nextRandomFloat());
        const float u2 = nextRandomFloat();
        semitones = m.value + (2.0f * u2 - 1.0f) * 24.0f * a;
    }
    return semitoneRatio (semitones);
}

float SmoothRandomSource::next (float amount, int frames) noexcept
{
    phase += (amount <= 0.0f ? 0.25f : 4.0f) * rate * (float) frames;
    // The old target becomes the start of the next segment, so the output has no step. One wrap is
    // handled per call, so a call must advance the phase by less than 1.
    if (phase >= 1.0f)
    {
        previous = target;
        phase -= 1.0f;
        target = 2.0f * nextRandomFloat() - 1.0f;
    }
    return previous + (target - previous) * smoothstep (phase);
}

void GrainEnvelope::start (float length, float shape, float offset) noexcept
{
    // The shape sets the split between attack, hold and release. At 0 nearly all is hold, at 1/3 a
    // short attack is followed by a full-length release, at 2/3 both take half, and at 1 the
    // attack fills the length. The cubic below 0.5 meets the straight line at 0.5.
    float d = std::max (0.0f, 1.5f * (shape - 1.0f / 3.0f));
    if (d < 0.5f)
        d = 4.0f * d * d * d;
    const float b = std::max (0.0f, 1.0f - 3.0f * shape);
    increments[0] = 1.0f / std::max ((3.0f * b + 1.0f) * minAttack, d * length);
    increments[1] = 1.0f / std::max (2.0f, b * length);
    increments[2] = 1.0f / std::max (minRelease, (1.0f - b) * (1.0f - d) * length);
    // Stage 3 is the end: a zero increment keeps its phase at 0, and next returns 0 from then on.
    increments[3] = 0.0f;
    curve = d < 0.5f ? 2.0f * d : 2.0f - 2.0f * d;
    stage = 0;
    phase = increments[0] * offset;
    if (phase >= 1.0f)
    {
        stage = 1;
        // The overshoot is turned back into frames and rescaled to the next stage's increment, so
        // no fraction of a frame is lost.
        phase = (phase - 1.0f) / increments[0] * increments[1];
    }
}

float GrainEnvelope::next() noexcept
{
    float value;
    switch (stage)
    {
        case 0:
        {
            const float a = phase;
            value = a + (smoothstep (a) - a) * curve;
            break;
        }
        case 1:
            value = 1.0f;
            break;
        case 2:
        {
            const float a = 1.0f - phase;
            const float a4 = a * a * a * a;
            // The release blends from a steep fourth power at curve 0 to a smoothstep at curve 1.
            value = a4 + (smoothstep (a) - a4) * curve;
            break;
        }
        default:
            return 0.0f;
    }
    const float increment = increments[(std::size_t) stage];
    phase += increment;
    if (phase >= 1.0f)
    {
        ++stage;
        phase = (phase - 1.0f) / increment * increments[(std::size_t) stage];
    }
    return value;
}

// Only ever shortens. The step suits a fade from full gain, so a grain already at gain 0.5 asked
// for 240 frames gets 120, the time its remaining gain needs. frames must be at least 1.
void ParticleGrain::shortenTo (int frames) noexcept
{
    if (frames < remaining)
    {
        gainStep = 1.0f / (float) frames;
        remaining = (int) ((float) frames * gain);
    }
}

float grainLength (float size, float nominalRate) noexcept
{
    constexpr float third = 1.0f / 3.0f;
    // Longest at both ends, 4 seconds at size 0 and 1, and shortest at 1/3, where nine octaves
    // down leave about 8 ms.
    float x = size < third ? 3.0f * size * (2.0f - 3.0f * size) : 1.0f - 1.5f * (size - third);
    x = std::min (1.025f * x, 1.0f);
    return semitoneRatio (-108.0f * x) * 4.0f * nominalRate;
}

void ParticleGrainEngine::init (float rate) noexcept
{
    nominalRate = rate;
    frames100ms = (int) (0.1f * rate);
    frames5ms = (int) (0.005f * rate);
    frames25ms = (int) (0.025f * rate);
    reset();
}

void ParticleGrainEngine::reset() noexcept
{
    for (auto& g : grains)
    {
        g = ParticleGrain{};
        // The fresh grain has lost its envelope minimums, so they are set again on each reset.
        g.envelope.minAttack = 0.0005f * nominalRate;
        g.envelope.minRelease = 0.01f * nominalRate;
    }
    for (int i = 0; i < grainCount; ++i)
        grainOrder[(std::size_t) i] = (std::uint8_t) i;
    framesSinceLaunch = 1;
}

int ParticleGrainEngine::countActiveGrains() const noexcept
{
    int count = 0;
    for (const auto& g : grains)
        count += g.active() ? 1 : 0;
    return count;
}

void ParticleGrainEngine::launch (int length, bool frozen, const GrainTrigger& trigger,
                                  const ParticleModulationSet& set) noexcept
{
    const float size = modulatedGrainValue (set.size);

    // Amplitude 1/sqrt(active + 1); the pan spreads wider the denser the cloud and the more
    // randomness (random triggers, spreads) there is.
    const int a = countActiveGrains() + 1;
    const float amplitude = 1.0f / std::sqrt ((float) a);
    float randomness = 1.0f - trigger.periodic;
    for (const auto* m : { &set.time, &set.size, &set.shape, &set.pitch })
        randomness += m->cvPatched == 0 ? std::fabs (m->amount) : std::max (0.0f, -m->amount);
    const float u1 = nextRandomFloat();
    const float u2 = nextRandomFloat();
    // A single grain pans within 0.25..0.75 at most. Periodic triggers without any spread give
    // randomness 0 and stay in the centre.
    const float pan = 0.5f + (u1 - 0.5f) * std::min (1.0f, u2 * (float) a * 0.5f * std::min (1.0f, randomness));

    const float shape = modulatedGrainValue (set.shape);
    float frames = grainLength (size, nominalRate);
    float speed = modulatedGrainPitch (set.pitch);
    // The sizes below the shortest point play backwards.
    if (size < 1.0f / 3.0f)
        speed = -speed;
    const float time = modulatedGrainValue (set.time);

    // Relative speed against the recording, which moves a frame per frame while it runs. The
    // start and length keep the grain off the head and the oldest frame for its whole life.
    const float n = (float) length;
    const float m = speed - (frozen ? 0.0f : 1.0f);
    const float o = trigger.offset;
    // Time 0 starts 257 frames back and time 1 at n - 257; o * m corrects for a launch partway
    // through a frame.
    float start = time * (n - 514.0f) + 257.0f - o * m;
    if (m != 0.0f)
        frames = std::min (frames, n / std::fabs (m));
    // A grain faster than the recording closes in on the head by m per frame, so it starts at
    // least frames * m behind it. A slower one drifts towards the oldest frame and needs that room
    // at the other end.
    if (m > 0.0f)
        start = std::max (start, frames * m);
    else if (m < 0.0f)
        start = std::min (start, frames * m + n);

    auto& g = grains[grainOrder[0]];
    // Positions count 1/1024 frames in 32 bits, so start must stay below 2,097,152 frames.
    g.position = g.start = (std::int32_t) (start * 1024.0f);
    g.increment = (std::int32_t) (speed * 1024.0f);
    if (pan < 0.5f)
    {
        // At pan 0.5, q is 1 and each side keeps its own channel. At pan 0, q is 0 and both
        // channels go to the left.
        const float q = 2.0f * pan;
        g.leftFromLeft = amplitude;
        g.leftFromRight = (1.0f - q) * (1.0f + q) * amplitude;
        g.rightFromLeft = 0.0f;
        g.rightFromRight = (2.0f - q) * q * amplitude;
    }
    else
    {
        const float q = 2.0f * (1.0f - pan);
        g.leftFromLeft = (2.0f - q) * q * amplitude;
        g.leftFromRight = 0.0f;
        g.rightFromLeft = (1.0f - q) * (1.0f + q) * amplitude;
        g.rightFromRight = amplitude;
    }
    g.envelope.start (frames, shape, o);
    g.remaining = (int) frames;
    g.gain = 1.0f;
    g.gainStep = 0.0f;

    recycleGrains();
}

// The grains next in line for reuse fade out before they are taken again, so fast trains keep
// only a few grains alive at full length.
void ParticleGrainEngine::recycleGrains() noexcept
{
    const int f = framesSinceLaunch;
    const auto at = [this] (int i) -> ParticleGrain& { return grains[grainOrder[(std::size_t) i]]; };
    if (f < frames25ms)
    {
        // Puts the grain just launched last in line. The new head is the next to be overwritten,
        // so it gets the shortest fade, no longer than about the last launch interval.
        std::rotate (grainOrder.begin(), grainOrder.begin() + 1, grainOrder.end());
        at (0).shortenTo (f > frames5ms ? frames5ms : f + 1);
        at (1).shortenTo (frames5ms);
        at (2).shortenTo (f > frames5ms ? f + 1 : frames5ms);
        at (3).shortenTo (frames100ms);
    }
    else
    {
        // With slow launches the four grains nearest their end come first, whatever their age.
        std::partial_sort (grainOrder.begin(), grainOrder.begin() + 4, grainOrder.end(),
                           [this] (std::uint8_t x, std::uint8_t y) { return grains[x].remaining < grains[y].remaining; });
        at (0).shortenTo (frames5ms);
        at (1).shortenTo (frames5ms);
        at (2).shortenTo (std::min (f, frames100ms));
        at (3).shortenTo (std::max (f, frames100ms));
    }
    framesSinceLaunch = 0;
}

void filterDelayTaps (ParticleFilterSet& set, float a, StereoFrame& sum) noexcept
{
    // e is the distance from the neutral middle: at a = 0.5 the mix is 0 and the input passes
    // unchanged, at a = 0.75 it is already 0.9375. Below the middle it is a low-pass, above it a
    // high-pass.
    const float e = std::fabs (2.0f * a - 1.0f);
    const bool highPass = a >= 0.5f;
    const float fc = highPass ? 0.49f * std::exp2 (10.0f * (a - 0.5f) - 8.0f) : 0.49f * std::exp2 (10.0f * a - 7.0f);
    const float k = 1.0f / (16.0f * e * fc + 1.0f);
    const float g = tanPiApprox (fc);
    // Solves the filter's feedback loop within the sample, so hp can be computed from the two old
    // states directly.
    const float h = 1.0f / (1.0f + g * k + g * g);
    const float oneMinusE = 1.0f - e;
    const float mix = 1.0f - oneMinusE * oneMinusE * oneMinusE * oneMinusE;

    float* channels[2] = { &sum.left, &sum.right };
    for (int c = 0; c < 2; ++c)
    {
        const float x = *channels[c];
        const float hp = (x - k * set.s1[c] - g * set.s1[c] - set.s2[c]) * h;
        const float bp = g * hp + set.s1[c];
        const float lp = g * bp + set.s2[c];
        // The states take their new values only after hp, bp and lp have used the old ones.
        set.s1[c] = flushSubnormal (bp + g * hp);
        set.s2[c] = flushSubnormal (lp + g * bp);
        const float filtered = highPass ? hp : lp;
        *channels[c] = x + mix * (filtered - x);
    }
}

} // namespace vemla::orvek
