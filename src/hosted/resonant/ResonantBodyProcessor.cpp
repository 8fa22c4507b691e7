#include "hosted/resonant/ResonantBodyProcessor.h"

#include "modules/dsp/SignalGuards.h"
#include "modules/dsp/Subnormals.h"

#include <algorithm>
#include <memory>

namespace vemla::orvek
{
namespace
{
// A patch control plus its CV: 5 V sweep the whole range.
float withCv (float value, float cv) noexcept
{
    return clampFinite (finiteOrZero (value) + finiteOrZero (cv) * 0.2f, 0.0f, 1.0f);
}

float toOutputVolts (float x) noexcept
{
    return flushSubnormal (clampFinite (x * 5.0f, -10.0f, 10.0f));
}
} // namespace

ResonantBodyProcessor::ResonantBodyProcessor() noexcept
{
    prepare (defaultPoolSampleRate);
}

void ResonantBodyProcessor::prepare (double hostRate) noexcept
{
    // Rebuilt in place: the part is far too large for a temporary on the audio thread's stack.
    std::destroy_at (&resonator);
    std::construct_at (&resonator);
    memory.fill (0);
    resonator.init (memory.data());
    adapter.reset (hostRate);
    strumHigh = strumLatched = false;
}

std::array<float, 2> ResonantBodyProcessor::process (const ResonantBodyInputs& in) noexcept
{
    // One rising edge at 1 V strums once, in the next block, however short the gate.
    const bool high = in.strum >= 0.1f;
    strumLatched = strumLatched || (high && ! strumHigh);
    strumHigh = high;
    inputs = in;

    const auto out = adapter.process ({ inputs.audio }, inputs.level, *this);
    return { flushSubnormal (out.first), flushSubnormal (out.second) };
}

float ResonantBodyProcessor::convertInput (const std::array<float, 1>& volts) const noexcept
{
    return std::clamp (volts[0] * 0.2f, -2.0f, 2.0f);
}

void ResonantBodyProcessor::processBlock (const std::array<float, blockFrames>& block) noexcept
{
    const int model = std::clamp (inputs.model, 0, 5);
    resonator.setModel (model);

    // New voices start a little apart from voice 0 until they are strummed.
    const int voices = std::clamp (inputs.polyphony, 1, ResonatorPart::maxVoices);
    for (int v = resonator.getPolyphony(); v < voices; ++v)
        resonator.setVoiceNote (v, resonator.getVoiceNote (0) + 0.05f * (float) v);
    resonator.setPolyphony (voices);

    ResonatorPatch patch;
    patch.structure = withCv (inputs.structure, inputs.structureCv);
    patch.brightness = withCv (inputs.brightness, inputs.brightnessCv);
    patch.damping = withCv (inputs.damping, inputs.dampingCv);
    patch.position = withCv (inputs.position, inputs.positionCv);

    ResonatorPerformance performance;
    performance.strum = strumLatched;
    performance.internalExciter = inputs.internalExciter;
    performance.tonic = 0.0f;
    performance.note = clampFinite (inputs.note, -96.0f, 120.0f);
    performance.fm = clampFinite (inputs.fm * 12.0f * inputs.fmAmount, -48.0f, 48.0f);
    performance.chord = 0;
    strumLatched = false;

    odd.fill (0.0f);
    even.fill (0.0f);
    resonator.process (performance, patch, block.data(), odd.data(), even.data(), blockFrames);

    for (int s = 0; s < blockFrames; ++s)
        adapter.appendOutputFrame ({ toOutputVolts (odd[(std::size_t) s]), toOutputVolts (even[(std::size_t) s]) });
}

} // namespace vemla::orvek
