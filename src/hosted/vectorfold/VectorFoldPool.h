#pragma once
// The vector-fold pool: 8 module slots of one cross-modulator each, run at 96 kHz inside.

#include "hosted/common/HostedProcessorPool.h"
#include "hosted/vectorfold/VectorFoldProcessor.h"

namespace vemla::orvek
{

// process gives (main, aux) at the host rate.
class VectorFoldPool : public HostedProcessorPool<VectorFoldProcessor, VectorFoldInputs, 2, 8>
{
};

} // namespace vemla::orvek
