/*
 * Carries one module from host volts through the engine and back. process stores the controls and
 * passes itself to the adapter, which uses convertInput to make internal frames and processBlock
 * to render a full block; that in turn hands its frames back to the adapter. Both callbacks read
 * the stored inputs, so these must be set before the adapter runs, and one set of controls applies
 * to a whole block.
 */
#include "hosted/particle/ParticleLoomProcessor.h"

#include "modules/dsp/SignalGuards.h"
#include "modules/dsp/Subnormals.h"

#include <algorithm>

namespace vemla::orvek
{

ParticleLoomProcessor::ParticleLoomProcessor() noexcept
{
    prepare (defaultPoolSampleRate);
}

void ParticleLoomProcessor::prepare (double hostRate) noexcept
{
    // The engine is bound to arrays inside this object, so copying or moving it would leave the
    // engine on the old memory.
    particleEngine.init (recordingMemory.data(), reverbMemory.data());
    currentMedium = particleDefaultMedium;
    adapter.reset (hostRate);
}

std::array<float, 2> ParticleLoomProcessor::process (const ParticleLoomInputs& in) noexcept
{
    inputs = in;
    const auto out = adapter.process ({ inputs.left, inputs.right }, clampFinite (inputs.level, 0.0f, 1.0f), *this);
    return { out.first, out.second };
}

ParticleLoomProcessor::Frame ParticleLoomProcessor::convertInput (const std::array<float, 2>& volts) noexcept
{
    // +-10 V is the engine's +-2; the freeze state is the current host sample's, not interpolated.
    return { { clampFinite (0.2f * volts[0], -2.0f, 2.0f), clampFinite (0.2f * volts[1], -2.0f, 2.0f) },
             (std::uint8_t) (inputs.freeze >= 0.5f ? 1 : 0) };
}

void ParticleLoomProcessor::processBlock (const std::array<Frame, blockFrames>& block) noexcept
{
    // Compared with the current medium because setMedium silences the recording; calling it every
    // block would wipe what was just recorded.
    const int m = std::clamp<int> (inputs.media, 0, particleMediumCount - 1);
    if (m != currentMedium)
    {
        particleEngine.setMedium (m);
        currentMedium = m;
    }

    const auto unit = [] (float x) { return clampFinite (x, 0.0f, 1.0f); };
    const ParticleDensityControl density{ unit (inputs.density), clampFinite (0.1f * inputs.densityCv, -1.0f, 1.0f) };

    // A patched CV acts with amount 1; unpatched, TIME and PITCH hand their amount to the spread
    // knobs, which the engine turns into random modulation.
    const auto record = [] (float value, float amount, float cv, bool patched)
    {
        return ParticleModulation{ finiteOrZero (value), patched ? 1.0f : finiteOrZero (amount), finiteOrZero (cv),
                                   (std::uint8_t) (patched ? 1 : 0) };
    };
    ParticleModulationSet set;
    // CVs scale so that 10 V is 1, except pitch at 12 semitones per volt: 2 V gives 24. Unpatched
    // SIZE and SHAPE get amount 0, hence no random pull.
    set.time = record (inputs.time, inputs.timeSpread, 0.1f * inputs.timeCv, inputs.timeCvPatched);
    set.size = record (inputs.size, 0.0f, 0.1f * inputs.sizeCv, inputs.sizeCvPatched);
    set.shape = record (inputs.shape, 0.0f, 0.1f * inputs.shapeCv, inputs.shapeCvPatched);
    set.pitch = record (inputs.pitch, inputs.pitchSpread, 12.0f * inputs.pitchCv, inputs.pitchCvPatched);

    const ParticleMixControls mix{ unit (inputs.feedback), unit (inputs.mix), unit (inputs.reverb) };

    std::array<StereoFrame, blockFrames> in, out;
    std::array<std::uint8_t, blockFrames> freezeFlags;
    for (int i = 0; i < blockFrames; ++i)
    {
        in[(std::size_t) i] = block[(std::size_t) i].audio;
        freezeFlags[(std::size_t) i] = block[(std::size_t) i].freeze;
    }
    particleEngine.render (in.data(), freezeFlags.data(), density, set, mix, out.data(), blockFrames);

    // The factor 5 undoes convertInput's 0.2; a sample of 2.4 would be 12 V and is held at 10 V.
    for (const auto& frame : out)
        adapter.appendOutputFrame ({ flushSubnormal (clampFinite (5.0f * frame.left, -10.0f, 10.0f)),
                                     flushSubnormal (clampFinite (5.0f * frame.right, -10.0f, 10.0f)) });
}

} // namespace vemla::orvek
