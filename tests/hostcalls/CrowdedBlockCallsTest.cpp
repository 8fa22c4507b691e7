// Crowded and long blocks against the same host's smaller blocks, to the sample: hundreds of
// notes in one block, a dense stream of pitch bend, automation points inside a block longer than
// the setup promised, and a rack following a host position that comes without a tempo. Then the same crowds, and every
// MIDI controller changed at once, in blocks of the setup's size and longer: process makes no allocation, lock or wait
// call.

#include "HostCall.h"
#include "Plugin.h"
#include "Score.h"

#include "pluginterfaces/vst/ivstmidicontrollers.h"

#include <pthread.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>

namespace vemla::orvek::hostcalls
{
namespace
{
// The rack a new instance starts with releases a note to below `quiet` within about 20,000
// samples; the rows check the last 16,384 of a tail of 45,056.
constexpr int32 tailFrames = 11 * 4096;

// Plays `score` in one block of `wholeBlock` (and empty blocks of that size after it) on one
// instance, and in blocks of `pieceBlock` on another, both set up for `setupBlock`: the outputs
// must be the same. With `tailFrom`, both must also be quiet from that sample to the end.
tresult compare (Session& session, Report& report, const std::function<Score (Instance&)>& write, int32 setupBlock,
                 int32 wholeBlock, int32 pieceBlock, int32 tailFrom = -1)
{
    auto& whole = session.newInstance();
    auto& pieces = session.newInstance();
    whole.prepare (setupBlock);
    pieces.prepare (setupBlock);
    const auto score = write (whole);
    const auto reference = play (pieces, score, pieceBlock, report);
    if (tailFrom >= 0 && reference.peak (tailFrom, score.frames) > quiet)
        throw SetupError ("the host's own blocks still sound at the end of the tail");
    const auto played = play (whole, score, wholeBlock, report);
    expectSameSamples (report, played, reference, pieceBlock);
    if (tailFrom >= 0)
    {
        const auto peak = played.peak (tailFrom, score.frames);
        report.expect (peak <= quiet, "notes still sound " + std::to_string (score.frames - tailFrom) +
                                          " samples after the last note-off: peak " + std::to_string (peak));
    }
    return kResultOk;
}

// `count` notes, each on a channel and pitch of its own, starting every `spacing` samples and
// lasting `length`.
Score crowdOfNotes (int32 frames, int count, int32 spacing, int32 length)
{
    Score score;
    score.frames = frames;
    for (int i = 0; i < count; ++i)
    {
        const auto channel = (int16) (i % 16), pitch = (int16) (36 + i / 16);
        score.note (true, pitch, spacing * i, channel);
        score.note (false, pitch, spacing * i + length, channel);
    }
    score.sortEvents();
    return score;
}

// 600 notes starting every 5 samples and lasting 1,000: 1,200 events, all inside the first 4,096 samples.
Score sixHundredNotes (Instance&, int32 frames)
{
    return crowdOfNotes (frames, 600, 5, 1000);
}

// A note held from sample 0 to 3,000 under a pitch-bend point every 4 samples of the first 4,096.
Score bentNote (Instance& instance, int32 frames)
{
    Score score;
    score.frames = frames;
    score.note (true, 60, 0);
    score.note (false, 60, 3000);
    const auto bend = instance.midiController (0, kPitchBend);
    for (int32 offset = 0; offset < 4096; offset += 4)
        score.points.push_back ({ bend, offset, 0.5 + 0.4 * std::sin (0.01 * offset) });
    return score;
}

using Writer = std::function<Score (Instance&, int32 frames)>;

std::function<Score (Instance&)> withTail (const Writer& write)
{
    return [write] (Instance& instance) { return write (instance, 4096 + tailFrames); };
}

// A note held through a block of 10M + 3 while Rack Control 01 (the oscillator's pitch in the
// rack a new instance starts with) moves at 3M + 1 and again at 6M + 5.
std::function<Score (Instance&)> automation (int32 m)
{
    return [m] (Instance& instance)
    {
        Score score;
        score.frames = 10 * m + 3;
        score.note (true, 60, 0);
        const auto control = instance.rackControl (1);
        score.points.push_back ({ control, 3 * m + 1, 0.2 });
        score.points.push_back ({ control, 6 * m + 5, 0.9 });
        return score;
    };
}

// The host plays on, giving a musical position but no tempo, from 1.7375 quarter notes (a
// sequencer step ends 300 samples in, and one every 6,000 after it at 120 BPM). One block of
// 10M + 3 after a setup for M must sound as the host's blocks of M, each given its own position
// at the tempo the plug-in takes when the host gives none.
tresult compareWithoutTempo (Session& session, Report& report, int32 m)
{
    // The rack writer's rack whose sound follows the host's musical position alone: a sequencer
    // on the host's clock with its step output into the main outputs.
    const auto rack = writtenRack ("rack-with-a-host-clocked-sequencer");
    auto& whole = session.newInstance();
    auto& pieces = session.newInstance();
    for (auto* instance : { &whole, &pieces })
    {
        instance->load (rack);
        instance->prepare (m);
    }

    Score score;
    score.frames = 10 * m + 3;
    score.transport = [] (ProcessContext& context, int32 start)
    {
        context.state = ProcessContext::kPlaying | ProcessContext::kProjectTimeMusicValid;
        context.sampleRate = sampleRate;
        context.tempo = 0.0;
        context.projectTimeSamples = start;
        context.projectTimeMusic = 1.7375 + start / sampleRate * 120.0 / 60.0;
    };

    const auto reference = play (pieces, score, m, report);
    const std::set<float> levels (reference.channels[0].begin(), reference.channels[0].end());
    if (levels.size() < 2)
        throw SetupError ("the host-clocked sequencer does not move within the host's blocks");
    expectSameSamples (report, play (whole, score, score.frames, report), reference, m);
    return kResultOk;
}

std::vector<HostCall> crowdedCalls()
{
    return {
        { "notes_600_in_one_block_4096_equal_blocks_of_256", kResultOk,
          [] (Session& s, Report& r)
          { return compare (s, r, withTail (sixHundredNotes), 4096, 4096, 256, 8 * 4096); } },
        { "pitch_bend_every_4_samples_note_off_3000_equal_blocks_of_256", kResultOk,
          [] (Session& s, Report& r) { return compare (s, r, withTail (bentNote), 4096, 4096, 256, 8 * 4096); } },
        { "automation_block_643_after_64_setup_equals_blocks_of_64", kResultOk,
          [] (Session& s, Report& r) { return compare (s, r, automation (64), 64, 643, 64); } },
        { "automation_block_5123_after_512_setup_equals_blocks_of_512", kResultOk,
          [] (Session& s, Report& r) { return compare (s, r, automation (512), 512, 5123, 512); } },
        { "position_without_tempo_block_643_after_64_setup_equals_blocks_of_64", kResultOk,
          [] (Session& s, Report& r) { return compareWithoutTempo (s, r, 64); } },
        { "position_without_tempo_block_10243_after_1024_setup_equals_blocks_of_1024", kResultOk,
          [] (Session& s, Report& r) { return compareWithoutTempo (s, r, 1024); } },
    };
}
// Every MIDI controller parameter the mapping gives (16 channels, controllers 0 to 129) changed
// once, spread over the block.
Score everyController (Instance& instance, int32 frames)
{
    Score score;
    score.frames = frames;
    constexpr int32 count = 16 * 130;
    for (int32 k = 0; k < count; ++k)
    {
        const auto id = instance.midiController ((int16) (k / 130), (CtrlNumber) (k % 130));
        score.points.push_back ({ id, (int32) ((int64) k * (frames - 1) / count), 0.25 + 0.5 * (k % 3) / 2.0 });
    }
    return score;
}

// 400 events in the first 512 samples: 200 notes starting every 2 samples, lasting 100.
Score fourHundredEarlyEvents (Instance&, int32 frames)
{
    return crowdOfNotes (frames, 200, 2, 100);
}

// The first `frames` samples of a score in one block after a setup for `setupBlock`: the
// process calls make no allocation, lock or wait call on the calling thread.
tresult countCalls (Session& session, Report& report, const Writer& write, int32 setupBlock, int32 frames)
{
    auto& instance = session.instance();
    instance.prepare (setupBlock);
    expectNoAudioThreadCalls (instance, blocksOf (write (instance, frames), frames), report);
    return kResultOk;
}

// The counter sees the marked thread's calls, made here and inside the plug-in (its state is
// written into memory it allocates), and no other thread's.
tresult counterSeesCalls (Session& session, Report& report)
{
    void* (*volatile allocate) (size_t) = &malloc;
    void* (*volatile resize) (void*, size_t) = &realloc;
    void (*volatile release) (void*) = &free;
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    // Started before the count, which would see the thread's creation, and let go during it.
    std::atomic<int> step{ 0 };
    std::thread other (
        [&]
        {
            while (step.load() == 0)
                std::this_thread::yield();
            release (allocate (16));
            step = 2;
        });

    audiothread::start();
    release (resize (allocate (16), 4096));
    pthread_mutex_lock (&mutex);
    pthread_mutex_unlock (&mutex);
    step = 1;
    while (step.load() != 2)
        ;
    const auto here = audiothread::stop();
    other.join();
    report.expect (here.calls[audiothread::malloc_] == 1 && here.calls[audiothread::realloc_] == 1 &&
                       here.calls[audiothread::free_] == 1 && here.calls[audiothread::pthread_mutex_lock_] == 1 &&
                       here.total() == 4,
                   "counted " + here.describe() + " for one each of malloc, realloc, free and pthread_mutex_lock");

    auto& instance = session.instance();
    audiothread::start();
    instance.state();
    const auto inPlugin = audiothread::stop();
    report.expect (inPlugin.calls[audiothread::malloc_] + inPlugin.calls[audiothread::realloc_] > 0,
                   "no allocation counted while the plug-in wrote its state");
    return kResultOk;
}

struct Dense
{
    const char* name;
    Writer write;
    int32 normalBlock;
};

std::vector<HostCall> audioThreadCalls()
{
    const Dense cases[] = {
        { "notes_600", sixHundredNotes, 4096 },
        { "pitch_bend_every_4_samples", bentNote, 4096 },
        { "every_midi_controller_once", everyController, 512 },
        { "events_400_in_first_512", fourHundredEarlyEvents, 512 },
    };
    std::vector<HostCall> calls = { { "counter_sees_the_marked_thread_and_the_plug_in", kResultOk, counterSeesCalls,
                                      false, true } };
    for (const auto& dense : cases)
    {
        const auto write = dense.write;
        const auto normal = dense.normalBlock;
        calls.push_back ({ std::string (dense.name) + "_block_" + std::to_string (normal) + "_after_" +
                               std::to_string (normal) + "_setup_makes_no_call",
                           kResultOk, [=] (Session& s, Report& r) { return countCalls (s, r, write, normal, normal); },
                           false, true });
        calls.push_back ({ std::string (dense.name) + "_block_4096_after_512_setup_makes_no_call", kResultOk,
                           [=] (Session& s, Report& r) { return countCalls (s, r, write, setupBlockSize, 4096); },
                           false, true });
    }
    return calls;
}
} // namespace

ORVEK_HOST_CALLS (Crowded, crowdedCalls);
ORVEK_HOST_CALLS (AudioThread, audioThreadCalls);
} // namespace vemla::orvek::hostcalls
