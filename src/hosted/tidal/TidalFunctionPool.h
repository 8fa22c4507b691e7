#pragma once
// The tidal-function pool: 64 module slots of one function generator each, at the host rate.

#include "hosted/common/HostedProcessorPool.h"
#include "hosted/tidal/TidalFunctionGenerator.h"

namespace vemla::orvek
{

// process gives the four outputs of this sample.
class TidalFunctionPool : public HostedProcessorPool<TidalFunctionGenerator, TidalFunctionInputs, 4, 64>
{
};

} // namespace vemla::orvek
