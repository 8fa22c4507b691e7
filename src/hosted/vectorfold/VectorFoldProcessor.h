#pragma once
// One vector-fold module: the cross-modulator behind a block rate adapter that runs it on
// 96-frame blocks at 96 kHz, fed by the carrier and modulator voltages as 16-bit samples.

#include "hosted/common/BlockRateAdapter.h"
#include "hosted/vectorfold/CrossModulator.h"

#include <array>
#include <cstdint>

namespace vemla::orvek
{

// One module's controls for one host sample.
struct VectorFoldInputs
{
    float carrier = 0.0f;     // volts
    float modulator = 0.0f;   // volts
    float algorithm = 0.0f;   // 0..8
    float algorithmCv = 0.0f; // volts
    float timbre = 0.5f;
    float timbreCv = 0.0f; // volts
    float carrierDrive = 0.65f;
    float modulatorDrive = 0.65f;
    float transpose = 0.0f; // semitones
    float pitch = 0.0f;     // volts
    float level = 0.8f;
    std::int32_t carrierShape = 1;
};

// The block parameters a record gives: non-finite values count as 0 before each clamp.
CrossModulatorParameters crossModulatorParametersFrom (const VectorFoldInputs& inputs) noexcept;

class VectorFoldProcessor
{
public:
    static constexpr double internalRate = 96000.0;
    using Adapter = BlockRateAdapter<2, SampleFrame, crossModulatorBlock, 256>;

    // A fresh cross-modulator and adapter at the host rate; silent for the first block.
    void prepare (double hostRate) noexcept;
    // One host sample: (main, aux) in volts.
    std::array<float, 2> process (const VectorFoldInputs& inputs) noexcept;

    // Called by the adapter.
    SampleFrame convertInput (const std::array<float, 2>& volts) noexcept;
    void processBlock (const Adapter::Block& block) noexcept;

    const Adapter& adapter() const noexcept { return blockAdapter; }
    const CrossModulator& crossModulator() const noexcept { return modulator; }

private:
    CrossModulator modulator;
    Adapter blockAdapter{ internalRate };
    CrossModulatorBlock rendered{};
    VectorFoldInputs record;
};

} // namespace vemla::orvek
