#pragma once
// The resonant-body pool: 4 module slots of one resonator each, run at 48 kHz inside.

#include "hosted/common/HostedProcessorPool.h"
#include "hosted/resonant/ResonantBodyProcessor.h"

namespace vemla::orvek
{

// process gives (odd, even) at the host rate.
class ResonantBodyPool : public HostedProcessorPool<ResonantBodyProcessor, ResonantBodyInputs, 2, 4>
{
};

} // namespace vemla::orvek
