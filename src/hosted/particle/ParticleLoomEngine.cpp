/*
 * Renders one block at a time from input to output. The mode ramp decides whether the scheduler or
 * the tap generator fills a per-frame array, and the medium gets that array with a null pointer
 * for the other, which tells it the mode. The ramp and the two mix gains carry over from block to
 * block. init must come first, since it binds the memories; the four media share one recording
 * memory, so switching to a medium always restarts it.
 */
#include "hosted/particle/ParticleLoomEngine.h"

#include "hosted/common/MuLaw.h"
#include "hosted/common/SampleConversion.h"

#include <algorithm>
#include <cmath>

namespace vemla::orvek
{
namespace
{
// The medium engines' own rates: medium 1's engine really runs at 24 kHz.
constexpr std::array<float, particleMediumCount> mediumEngineRates{ 24000.0f, 24000.0f, 32000.0f, 48000.0f };
} // namespace

DensityShares splitDensityCv (const ParticleDensityControl& control) noexcept
{
    // h is 0 up to 0.225 from the centre and 1 from 0.275. Density 0.75 gives (0.25 - 0.225) x 20
    // = 0.5, so a CV of 0.4 splits into 0.2 and 0.2.
    const float h = std::clamp ((std::fabs (control.density - 0.5f) - 0.225f) * 20.0f, 0.0f, 1.0f);
    return { (1.0f - h) * control.cv, h * control.cv };
}

void ParticleLoomEngine::init (std::uint8_t* recordingMemory, std::int16_t* reverbMemory) noexcept
{
    medium0.init (recordingMemory, mediumEngineRates[0]);
    medium1.init (recordingMemory, mediumEngineRates[1]);
    medium2.init (recordingMemory, mediumEngineRates[2]);
    medium3.init (recordingMemory, mediumEngineRates[3]);
    dryGain = wetGain = 0.0f;
    reverbStage.init (reverbMemory, (float) particleEngineRate);
    outputStage.init();
    medium = particleDefaultMedium;
    // Named directly rather than through medium, so it has to change together with
    // particleDefaultMedium.
    medium3.restart();
    applyRateSettings (medium);
    delayRamp = -1.5f;
}

void ParticleLoomEngine::setMedium (int m) noexcept
{
    // The clamp keeps the switch and the per-medium tables in range. Ramp and gains are left
    // alone, so a switch does not change the mode.
    medium = std::clamp (m, 0, particleMediumCount - 1);
    switch (medium)
    {
        case 0:
            medium0.restart();
            break;
        case 1:
            medium1.restart();
            break;
        case 2:
            medium2.restart();
            break;
        default:
            medium3.restart();
            break;
    }
    applyRateSettings (medium);
}

void ParticleLoomEngine::applyRateSettings (int m) noexcept
{
    // These stages serve whichever medium is selected, so their rate-dependent settings are set
    // again on every switch.
    const float r = particleNominalRates[(std::size_t) m];
    limiters[0].reset (1.0f / (4.0f * r), 0.9f);
    limiters[1].reset (1.0f / (6.0f * r), 0.9f);
    scheduler.init (r);
    generator.init (r, particleDelayLengths[(std::size_t) m]);
    reverbStage.restart (r);
}

void ParticleLoomEngine::runMedium (const GrainTrigger* triggers, const DelayTapFrame* taps,
                                    const std::uint8_t* freezeFlags, const ParticleModulationSet& set, float feedback,
                                    const StereoFrame* in, StereoFrame* out, int n) noexcept
{
    switch (medium)
    {
        case 0:
            medium0.process (triggers, taps, freezeFlags, set, feedback, in, out, n);
            break;
        case 1:
            medium1.process (triggers, taps, freezeFlags, set, feedback, in, out, n);
            break;
        case 2:
            medium2.process (triggers, taps, freezeFlags, set, feedback, in, out, n);
            break;
        default:
            medium3.process (triggers, taps, freezeFlags, set, feedback, in, out, n);
            break;
    }
}

void ParticleLoomEngine::render (const StereoFrame* in, const std::uint8_t* freezeFlags,
                                 const ParticleDensityControl& density, const ParticleModulationSet& set,
                                 const ParticleMixControls& mix, StereoFrame* out, int n) noexcept
{
    // The local arrays hold particleMaxBlockFrames entries, and an empty block must leave before
    // the medium divides by n.
    n = std::clamp (n, 0, particleMaxBlockFrames);
    if (n == 0)
        return;
    const float r = particleNominalRates[(std::size_t) medium];

    // Mode: SIZE above 0.99 (0.98 once in delay mode) drives the ramp up a unit per nominal
    // second, else down; this block's mode is the side the ramp was on before the step.
    const float r0 = delayRamp;
    // The lower threshold once in delay mode is hysteresis: a SIZE resting at 0.985 keeps the
    // current mode. Only the knob value counts, not its CV.
    const float threshold = r0 > 0.0f ? 0.98f : 0.99f;
    delayRamp = std::clamp (r0 + (float) n * (set.size.value > threshold ? 1.0f : -1.0f) / r, -1.5f, 1.5f);
    const bool delayMode = r0 > 0.0f;

    const auto [densityShare, rateShare] = splitDensityCv (density);

    std::array<GrainTrigger, particleMaxBlockFrames> triggers;
    std::array<DelayTapFrame, particleMaxBlockFrames> taps;
    // Clearing here means in and out must be different buffers. It also silences the last frame of
    // an odd block on medium 1, which writes frames in pairs.
    for (int i = 0; i < n; ++i)
        out[i] = {};
    if (delayMode)
    {
        generator.render (density.density, densityShare, rateShare, freezeFlags, set.time, set.shape, taps.data(), n);
        runMedium (nullptr, taps.data(), freezeFlags, set, mix.feedback, in, out, n);
    }
    else
    {
        scheduler.process (density.density, densityShare, rateShare, triggers.data(), n);
        runMedium (triggers.data(), nullptr, freezeFlags, set, mix.feedback, in, out, n);
    }

    // Dry and wet: the dry signal coloured by the medium's converter; the wet part fades
    // through 0 around every mode change.
    const float w = mix.dryWet;
    // At w = 0.5 the dry target is 0.5625 and the wet one, away from a mode change, 1.125.
    const float dryTarget = 0.75f * (1.0f - w * w);
    // Uses the ramp after its step, so the wet target is near 0 in the block that crosses over,
    // before the next block swaps modes. It is full again from 0.75 on either side.
    const float wetTarget = smoothstep (std::min (std::fabs (delayRamp) / 0.75f, 1.0f)) * 1.5f * w * (2.0f - w);
    for (int i = 0; i < n; ++i)
    {
        StereoFrame dry = in[i];
        if (medium == 0)
        {
            dry.left = muLawToFloat[encodeMuLaw (quantiseToInt16 (dry.left))];
            dry.right = muLawToFloat[encodeMuLaw (quantiseToInt16 (dry.right))];
        }
        else if (medium == 2)
        {
            // Truncates towards zero in steps of 1/4096: 0.3 becomes 1228/4096, about 0.2998.
            dry.left = std::trunc (dry.left * 4096.0f) / 4096.0f;
            dry.right = std::trunc (dry.right * 4096.0f) / 4096.0f;
        }
        // Runs from 1/n to 1, so the last frame lands on the target and the next block continues
        // without a step.
        const float t = (float) (i + 1) / (float) n;
        const float dg = dryGain + (dryTarget - dryGain) * t;
        const float wg = wetGain + (wetTarget - wetGain) * t;
        out[i].left = dg * dry.left + wg * out[i].left;
        out[i].right = dg * dry.right + wg * out[i].right;
    }
    dryGain = dryTarget;
    wetGain = wetTarget;

    if (medium == 0)
        outputStage.applyWowAndFlutter (out, n);
    limiters[0].process (out, n);
    const float s = mix.space;
    // With s = 0.5 the first control is 0.225 and the second 0.375 on medium 3, 0.5125 on the
    // others.
    reverbStage.setControls (0.9f * s * s, medium == 3 ? 0.6f * s * s * s + 0.3f : 0.5f * s * s * s + 0.45f,
                             medium == 3 ? 0.6f : 0.4f);
    reverbStage.process (out, n);
    limiters[1].process (out, n);
}

} // namespace vemla::orvek
