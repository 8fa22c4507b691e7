// setupProcessing with block sizes, sample rates, process modes and sample sizes beside what the
// plug-in supports (blocks of 1 to 1,048,576 samples at 8 to 384 kHz, 32-bit). After every setup,
// refused or not, the plug-in is activated and plays a block of 64 samples: it must stay inside
// its own and the host's memory.

#include "Block.h"
#include "HostCall.h"
#include "Plugin.h"

#include <climits>
#include <cmath>
#include <limits>

namespace vemla::orvek::hostcalls
{
namespace
{
// One row of the table: the setup handed over and the answer it must get. The block that follows
// has no field of its own, because setUpThenPlay judges it by the setup's answer.
struct Setup
{
    const char* name;
    ProcessSetup setup;
    tresult expected;
};

// NaN compares false with every number, so a range check written as rate < 8000 || rate > 384000
// would let it through; the infinities do fail such a check.
constexpr double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();

// Each row departs from the first in at most one field, so a refusal can be put down to that
// field. The limits are tried from both sides: 1048576 is taken and 1048577 refused, likewise 8000
// and 7999, 384000 and 384001.
const Setup setups[] = {
    { "realtime_512_at_48k", { kRealtime, kSample32, 512, 48000.0 }, kResultOk },
    { "prefetch_512_at_48k", { kPrefetch, kSample32, 512, 48000.0 }, kResultOk },
    { "offline_512_at_48k", { kOffline, kSample32, 512, 48000.0 }, kResultOk },
    { "block_1", { kRealtime, kSample32, 1, 48000.0 }, kResultOk },
    { "block_1048576", { kRealtime, kSample32, 1048576, 48000.0 }, kResultOk },
    { "rate_8000", { kRealtime, kSample32, 512, 8000.0 }, kResultOk },
    { "rate_384000", { kRealtime, kSample32, 512, 384000.0 }, kResultOk },
    { "block_0", { kRealtime, kSample32, 0, 48000.0 }, kInvalidArgument },
    { "block_minus_1", { kRealtime, kSample32, -1, 48000.0 }, kInvalidArgument },
    { "block_minus_512", { kRealtime, kSample32, -512, 48000.0 }, kInvalidArgument },
    { "block_int_min", { kRealtime, kSample32, INT_MIN, 48000.0 }, kInvalidArgument },
    { "block_int_max", { kRealtime, kSample32, INT_MAX, 48000.0 }, kInvalidArgument },
    { "block_1048577", { kRealtime, kSample32, 1048577, 48000.0 }, kInvalidArgument },
    { "rate_0", { kRealtime, kSample32, 512, 0.0 }, kInvalidArgument },
    { "rate_minus_48000", { kRealtime, kSample32, 512, -48000.0 }, kInvalidArgument },
    { "rate_nan", { kRealtime, kSample32, 512, nan }, kInvalidArgument },
    { "rate_plus_inf", { kRealtime, kSample32, 512, inf }, kInvalidArgument },
    { "rate_minus_inf", { kRealtime, kSample32, 512, -inf }, kInvalidArgument },
    { "rate_7999", { kRealtime, kSample32, 512, 7999.0 }, kInvalidArgument },
    { "rate_384001", { kRealtime, kSample32, 512, 384001.0 }, kInvalidArgument },
    { "mode_99", { 99, kSample32, 512, 48000.0 }, kInvalidArgument },
    { "mode_minus_1", { -1, kSample32, 512, 48000.0 }, kInvalidArgument },
    { "sample_size_64", { kRealtime, kSample64, 512, 48000.0 }, kInvalidArgument },
    { "sample_size_2", { kRealtime, 2, 512, 48000.0 }, kInvalidArgument },
    { "sample_size_minus_1", { kRealtime, -1, 512, 48000.0 }, kInvalidArgument },
};

tresult setUpThenPlay (Session& session, Report& report, const Setup& row)
{
    auto& instance = session.instance();
    instance.arrange();
    // setupProcessing takes its argument by non-const reference, and the row is const.
    auto setup = row.setup;
    const auto answer = instance.processor->setupProcessing (setup);
    // Started whatever the answer was, so that a refused setup is followed by a block too. In the
    // row block_1 the 64 samples are more than the setup promised, and the block must still be
    // answered kResultOk.
    instance.start();
    Block block (64);
    block.events.note (true, 60, 0);
    const auto played = instance.processor->process (block.data());
    block.checkGuards (report);
    block.checkFinite (report);
    // After a refused setup the block may be answered in any way; only the guard and finite checks
    // above bind it.
    if (answer == kResultOk)
        report.expect (played == kResultOk, "does not play a block after a valid setup");
    return answer;
}

std::vector<HostCall> setupCalls()
{
    std::vector<HostCall> calls;
    for (const auto& row : setups)
        calls.push_back ({ std::string ("setupProcessing_") + row.name, row.expected,
                           [row] (Session& s, Report& r) { return setUpThenPlay (s, r, row); } });
    return calls;
}
} // namespace

ORVEK_HOST_CALLS (Setup, setupCalls);
} // namespace vemla::orvek::hostcalls
