// Setups a host makes on its engine thread while its UI thread keeps serving the plug-in's editor,
// as a host does that changes its device settings with the plug-in's window open: setupProcessing
// while active, or the whole sequence through setActive (true). The editor goes on painting the
// rack the plug-in starts with, whose filter display draws at the rate the setups change between
// 44.1 and 96 kHz; the engine thread plays a few blocks after each setup. Every setup is answered
// kResultOk, every block stays inside its buffers and finite, and a block plays once the setups
// end. Under ThreadSanitizer a value the editor reads that a setup writes without a hand-off is
// reported. ORVEK_EDITOR_SETUPS sets how many setups (200). The rows need an X display: CTest runs
// them under a virtual one.

#include "Block.h"
#include "EditorWindow.h"
#include "HostCall.h"
#include "HostSetups.h"
#include "Plugin.h"
#include "RunLoop.h"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace vemla::orvek::hostcalls
{
namespace
{
using namespace std::chrono_literals;

int setups()
{
    return countFromEnvironment ("ORVEK_EDITOR_SETUPS", 200);
}

// How long the UI thread serves the editor while the engine thread sets up, at most.
constexpr auto setupsLimit = 240s;
// Blocks of 64 samples, which both of the setups take.
constexpr int32 blockSize = 64;
constexpr int blocksAfterEachSetup = 4;

const Change* const changes[] = { &setUpWhileActive, &restart };

void playBlocks (Instance& instance, Block& block, Report& report, const std::string& after)
{
    for (int b = 0; b < blocksAfterEachSetup && report.faults.empty(); ++b)
    {
        block.events.clear();
        if (b == 0)
            block.events.note (true, 60, 0);
        const auto answer = instance.processor->process (block.data());
        report.expect (answer == kResultOk, "a block " + after + " is answered " + answerName (answer));
        block.checkGuards (report);
        block.checkFinite (report);
    }
}

tresult setUpBesideTheEditor (Session& session, Report& report, const Change& change)
{
    auto& instance = session.instance();
    instance.prepare();

    RunLoop loop;
    EditorWindow editor (*instance.controller, loop);
    loop.run (200ms);

    // Written by the engine thread alone, read once it has ended.
    Report engineReport;
    std::atomic<bool> done{ false };
    std::thread engine (
        [&]
        {
            Block block (blockSize);
            for (int i = 0; i < setups() && engineReport.faults.empty(); ++i)
            {
                const auto after = std::string ("after ") + change.name + " " + std::to_string (i + 1);
                const auto answer = change.make (instance, i);
                engineReport.expect (answer == kResultOk, std::string (change.name) + " " + std::to_string (i + 1) +
                                                              " answered " + answerName (answer));
                playBlocks (instance, block, engineReport, after);
            }
            done = true;
        });
    loop.run (setupsLimit, [&] { return done.load(); });
    const bool ended = done.load();
    engine.join();

    report.expect (ended, "the engine thread's setups did not end within " + std::to_string (setupsLimit.count()) +
                              " s of the UI thread serving the editor");
    for (auto& fault : engineReport.faults)
        report.expect (false, fault);

    // The editor sees the last setup through, then the plug-in plays.
    loop.run (200ms);
    Block block (blockSize);
    playBlocks (instance, block, report, "once the setups have ended");
    return kResultOk;
}

std::vector<HostCall> setupBesideEditorCalls()
{
    std::vector<HostCall> calls;
    for (const auto* change : changes)
        calls.push_back ({ std::string (change->name) + "_on_the_engine_thread_while_the_editor_paints", kResultOk,
                           [change] (Session& s, Report& r) { return setUpBesideTheEditor (s, r, *change); }, false,
                           false, true });
    return calls;
}
} // namespace

ORVEK_HOST_CALLS (SetupBesideEditor, setupBesideEditorCalls);
} // namespace vemla::orvek::hostcalls
