/*
 * Builds the pool and calls for the random distribution tables at construction.
 */
#include "hosted/chance/ChanceGardenPool.h"

#include "hosted/chance/RandomDistributions.h"

namespace vemla::orvek
{

ChanceGardenPool::ChanceGardenPool()
{
    randomDistributionTables();
}

} // namespace vemla::orvek
