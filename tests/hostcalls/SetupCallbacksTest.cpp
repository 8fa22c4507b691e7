// The host calls a plug-in makes while the host sets it up, with its editor open on the host's run
// loop, so that the host's UI thread is the plug-in's message thread. The host restores a rack
// naming files without their hashes; once the plug-in has decoded them, the news of the changed
// state waits for that thread, and the host activates the plug-in there before its loop runs. The
// host answers every restartComponent and setDirty by handing a setup to its engine thread and
// waiting for it. The plug-in must not call the host from inside the host's setups (the setup
// handed over would wait for the one the host is still in), and the host must hear of the state
// change on its UI thread once the activation is over. ORVEK_CALLBACK_RUNS sets how many runs.
// The rows need an X display: CTest runs them under a virtual one.

#include "Block.h"
#include "EditorWindow.h"
#include "HandlerSet.h"
#include "HandingHandler.h"
#include "HostCall.h"
#include "HostSetups.h"
#include "Plugin.h"
#include "RunLoop.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace vemla::orvek::hostcalls
{
namespace
{
using namespace std::chrono_literals;

int runs()
{
    return countFromEnvironment ("ORVEK_CALLBACK_RUNS", 100);
}

// How long the host waits for a setup it handed over, and for the news once its loop runs.
constexpr auto handOffLimit = 10s;
constexpr auto newsLimit = 30s;
constexpr auto decodeLimit = 60s;

struct DecodingRack
{
    std::vector<char> state;
    std::vector<std::string> hashes;
};

DecodingRack decodingRack (const std::string& name)
{
    return { writtenRack (name), writtenSampleHashes (name) };
}

bool showsEvery (const std::vector<char>& state, const std::vector<std::string>& hashes)
{
    return std::all_of (hashes.begin(), hashes.end(),
                        [&] (const std::string& hash)
                        { return std::search (state.begin(), state.end(), hash.begin(), hash.end()) != state.end(); });
}

// Until the saved state names every file with its hash: the decodes have landed then, and their
// news is queued for the message thread (a decode's news is queued in the same turn as its hash).
// Saved from a thread of its own, without running the loop: a save made on the UI thread would
// send that news itself as it ended there.
void waitForDecodes (Instance& instance, const std::vector<std::string>& hashes)
{
    bool decoded = false;
    std::string error;
    std::thread saver (
        [&]
        {
            const auto deadline = std::chrono::steady_clock::now() + decodeLimit;
            try
            {
                while (! (decoded = showsEvery (instance.state(), hashes)) &&
                       std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for (1ms);
            }
            catch (const SetupError& e)
            {
                error = e.what();
            }
        });
    saver.join();
    if (! error.empty())
        throw SetupError (error);
    if (! decoded)
        throw SetupError ("the saved state did not show the hashes of the rack's files within 60 s");
}

// A setup the host's engine thread makes when the UI thread hands it one.
struct HandOff
{
    const char* name;
    void (*make) (Instance&);
};

const HandOff handOffs[] = {
    { "setProcessing", [] (Instance& instance) { instance.processor->setProcessing (true); } },
    { "setupProcessing",
      [] (Instance& instance)
      {
          ProcessSetup setup{ kRealtime, kSample32, setupBlockSize, sampleRate };
          instance.processor->setupProcessing (setup);
      } },
};

// What the handler heard since the last look: its faults go to the report.
HandingHandler::Heard heardSoFar (HandingHandler& handler, Report& report, const std::string& inRun)
{
    auto heard = handler.take();
    for (auto& fault : heard.faults)
        report.expect (false, fault + inRun);
    return heard;
}

// As a host plays once active: the blocks take the decoded audio, so that none waits for the engine
// from one run to the next. Then processing off and inactive again.
void playThenDeactivate (Instance& instance, HandingHandler& handler)
{
    {
        const HandingHandler::HostSetup inSetup (handler, "setProcessing");
        instance.processor->setProcessing (true);
    }
    Block block (setupBlockSize);
    for (int i = 0; i < 4; ++i)
        instance.processor->process (block.data());
    {
        const HandingHandler::HostSetup inSetup (handler, "setProcessing");
        instance.processor->setProcessing (false);
    }
    const HandingHandler::HostSetup inSetup (handler, "setActive");
    instance.component->setActive (false);
}

tresult activateAfterDecodes (Session& session, Report& report, const HandOff& handOff)
{
    auto& instance = session.instance();
    instance.arrange();
    instance.setUp();

    RunLoop loop;
    EditorWindow editor (*instance.controller, loop);
    loop.run (200ms);

    HandingHandler handler (
        handOff.name, [&instance, &handOff] { handOff.make (instance); }, handOffLimit);
    const HandlerSet handlerSet (instance, handler);

    const DecodingRack racks[] = { decodingRack ("rack-naming-unhashed-files-a"),
                                   decodingRack ("rack-naming-unhashed-files-b") };
    // A decode that lands before the restore has ended on the UI thread has its news sent there
    // and then: such a run sets nothing up for the activation, and is made again.
    int early = 0;
    for (int run = 0; run - early < runs() && report.faults.empty(); ++run)
    {
        if (early > runs())
            throw SetupError ("the decodes' news reached the host before the activation in " + std::to_string (early) +
                              " runs of " + std::to_string (run));
        const auto inRun = " (run " + std::to_string (run - early + 1) + " of " + std::to_string (runs()) + ")";
        const auto& rack = racks[run % 2];
        instance.load (rack.state);
        waitForDecodes (instance, rack.hashes);
        const bool armed = heardSoFar (handler, report, inRun).stateNews == 0;

        tresult activated;
        {
            const HandingHandler::HostSetup inSetup (handler, "setActive");
            activated = instance.component->setActive (true);
        }
        report.expect (activated == kResultOk, "setActive (true) answered " + answerName (activated) + inRun);
        heardSoFar (handler, report, inRun);
        if (armed && report.faults.empty())
        {
            loop.run (newsLimit, [&] { return handler.stateNewsSoFar() > 0; });
            report.expect (heardSoFar (handler, report, inRun).stateNews > 0,
                           "the host did not hear of the state change the decodes made on its UI thread after "
                           "setActive returned" +
                               inRun);
        }

        playThenDeactivate (instance, handler);
        handler.waitUntilIdle();
        heardSoFar (handler, report, inRun);
        early += armed ? 0 : 1;
    }
    return kResultOk;
}

std::vector<HostCall> setupCallbackCalls()
{
    std::vector<HostCall> calls;
    for (const auto& handOff : handOffs)
        calls.push_back ({ std::string ("setActive_with_decodes_news_waiting_host_answers_with_") + handOff.name +
                               "_on_its_engine_thread",
                           kResultOk,
                           [&handOff] (Session& s, Report& r) { return activateAfterDecodes (s, r, handOff); }, false,
                           false, true });
    return calls;
}
} // namespace

ORVEK_HOST_CALLS (SetupCallbacks, setupCallbackCalls);
} // namespace vemla::orvek::hostcalls
