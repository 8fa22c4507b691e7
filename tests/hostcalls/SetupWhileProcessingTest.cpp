// Setups made on host threads while another thread keeps calling process, as a host that changes
// its device settings during playback does: one thread at a time, repeated many times, each time
// once a block has run since the last (ORVEK_SETUP_REPEATS sets how many: fewer under valgrind);
// then two or three threads at once, each making a run of setups, the threads started together
// (ORVEK_SETUP_RUNS sets how many runs: 100, fewer under AddressSanitizer and valgrind). A block
// that meets a setup may be played, refused or answered with silence; it never crashes, touches
// freed memory or writes outside its buffers. Every setup is answered as if it came alone, and
// once they end the plug-in plays. A host that switches processing on its audio thread meanwhile
// is never held there.

#include "AudioThreadCalls.h"
#include "Block.h"
#include "HostCall.h"
#include "HostSetups.h"
#include "Plugin.h"

#include <atomic>
#include <chrono>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace vemla::orvek::hostcalls
{
namespace
{
// Under AddressSanitizer a run of setups from three threads takes about six times as long (100
// runs, some 570 s, against the child's limit of 300 s): the runs are fewer there, so that every
// build finishes them in time. The ordinary build keeps all of them.
#if defined(__SANITIZE_ADDRESS__)
constexpr int defaultRuns = 10;
#else
constexpr int defaultRuns = 100;
#endif

int repeats()
{
    return countFromEnvironment ("ORVEK_SETUP_REPEATS", 4000);
}

int runs()
{
    return countFromEnvironment ("ORVEK_SETUP_RUNS", defaultRuns);
}

// The changes each thread of a run makes: when setups did not take turns, about half the runs of
// two threads crashed, freeing the buffers that both were preparing.
constexpr int changesPerThread = 150;

// A short sleep, not a yield: under valgrind, which runs one thread at a time, a thread that only
// yields can keep the other from running for seconds.
void waitABit()
{
    std::this_thread::sleep_for (std::chrono::microseconds (50));
}

// Blocks of 512, longer than half the setups promise, played on a thread of their own with a note
// now and then, until stopped or until a block is found faulty.
class AudioThread
{
public:
    explicit AudioThread (Instance& instance) : thread ([this, &instance] { play (instance); })
    {
        while (played.load() == 0 && ! broken.load())
            waitABit();
    }

    ~AudioThread() { stop(); }

    void stop()
    {
        done = true;
        if (thread.joinable())
            thread.join();
    }

    std::atomic<bool> broken{ false };
    std::atomic<long> played{ 0 };
    Report report; // written by the audio thread alone, read after stop()

private:
    void play (Instance& instance)
    {
        Block block (setupBlockSize);
        for (long n = 0; ! done.load(); ++n)
        {
            block.events.clear();
            if (n % 8 == 0)
                block.events.note (true, (int16) (48 + n % 24), 0);
            else if (n % 8 == 4)
                block.events.note (false, (int16) (48 + (n - 4) % 24), 100);
            const auto answer = instance.processor->process (block.data());
            const auto faults = report.faults.size();
            block.checkGuards (report);
            if (answer == kResultOk)
                block.checkFinite (report);
            if (report.faults.size() != faults)
            {
                report.faults.back() += " (block " + std::to_string (n) + ")";
                broken = true;
                return;
            }
            played.fetch_add (1);
        }
    }

    std::atomic<bool> done{ false };
    std::thread thread; // last: it starts once the rest is made
};

// Deactivated and activated again with the setup it has.
const Change toggleActive{ "setActive false, true", [] (Instance& instance, int)
                           {
                               const auto off = instance.component->setActive (false);
                               return firstRefusal ({ off, instance.component->setActive (true) });
                           } };

void expectAnswered (Report& report, const Change& change, tresult answer)
{
    report.expect (answer == kResultOk, std::string (change.name) + " answered " + answerName (answer));
}

tresult changeWhilePlaying (Session& session, Report& report, const Change& change)
{
    auto& instance = session.instance();
    instance.prepare();

    AudioThread audio (instance);
    for (int i = 0; i < repeats() && ! audio.broken.load() && report.faults.empty(); ++i)
    {
        const auto before = audio.played.load();
        expectAnswered (report, change, change.make (instance, i));
        // Every change meets blocks: the next waits until one has run since this one.
        while (audio.played.load() == before && ! audio.broken.load())
            waitABit();
    }
    audio.stop();
    for (auto& fault : audio.report.faults)
        report.expect (false, fault);
    return kResultOk;
}

// A run: each change on a thread of its own, made changesPerThread times, all threads let go at
// once while blocks play. Setups take turns, so each is answered as if alone; after the last, the
// plug-in is active and set up, and a block plays.
tresult changesAtOnceWhilePlaying (Session& session, Report& report, const std::vector<Change>& changes)
{
    auto& instance = session.instance();
    instance.prepare();

    for (int run = 0; run < runs() && report.faults.empty(); ++run)
    {
        AudioThread audio (instance);
        std::atomic<bool> go{ false };
        // Threads still short of their count: a quicker one keeps going until the slowest is
        // through, so the threads meet all along. A pause after each change lets the others take
        // their turns.
        std::atomic<size_t> stillShort{ changes.size() };
        std::vector<Report> changeReports (changes.size());
        std::vector<std::thread> threads;
        for (size_t t = 0; t < changes.size(); ++t)
            threads.emplace_back (
                [&, t]
                {
                    auto& changeReport = changeReports[t];
                    const auto makeOne = [&] (int i)
                    {
                        expectAnswered (changeReport, changes[t], changes[t].make (instance, i));
                        waitABit();
                    };
                    while (! go.load())
                        waitABit();
                    int i = 0;
                    for (; i < changesPerThread && changeReport.faults.empty(); ++i)
                        makeOne (i);
                    stillShort.fetch_sub (1);
                    for (; stillShort.load() > 0 && changeReport.faults.empty(); ++i)
                        makeOne (i);
                });
        go = true;
        for (auto& thread : threads)
            thread.join();
        audio.stop();

        const auto inRun = " (run " + std::to_string (run) + ")";
        for (auto& fault : audio.report.faults)
            report.expect (false, fault + inRun);
        for (auto& changeReport : changeReports)
            for (auto& fault : changeReport.faults)
                report.expect (false, fault + inRun);

        Block block (setupBlockSize);
        const auto answer = instance.processor->process (block.data());
        report.expect (answer == kResultOk, "a block after the setups is answered " + answerName (answer) + inRun);
        block.checkGuards (report);
        block.checkFinite (report);
    }
    return kResultOk;
}

// A host that switches processing on its audio thread, between blocks, while two other threads
// toggle the activation and set up, all let go at once. The audio thread must not allocate, lock
// or wait there: a switch that took the setup turn would hold the audio thread for a whole setup.
tresult setProcessingOnAudioThread (Session& session, Report& report)
{
    // Each waits for the block under way to end: fewer than in the runs above keep the row short.
    constexpr int changesBesideSwitches = 30;

    auto& instance = session.instance();
    instance.prepare();

    const Change* changes[] = { &toggleActive, &setUpWhileActive };
    audiothread::Counts counts;
    for (int run = 0; run < runs() && report.faults.empty(); ++run)
    {
        // The audio thread switches until every other thread has made its changes, so that each
        // change meets switches; it never sleeps, which would count.
        std::atomic<bool> go{ false };
        std::atomic<size_t> stillShort{ std::size (changes) };
        std::thread audio (
            [&]
            {
                Block block (setupBlockSize);
                while (! go.load())
                    waitABit();
                audiothread::start();
                for (int i = 0; stillShort.load() > 0; ++i)
                {
                    instance.processor->setProcessing (i % 2 == 0 ? 0 : 1);
                    instance.processor->process (block.data());
                }
                instance.processor->setProcessing (1);
                counts += audiothread::stop();
            });
        std::vector<Report> changeReports (std::size (changes));
        std::vector<std::thread> threads;
        for (size_t t = 0; t < std::size (changes); ++t)
            threads.emplace_back (
                [&, t]
                {
                    while (! go.load())
                        waitABit();
                    for (int i = 0; i < changesBesideSwitches && changeReports[t].faults.empty(); ++i)
                    {
                        expectAnswered (changeReports[t], *changes[t], changes[t]->make (instance, i));
                        waitABit();
                    }
                    stillShort.fetch_sub (1);
                });
        go = true;
        audio.join();
        for (auto& thread : threads)
            thread.join();
        for (auto& changeReport : changeReports)
            for (auto& fault : changeReport.faults)
                report.expect (false, fault + " (run " + std::to_string (run) + ")");
    }
    report.expect (counts.total() == 0, "setProcessing and process on the audio thread made " +
                                            std::to_string (counts.total()) +
                                            " allocation, lock or wait calls: " + counts.describe());
    return kResultOk;
}

std::vector<HostCall> setupWhileProcessingCalls()
{
    return {
        { "setupProcessing_while_active_and_playing", kResultOk,
          [] (Session& s, Report& r) { return changeWhilePlaying (s, r, setUpWhileActive); } },
        { "deactivate_set_up_reactivate_while_playing", kResultOk,
          [] (Session& s, Report& r) { return changeWhilePlaying (s, r, restart); } },
        { "setActive_toggled_and_setupProcessing_from_two_threads_while_playing", kResultOk,
          [] (Session& s, Report& r) {
              return changesAtOnceWhilePlaying (s, r, { toggleActive, setUpWhileActive });
          } },
        { "restart_setActive_toggled_and_setupProcessing_from_three_threads_while_playing", kResultOk,
          [] (Session& s, Report& r) {
              return changesAtOnceWhilePlaying (s, r, { restart, toggleActive, setUpWhileActive });
          } },
        { "setProcessing_toggled_on_the_audio_thread_while_two_threads_set_up_makes_no_call", kResultOk,
          setProcessingOnAudioThread, false, true },
    };
}
} // namespace

ORVEK_HOST_CALLS (SetupWhileProcessing, setupWhileProcessingCalls);
} // namespace vemla::orvek::hostcalls
