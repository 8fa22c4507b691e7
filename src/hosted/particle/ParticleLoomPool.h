#pragma once
// The particle-loom pool: 2 module slots, each with its recording media and particle engine,
// run at 48 kHz inside; one allocation of about 1.7 MB when the engine is constructed.

#include "hosted/common/HostedProcessorPool.h"
#include "hosted/particle/ParticleLoomProcessor.h"

namespace vemla::orvek
{

// process gives (left, right) at the host rate.
class ParticleLoomPool : public HostedProcessorPool<ParticleLoomProcessor, ParticleLoomInputs, 2, 2>
{
};

} // namespace vemla::orvek
