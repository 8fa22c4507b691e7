// The assistants on a full rack (64 modules, 256 cables): Auto Patch once per press, and
// Patch Doctor, which the workshop's doctor tab runs on every 83 ms refresh. Inspire over
// 10,000 seeds (and that each seed gives the same rack twice), and Lab variations on 64 modules.
#include "workshop/AutoPatch.h"
#include "workshop/Inspire.h"
#include "workshop/LabVariation.h"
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
    // Built before the loop, so the time covers only the Auto Patch runs. The rack is const, so
    // cables added by one run never carry over into the next.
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
        // Overwritten by each run instead of summed, so the counter gives one run's primaryCount
        // however many iterations the library chooses.
        added = result.primaryCount;
        benchmark::DoNotOptimize (result);
    }
    state.counters["added"] = (double) added;
}
BENCHMARK (autoPatchFullUnwiredRack)->Unit (benchmark::kMicrosecond);

static void patchDoctorFullRack (benchmark::State& state)
{
    const auto rack = fullRack();
    // Answers every output with the same fixed reading, so no engine has to run and the time is
    // almost wholly the doctor's own.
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

namespace
{
// Every request kind in turn: both modes, all goals and complexities.
InspireOptions optionsForSeed (std::uint64_t seed)
{
    // 2, 7 and 3 share no factor, so the 42 combinations each come up once in every 42 seeds. Seed
    // 44, for example, gives 0, 2 and 2, the same as seed 2.
    return { (std::uint8_t) (seed % 2), (std::int32_t) (seed % 7), (std::int32_t) (seed % 3) };
}

// Placements are compared by position, so the same modules in another order count as different.
// Only the fields named here decide: a difference in a placement's samples goes unnoticed.
bool sameRack (const RackState& a, const RackState& b)
{
    // The size check must come first, because the loop below indexes both lists by the length of
    // a's.
    if (a.placements.size() != b.placements.size() || a.cables != b.cables || a.guide != b.guide
        || a.hostControls != b.hostControls || a.columns != b.columns || a.rows != b.rows)
        return false;
    for (size_t i = 0; i < a.placements.size(); ++i)
    {
        const auto &x = a.placements[i], &y = b.placements[i];
        if (x.id != y.id || x.type != y.type || x.column != y.column || x.row != y.row || x.parameters != y.parameters)
            return false;
    }
    return true;
}
} // namespace

static void inspireTenThousandSeeds (benchmark::State& state)
{
    const RackState current;
    std::uint64_t modules = 0;
    for (auto _ : state)
    {
        // Starts again in each iteration, so the counter is the total over one pass of the seeds
        // and does not grow with the iteration count.
        modules = 0;
        for (std::uint64_t seed = 0; seed < 10000; ++seed)
        {
            // The product wraps at 64 bits. As the factor is odd, no two seeds give the same
            // value; seed 0 stays 0.
            auto result = inspirePatch (current, optionsForSeed (seed), seed * 0x9E3779B97F4A7C15ull);
            modules += result.state.placements.size();
            benchmark::DoNotOptimize (result);
        }
    }
    state.counters["modules"] = (double) modules;
}
BENCHMARK (inspireTenThousandSeeds)->Unit (benchmark::kMillisecond);

// Runs every seed twice and counts the racks that differ (0 expected).
static void inspireReproducibility (benchmark::State& state)
{
    const RackState current;
    int differing = 0;
    for (auto _ : state)
    {
        differing = 0;
        for (std::uint64_t seed = 0; seed < 10000; ++seed)
        {
            const auto options = optionsForSeed (seed);
            const auto seedValue = seed * 0x9E3779B97F4A7C15ull;
            // Both calls get identical arguments, so a difference can only come from state outside
            // them.
            differing += sameRack (inspirePatch (current, options, seedValue).state,
                                   inspirePatch (current, options, seedValue).state)
                             ? 0
                             : 1;
        }
    }
    state.counters["differing"] = (double) differing;
}
// One iteration is enough, as the result is the count and a pass already makes 20,000 racks.
BENCHMARK (inspireReproducibility)->Unit (benchmark::kMillisecond)->Iterations (1);

static void labVariationFullRack (benchmark::State& state)
{
    const auto rack = fullRack();
    const auto mode = (LabVariationMode) state.range (0);
    std::uint64_t seed = 0;
    // The seed rises before each call, starting at 1, so the time averages over different
    // variations of one unchanged rack.
    for (auto _ : state)
        benchmark::DoNotOptimize (createLabVariation (rack, mode, ++seed));
    state.counters["modules"] = (double) rack.placements.size();
}
BENCHMARK (labVariationFullRack)->DenseRange (0, 5)->Unit (benchmark::kMicrosecond);
