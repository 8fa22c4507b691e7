// The assistants on a full rack (64 modules, 256 cables): Auto Patch once per press, and
// Patch Doctor, which the workshop's doctor tab runs on every 83 ms refresh.
#include "workshop/AutoPatch.h"
#include "workshop/PatchDoctor.h"

#include "../tests/support/WiringRacks.h"

#include <benchmark/benchmark.h>

using namespace vemla::orvek;

namespace
{
RackState fullRack()
{
    return testing::makeRandomRack (20, maxRackModules, maxRackCables, true);
}

// An unwired rack of 64 modules: Auto Patch's longest run, with every role to classify.
RackState fullUnwiredRack()
{
    return testing::makeRandomRack (21, maxRackModules, 0, true);
}
} // namespace

static void autoPatchFullRack (benchmark::State& state)
{
    const auto rack = fullRack();
    for (auto _ : state)
        benchmark::DoNotOptimize (autoPatch (rack));
    state.counters["cables"] = (double) rack.cables.size();
}
BENCHMARK (autoPatchFullRack)->Unit (benchmark::kMicrosecond);

static void autoPatchFullUnwiredRack (benchmark::State& state)
{
    const auto rack = fullUnwiredRack();
    std::uint64_t added = 0;
    for (auto _ : state)
    {
        auto result = autoPatch (rack);
        added = result.primaryCount;
        benchmark::DoNotOptimize (result);
    }
    state.counters["added"] = (double) added;
}
BENCHMARK (autoPatchFullUnwiredRack)->Unit (benchmark::kMicrosecond);

static void patchDoctorFullRack (benchmark::State& state)
{
    const auto rack = fullRack();
    const OutputReader reader = [] (std::uint32_t, int) { return OutputReading{ 0.0f, 1 }; };
    size_t findings = 0;
    for (auto _ : state)
    {
        auto result = runPatchDoctor (rack, reader);
        findings = result.size();
        benchmark::DoNotOptimize (result);
    }
    state.counters["cables"] = (double) rack.cables.size();
    state.counters["findings"] = (double) findings;
}
BENCHMARK (patchDoctorFullRack)->Unit (benchmark::kMicrosecond);
