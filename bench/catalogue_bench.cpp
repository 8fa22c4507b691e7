// Catalogue lookups and parameter normalisation, as host controls and macros use them every block.
#include "core/ModuleCatalogue.h"

#include <benchmark/benchmark.h>

using namespace vemla::orvek;

static void normaliseEveryParameter (benchmark::State& state)
{
    for (auto _ : state)
    {
        double sum = 0.0;
        // Each default goes to its normalised value and back, so an iteration's time covers both
        // conversions for the whole catalogue.
        for (auto& row : getModuleDescriptors())
            for (auto& parameter : row.parameters)
                sum += parameter.fromNormalised (parameter.toNormalised (parameter.defaultValue));
        // Using the sum keeps the compiler from dropping the conversions as dead code.
        benchmark::DoNotOptimize (sum);
    }
}
BENCHMARK (normaliseEveryParameter);

static void targetableLookup (benchmark::State& state)
{
    for (auto _ : state)
    {
        int count = 0;
        // Tries every index below maxParameters without looking at the type's own list; the time
        // is for the full sweep.
        for (int type = 0; type < numModuleTypes; ++type)
            for (int index = 0; index < maxParameters; ++index)
                count += isTargetableParameter ((ModuleType) type, index) ? 1 : 0;
        benchmark::DoNotOptimize (count);
    }
}
BENCHMARK (targetableLookup);
