/*
 * Runs one cross-modulator behind a rate adapter. process stores the host sample's controls and
 * hands the two voltages to the adapter, which calls back convertInput and processBlock; a block
 * is rendered with the controls stored last, and its frames return to the adapter as volts.
 * prepare must come first, since it sets the modulator's internal rate and the adapter's host
 * rate.
 */
#include "hosted/vectorfold/VectorFoldProcessor.h"

#include "hosted/common/SampleConversion.h"
#include "modules/dsp/SignalGuards.h"

#include <algorithm>

namespace vemla::orvek
{

CrossModulatorParameters crossModulatorParametersFrom (const VectorFoldInputs& r) noexcept
{
    CrossModulatorParameters p;
    p.carrierShape = std::clamp (r.carrierShape, 0, 3);
    p.carrierDrive = clampFinite (r.carrierDrive, 0.0f, 1.0f);
    p.modulatorDrive = clampFinite (r.modulatorDrive, 0.0f, 1.0f);
    // The knob's 0..8 plus 0.8 of a step per volt, so 10 V sweeps the whole range.
    p.algorithm = clampFinite ((finiteOrZero (r.algorithm) + finiteOrZero (r.algorithmCv) * 0.8f) * 0.125f, 0.0f, 1.0f);
    // The CV adds 0.1 per volt, so a knob at 0.5 with 2 V gives 0.7.
    p.timbre = clampFinite (finiteOrZero (r.timbre) + finiteOrZero (r.timbreCv) * 0.1f, 0.0f, 1.0f);
    // 0 V is note 60.
    p.note = clampFinite (finiteOrZero (r.pitch) * 12.0f + (finiteOrZero (r.transpose) + 60.0f), -96.0f, 120.0f);
    return p;
}

void VectorFoldProcessor::prepare (double hostRate) noexcept
{
    modulator.init (internalRate);
    blockAdapter.reset (hostRate);
    record = VectorFoldInputs{};
    rendered = {};
}

std::array<float, 2> VectorFoldProcessor::process (const VectorFoldInputs& inputs) noexcept
{
    // Must precede the adapter call, as processBlock may run inside it and reads record.
    record = inputs;
    const auto out =
        blockAdapter.process ({ inputs.carrier, inputs.modulator }, clampFinite (inputs.level, 0.0f, 1.0f), *this);
    return { out.first, out.second };
}

SampleFrame VectorFoldProcessor::convertInput (const std::array<float, 2>& volts) noexcept
{
    return { voltsToSample (volts[0]), voltsToSample (volts[1]) };
}

void VectorFoldProcessor::processBlock (const Adapter::Block& block) noexcept
{
    modulator.setParameters (crossModulatorParametersFrom (record));
    modulator.process (block, rendered);
    for (const auto& frame : rendered)
        blockAdapter.appendOutputFrame ({ sampleToVolts (frame[0]), sampleToVolts (frame[1]) });
}

} // namespace vemla::orvek
