/*
 * Runs a core that works in fixed blocks from a call made once per host sample. process stores the
 * controls and the trigger state, then passes the voltages to the adapter along with this object,
 * whose convertInput and processBlock do the conversion and the rendering. processBlock takes its
 * controls from the stored inputs, so a block hears the latest values rather than a history of
 * them. prepare and loadRecording keep lastMode and lastQuality in step with the core.
 */
#include "hosted/granular/GranularFieldProcessor.h"

#include "hosted/common/SampleConversion.h"
#include "modules/dsp/SignalGuards.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace vemla::orvek
{
namespace
{
// A non-finite control or CV counts as 0. With cvScale 0.1, position 0.35 and CV 5 give 0.85,
// while CV 10 gives 1.35 and is held at 1.
float unitControl (float value, float cv = 0.0f, float cvScale = 0.0f) noexcept
{
    return clampFinite (finiteOrZero (value) + finiteOrZero (cv) * cvScale, 0.0f, 1.0f);
}
} // namespace

GranularFieldProcessor::GranularFieldProcessor() noexcept
{
    prepare (defaultPoolSampleRate);
}

void GranularFieldProcessor::setRandomOverride (bool enabled, std::uint32_t state) noexcept
{
    randomOverrideEnabled = enabled;
    randomState = state;
    granularCore.useRandomWord (randomWord());
}

void GranularFieldProcessor::prepare (double hostRate) noexcept
{
    // Rebuilding the core in place resets its members but keeps its address. The new core has to
    // be given its random word and memory again before it is prepared.
    std::destroy_at (&granularCore);
    std::construct_at (&granularCore);
    granularCore.useRandomWord (randomWord());
    block0.fill (0);
    block1.fill (0);
    granularCore.init (block0.data(), block0.size(), block1.data(), block1.size());
    granularCore.requestMode (0);
    granularCore.requestQuality (0);
    granularCore.prepare();

    lastMode = lastQuality = 0;
    adapter.reset (hostRate);
    triggerLatched = triggerHigh = false;
    inputs = GranularFieldInputs{};
}

bool GranularFieldProcessor::loadRecording (int mode, int quality, const std::uint32_t* chunkWords,
                                            std::size_t count) noexcept
{
    lastMode = std::clamp (mode, 0, 3);
    lastQuality = std::clamp (quality, 0, 3);
    granularCore.requestMode (lastMode);
    granularCore.requestQuality (lastQuality);
    granularCore.prepare();
    const bool loaded = granularCore.loadPersistentChunks (chunkWords, count);
    // The stored state has the last word on the configuration.
    lastMode = granularCore.getMode();
    // Bit 0 of the quality means mono and bit 1 low fidelity, so a mono, low-fidelity recording
    // gives 3.
    lastQuality = (granularCore.getChannelCount() == 1 ? 1 : 0) + (granularCore.isLowFidelity() ? 2 : 0);
    return loaded;
}

std::array<float, 2> GranularFieldProcessor::process (const GranularFieldInputs& in) noexcept
{
    inputs = in;

    const bool high = inputs.trigger >= 1.0f;
    // The core sees the trigger only once per block, so a rising edge is held here until
    // processBlock clears it. Several edges within one block merge into one.
    triggerLatched = triggerLatched || (high && ! triggerHigh);
    triggerHigh = high;

    const auto out = adapter.process ({ inputs.left, inputs.right }, 1.0f, *this);
    return { out.first, out.second };
}

GranularFieldProcessor::Frame GranularFieldProcessor::convertInput (const std::array<float, 2>& volts) noexcept
{
    return { voltsToSample (volts[0]), voltsToSample (volts[1]) };
}

void GranularFieldProcessor::processBlock (const std::array<Frame, blockFrames>& block) noexcept
{
    const int mode = std::clamp<int> (inputs.mode, 0, 3);
    if (mode != lastMode)
    {
        granularCore.requestMode (mode);
        lastMode = mode;
    }
    const int quality = std::clamp<int> (inputs.quality, 0, 3);
    if (quality != lastQuality)
    {
        granularCore.requestQuality (quality);
        lastQuality = quality;
    }

    granularCore.prepare();
    setCoreParameters();

    for (int k = 0; k < blockFrames; ++k)
    {
        coreInput[(std::size_t) (2 * k)] = block[(std::size_t) k][0];
        coreInput[(std::size_t) (2 * k + 1)] = block[(std::size_t) k][1];
    }
    granularCore.process (coreInput.data(), coreOutput.data(), blockFrames);
    granularCore.prepare();
    // Cleared only after setCoreParameters has handed the edge to the core; the next block needs a
    // new edge.
    triggerLatched = false;

    for (int k = 0; k < blockFrames; ++k)
        adapter.appendOutputFrame ({ sampleToVolts (coreOutput[(std::size_t) (2 * k)]),
                                     sampleToVolts (coreOutput[(std::size_t) (2 * k + 1)]) });
}

void GranularFieldProcessor::setCoreParameters() noexcept
{
    granularCore.setOutputGain (unitControl (inputs.outputGain));
    auto& p = granularCore.parameters();
    p.position = unitControl (inputs.position, inputs.positionCv, 0.1f);
    p.size = unitControl (inputs.size, inputs.sizeCv, 0.1f);
    // A CV of 1 is an octave: pitch 7 with CV -1 gives -5 semitones.
    p.pitch = clampFinite (finiteOrZero (inputs.pitch) + finiteOrZero (inputs.pitchCv) * 12.0f, -48.0f, 48.0f);
    p.density = unitControl (inputs.density, inputs.densityCv, 0.1f);
    p.texture = unitControl (inputs.texture);
    p.dryWet = unitControl (inputs.dryWet);
    p.stereoSpread = unitControl (inputs.spread);
    p.feedback = unitControl (inputs.feedback);
    p.reverb = unitControl (inputs.reverb);
    p.freeze = inputs.freeze >= 0.5f;
    // The trigger is the latched edge and the gate the present level, so a pulse that has already
    // ended gives trigger true with gate false.
    p.trigger = triggerLatched;
    p.gate = triggerHigh;
}

} // namespace vemla::orvek
