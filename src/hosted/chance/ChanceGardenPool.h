#pragma once
// The chance-garden pool: 64 module slots of one seeded random generator each, at the host rate.
// Preparing seeds every module in use again from its id: its random sequence starts over.

#include "hosted/chance/ChanceGardenGenerator.h"
#include "hosted/common/HostedProcessorPool.h"

namespace vemla::orvek
{

// process gives T 1, T 2, T 3, X 1, X 2, X 3 and Y of this sample.
class ChanceGardenPool : public HostedProcessorPool<ChanceGardenGenerator, ChanceGardenInputs, 7, 64>
{
};

} // namespace vemla::orvek
