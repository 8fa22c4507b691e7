// Grain-citadel through its pool at 48 kHz. grainCitadelMode: the cost per host sample in each
// mode and quality at the heaviest settings (every modulation on the 100 Hz random, feedback,
// spread, reverb and shaping full, pitch +48 outside granular, the gate toggling in spectral),
// and the time of 48 host samples (one internal block): mean, 99.9th percentile and longest. grainCitadelBankOperation: the host sample that carries a bank
// operation: 0 a SAVE, 1 a RECALL (BANK switching between two stored banks of different layouts,
// so every recall lays the memory out anew), 2 a bank load (loadBanks at the start of a block
// plus the recall in the next sample). Thread CPU time.
#include "ThreadClock.h"
#include "core/ModuleCatalogue.h"
#include "hosted/grain/GrainCitadelPool.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

using namespace vemla::orvek;
using vemla::orvek::bench::threadNanoseconds;

namespace
{
constexpr double rate = 48000.0;
constexpr std::uint32_t moduleId = 1;

std::array<float, 32> worstCase (int mode, int quality)
{
    std::array<float, 32> p{};
    const auto& list = getModuleDescriptor (ModuleType::grainCitadel).parameters;
    for (std::size_t i = 0; i < list.size() && i < p.size(); ++i)
        p[i] = list[i].defaultValue;
    p[1] = 1.0f;                          // SIZE
    p[2] = mode == 0 ? 0.0f : 48.0f;      // PITCH
    p[3] = p[4] = p[6] = p[7] = p[9] = 1.0f; // DENSITY, SHAPE, FDBK, PAN, SPACE
    for (int depth = 11; depth <= 19; ++depth)
        p[(std::size_t) depth] = 1.0f;
    p[20] = (float) quality;
    p[21] = (float) mode;
    p[29] = 100.0f; // RND RATE
    p[30] = 1.0f;
    return p;
}

GrainCitadelInputs inputAt (std::int64_t n)
{
    GrainCitadelInputs in;
    const double t = (double) n / rate;
    in.left = 4.0f * (float) (std::sin (2.0 * std::numbers::pi * 220.0 * t) * std::sin (0.7 * t));
    in.right = 3.0f * (float) std::sin (2.0 * std::numbers::pi * 331.0 * t);
    in.rightPatched = true;
    in.trigger = (n % 4800) < 2400 ? 5.0f : 0.0f; // the spectral gate, grain triggers
    return in;
}

struct Timings
{
    std::vector<double> ns;

    void report (benchmark::State& state)
    {
        if (ns.empty())
            return;
        std::sort (ns.begin(), ns.end());
        double sum = 0.0;
        for (double v : ns)
            sum += v;
        state.counters["mean_us"] = sum / (double) ns.size() / 1000.0;
        state.counters["p999_us"] = ns[ns.size() * 999 / 1000] / 1000.0;
        state.counters["longest_us"] = ns.back() / 1000.0;
    }
};

void grainCitadelMode (benchmark::State& state)
{
    const auto parameters = worstCase ((int) state.range (0), (int) state.range (1));
    auto pool = std::make_unique<GrainCitadelPool>();
    pool->prepare (rate);
    pool->addModule (moduleId);
    std::int64_t n = 0;
    for (; n < 2 * (std::int64_t) rate; ++n) // fill the recording, reach the steady state
        pool->process (moduleId, parameters, inputAt (n));

    // 48 host samples at 48 kHz carry exactly one internal block: the burst a host block meets.
    Timings blocks;
    blocks.ns.reserve (1 << 20);
    for (auto _ : state)
    {
        pool->beginBlock();
        const double start = threadNanoseconds();
        for (int i = 0; i < 48; ++i, ++n)
            benchmark::DoNotOptimize (pool->process (moduleId, parameters, inputAt (n)));
        if (blocks.ns.size() < blocks.ns.capacity())
            blocks.ns.push_back (threadNanoseconds() - start);
        pool->publishSnapshots();
    }
    state.counters["ns_per_sample"] =
        benchmark::Counter (48.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    blocks.report (state);
}

void grainCitadelBankOperation (benchmark::State& state)
{
    const int operation = (int) state.range (0);
    auto pool = std::make_unique<GrainCitadelPool>();
    pool->prepare (rate);
    pool->addModule (moduleId);
    std::int64_t n = 0;
    auto run = [&] (const std::array<float, 32>& p, int samples)
    {
        for (int i = 0; i < samples; ++i, ++n)
            pool->process (moduleId, p, inputAt (n));
    };

    // Two banks of different layouts: A stereo spectral, B mono 8-bit granular.
    auto onA = worstCase (3, 0), onB = worstCase (0, 3);
    onB[26] = 1.0f;
    pool->queueBankCommand (moduleId, (int) GrainBankCommand::saveArm);
    run (onA, (int) rate);
    pool->queueBankCommand (moduleId, (int) GrainBankCommand::save);
    run (onA, 1);
    pool->queueBankCommand (moduleId, (int) GrainBankCommand::saveArm);
    run (onB, (int) rate);
    pool->queueBankCommand (moduleId, (int) GrainBankCommand::save);
    run (onB, 1);
    const auto exported = pool->exportBanks (moduleId, 0, 0);
    GrainBankSet set;
    set.banks = exported.banks;

    Timings timings;
    timings.ns.reserve (1 << 16);
    bool onBankA = true;
    std::uint64_t token = 1;
    std::int64_t recalls = 0;
    for (auto _ : state)
    {
        // A save stays on bank A (the larger, stereo blob); a recall or a load switches BANK in
        // the timed sample, and TIME and MODE follow the bank, as the engine makes them.
        run (onBankA ? onA : onB, 47);
        if (operation != 0)
            onBankA = ! onBankA;
        const auto& p = onBankA ? onA : onB;
        const auto in = inputAt (n++);
        if (operation == 0)
            pool->queueBankCommand (moduleId, (int) GrainBankCommand::save);
        const double start = threadNanoseconds();
        if (operation == 2)
            pool->loadBanks (moduleId, &set, ++token);
        const auto result = pool->process (moduleId, p, in);
        const double elapsed = threadNanoseconds() - start;
        recalls += result.bankReloaded ? 1 : 0;
        state.SetIterationTime (elapsed * 1e-9);
        if (timings.ns.size() < timings.ns.capacity())
            timings.ns.push_back (elapsed);
    }
    timings.report (state);
    // Every timed sample of a recall or a load recalls; a save's never does.
    state.counters["recalls"] = benchmark::Counter ((double) recalls, benchmark::Counter::kAvgIterations);
}
} // namespace

BENCHMARK (grainCitadelMode)->ArgNames ({ "mode", "quality" })->ArgsProduct ({ { 0, 1, 2, 3 }, { 0, 1, 2, 3 } })->MinTime (0.3);
BENCHMARK (grainCitadelBankOperation)->ArgName ("operation")->DenseRange (0, 2)->UseManualTime()->MinTime (0.5);
