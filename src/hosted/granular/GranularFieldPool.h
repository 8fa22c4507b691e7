#pragma once
// The granular-field pool: 2 module slots of one granular core each, run at 32 kHz inside.

#include "hosted/common/HostedProcessorPool.h"
#include "hosted/granular/GranularFieldProcessor.h"

namespace vemla::orvek
{

// process gives (left, right) at the host rate.
class GranularFieldPool : public HostedProcessorPool<GranularFieldProcessor, GranularFieldInputs, 2, 2>
{
};

} // namespace vemla::orvek
