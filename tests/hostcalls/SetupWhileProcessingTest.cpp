// A setup or a reactivation made on one thread while another thread keeps calling process, as a
// host that changes its device settings during playback does. A block that meets it may be
// played, refused or answered with silence; it never crashes, touches freed memory or writes
// outside its buffers. Each row repeats the change many times, each time once a block has run
// since the last (ORVEK_SETUP_REPEATS sets how many: fewer under valgrind).

#include "Block.h"
#include "HostCall.h"
#include "Plugin.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

namespace vemla::orvek::hostcalls
{
namespace
{
int repeats()
{
    const char* text = std::getenv ("ORVEK_SETUP_REPEATS");
    const int n = text != nullptr ? std::atoi (text) : 0;
    return n > 0 ? n : 4000;
}

// A short sleep, not a yield: under valgrind, which runs one thread at a time, a thread that only
// yields can keep the other from running for seconds.
void waitABit()
{
    std::this_thread::sleep_for (std::chrono::microseconds (50));
}

// Alternates the largest block between 512 and 64 and the rate between 44.1 and 96 kHz.
ProcessSetup alternatingSetup (int i)
{
    return i % 2 == 0 ? ProcessSetup{ kRealtime, kSample32, 64, 96000.0 }
                      : ProcessSetup{ kRealtime, kSample32, 512, 44100.0 };
}

tresult changeWhilePlaying (Session& session, Report& report, const std::function<void (Instance&, int)>& change)
{
    auto& instance = session.instance();
    instance.prepare();

    std::atomic<bool> done{ false }, broken{ false };
    std::atomic<long> played{ 0 };
    Report audioReport; // written by the audio thread alone, read after it ends
    std::thread audio (
        [&]
        {
            // Blocks of 512, longer than half the setups promise; a note now and then.
            Block block (setupBlockSize);
            for (long n = 0; ! done.load(); ++n)
            {
                block.events.clear();
                if (n % 8 == 0)
                    block.events.note (true, (int16) (48 + n % 24), 0);
                else if (n % 8 == 4)
                    block.events.note (false, (int16) (48 + (n - 4) % 24), 100);
                const auto answer = instance.processor->process (block.data());
                const auto faults = audioReport.faults.size();
                block.checkGuards (audioReport);
                if (answer == kResultOk)
                    block.checkFinite (audioReport);
                if (audioReport.faults.size() != faults)
                {
                    audioReport.faults.back() += " (block " + std::to_string (n) + ")";
                    broken = true;
                    return;
                }
                played.fetch_add (1);
            }
        });

    while (played.load() == 0 && ! broken.load())
        waitABit();
    for (int i = 0; i < repeats() && ! broken.load(); ++i)
    {
        const auto before = played.load();
        change (instance, i);
        // Every change meets blocks: the next waits until one has run since this one.
        while (played.load() == before && ! broken.load())
            waitABit();
    }
    done = true;
    audio.join();
    for (auto& fault : audioReport.faults)
        report.expect (false, fault);
    return kResultOk;
}

// setupProcessing while active, which the plug-in accepts for the hosts that send one.
void setUpWhileActive (Instance& instance, int i)
{
    auto setup = alternatingSetup (i);
    instance.processor->setupProcessing (setup);
}

// The whole sequence a host goes through for a new setup.
void restart (Instance& instance, int i)
{
    auto setup = alternatingSetup (i);
    instance.processor->setProcessing (false);
    instance.component->setActive (false);
    instance.processor->setupProcessing (setup);
    instance.component->setActive (true);
    instance.processor->setProcessing (true);
}

std::vector<HostCall> setupWhileProcessingCalls()
{
    return {
        { "setupProcessing_while_active_and_playing", kResultOk,
          [] (Session& s, Report& r) { return changeWhilePlaying (s, r, setUpWhileActive); } },
        { "deactivate_set_up_reactivate_while_playing", kResultOk,
          [] (Session& s, Report& r) { return changeWhilePlaying (s, r, restart); } },
    };
}
} // namespace

ORVEK_HOST_CALLS (SetupWhileProcessing, setupWhileProcessingCalls);
} // namespace vemla::orvek::hostcalls
