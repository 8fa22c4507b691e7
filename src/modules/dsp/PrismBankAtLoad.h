#pragma once
// The wavetable bank as the audio thread reads it: taken once when the plug-in loads, so no
// module ever builds it (or allocates) while processing.

#include "modules/dsp/PrismWavetableBank.h"

namespace vemla::orvek
{

// The shared bank, or nullptr when its build failed at load (a module then stays silent).
const PrismWavetableBank* prismBankTakenAtLoad() noexcept;

} // namespace vemla::orvek
