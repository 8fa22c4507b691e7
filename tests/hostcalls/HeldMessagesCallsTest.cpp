// Messages a block cannot play inside it: more than the processor's 512-event list on its last
// sample (or placed beyond it), and all that a block of no samples carries. They reach the
// engine at the next block's first sample, from a parameter flush without audio buses too: the
// output equals, to the sample, a run whose host sends them there itself, every note ends, and the
// process calls make no allocation, lock or wait call.

#include "HostCall.h"
#include "Plugin.h"
#include "Score.h"

#include <algorithm>
#include <string>

namespace vemla::orvek::hostcalls
{
namespace
{
constexpr int32 blockSize = setupBlockSize;
// The processor's event list: what one sample takes before the rest move on.
constexpr size_t eventList = 512;
// The rack a new instance starts with releases a note to below `quiet` within about 20,000
// samples; the rows check the last 16,384 samples of a tail of 45,056.
constexpr int32 tailBlocks = 88;
constexpr int32 quietFrames = 16384;

// What a burst sends at one sample, in the order the plug-in takes it: the MIDI controller
// parameters' points before the events.
struct Burst
{
    std::vector<Score::Point> points;
    std::vector<Event> events;

    size_t size() const { return points.size() + events.size(); }

    // The first `count` messages and the rest.
    std::pair<Burst, Burst> split (size_t count) const
    {
        Burst first, rest;
        const auto pointsFirst = std::min (count, points.size());
        const auto eventsFirst = count - pointsFirst;
        first.points.assign (points.begin(), points.begin() + (std::ptrdiff_t) pointsFirst);
        rest.points.assign (points.begin() + (std::ptrdiff_t) pointsFirst, points.end());
        first.events.assign (events.begin(), events.begin() + (std::ptrdiff_t) std::min (eventsFirst, events.size()));
        rest.events.assign (events.begin() + (std::ptrdiff_t) first.events.size(), events.end());
        return { first, rest };
    }

    void addTo (HostBlock& block, int32 offset) const
    {
        for (auto point : points)
        {
            point.offset = offset;
            block.points.push_back (point);
        }
        for (auto e : events)
        {
            e.sampleOffset = offset;
            block.events.push_back (e);
        }
    }
};

// The notes a burst must end: 16 pitches from 60 up, each on a channel of its own.
std::vector<Event> heldNotes (bool on)
{
    std::vector<Event> events;
    for (int16 i = 0; i < 16; ++i)
        events.push_back (noteEvent (on, (int16) (60 + i), i));
    return events;
}

struct EndOfBlock
{
    const char* name;
    std::vector<Event> (*held)();
    Burst (*burst) (Instance&);
};

// Note 60 on; then 512 controller points and note 60's note-off.
const EndOfBlock endOfBlockCases[] = {
    { "controllers_512_then_note_off", [] { return std::vector<Event>{ noteEvent (true, 60, 0) }; },
      [] (Instance& instance) {
          return Burst{ controllerPoints (instance, 512), { noteEvent (false, 60, 0) } };
      } },
    // 584 note-offs of notes not playing, then the held notes'.
    { "note_offs_600", [] { return heldNotes (true); },
      [] (Instance&)
      {
          Burst burst;
          for (int k = 0; k < 584; ++k)
              burst.events.push_back (noteEvent (false, (int16) (20 + k / 16), (int16) (k % 16)));
          for (const auto& off : heldNotes (false))
              burst.events.push_back (off);
          return burst;
      } },
    // An all-notes-off burst: each pitch from 0 up, on the 16 channels.
    { "all_notes_off_128x16", [] { return heldNotes (true); },
      [] (Instance&)
      {
          Burst burst;
          for (int16 pitch = 0; pitch < 128; ++pitch)
              for (int16 channel = 0; channel < 16; ++channel)
                  burst.events.push_back (noteEvent (false, pitch, channel));
          return burst;
      } },
};

// Held notes from sample 0; the burst at `burstOffset` of the second block (its last sample, or
// beyond it); a tail of empty blocks.
std::vector<HostBlock> burstAtTheEnd (const EndOfBlock& c, Instance& instance, int32 burstOffset)
{
    std::vector<HostBlock> blocks ((size_t) (2 + tailBlocks), HostBlock{ blockSize, {}, {} });
    blocks[0].events = c.held();
    c.burst (instance).addTo (blocks[1], burstOffset);
    return blocks;
}

// The host's own sending of the same: the first 512 messages on the second block's last sample,
// the rest at the next block's first sample.
std::vector<HostBlock> restAtTheNextBlock (const EndOfBlock& c, Instance& instance)
{
    std::vector<HostBlock> blocks ((size_t) (2 + tailBlocks), HostBlock{ blockSize, {}, {} });
    blocks[0].events = c.held();
    const auto [first, rest] = c.burst (instance).split (eventList);
    if (rest.size() == 0)
        throw SetupError ("the burst fits the processor's event list");
    first.addTo (blocks[1], blockSize - 1);
    rest.addTo (blocks[2], 0);
    return blocks;
}

tresult compareEndOfBlock (Session& session, Report& report, const EndOfBlock& c, int32 burstOffset)
{
    auto& played = session.newInstance();
    auto& reference = session.newInstance();
    played.prepare (blockSize);
    reference.prepare (blockSize);

    const auto expected = play (reference, restAtTheNextBlock (c, reference), report);
    const auto frames = (int32) expected.channels[0].size();
    if (expected.peak (blockSize, 2 * blockSize) <= quiet || expected.peak (frames - quietFrames, frames) > quiet)
        throw SetupError ("the host's own sending does not sound and then end");

    const auto output = play (played, burstAtTheEnd (c, played, burstOffset), report);
    expectSameSamples (report, output, expected, blockSize);
    const auto peak = output.peak (frames - quietFrames, frames);
    report.expect (peak <= quiet, "notes still sound at the end of the tail: peak " + std::to_string (peak));
    return kResultOk;
}

// Note 48 sounds from sample 0; a block of no samples brings `count` messages: controller
// points, then pitch bend on every channel, then note 67 on; both notes end 4,096 samples later.
Burst emptyBlockBurst (Instance& instance, int count)
{
    Burst burst{ controllerPoints (instance, count - 17), { noteEvent (true, 67, 0) } };
    for (int16 channel = 0; channel < 16; ++channel)
        burst.points.push_back ({ instance.midiController (channel, kPitchBend), 0, 0.3 + 0.025 * channel });
    return burst;
}

// How the messages of a block of no samples come: not in one (the host sends them at the next
// block's first sample itself), in one with the audio buffers, or in a parameter flush.
enum class NoSamples
{
    none,
    withBuffers,
    flush
};

std::vector<HostBlock> withEmptyBlock (Instance& instance, int count, NoSamples empty)
{
    std::vector<HostBlock> blocks ((size_t) (1 + tailBlocks), HostBlock{ blockSize, {}, {} });
    blocks[0].events = { noteEvent (true, 48, 0) };
    blocks[8].events = { noteEvent (false, 48, 0), noteEvent (false, 67, 0) };
    const auto burst = emptyBlockBurst (instance, count);
    if (empty == NoSamples::none)
    {
        burst.addTo (blocks[1], 0);
        return blocks;
    }
    HostBlock block{ 0, {}, {}, empty == NoSamples::withBuffers };
    burst.addTo (block, 0);
    blocks.insert (blocks.begin() + 1, block);
    return blocks;
}

tresult compareEmptyBlock (Session& session, Report& report, int count, NoSamples empty)
{
    auto& played = session.newInstance();
    auto& reference = session.newInstance();
    played.prepare (blockSize);
    reference.prepare (blockSize);

    const auto expected = play (reference, withEmptyBlock (reference, count, NoSamples::none), report);
    const auto output = play (played, withEmptyBlock (played, count, empty), report);
    if (output.channels[0].size() != expected.channels[0].size())
        throw SetupError ("the runs differ in length");
    expectSameSamples (report, output, expected, blockSize);
    return kResultOk;
}

tresult countCalls (Session& session, Report& report, const std::function<std::vector<HostBlock> (Instance&)>& layout)
{
    auto& instance = session.instance();
    instance.prepare (blockSize);
    expectNoAudioThreadCalls (instance, layout (instance), report);
    return kResultOk;
}

std::vector<HostCall> heldMessageCalls()
{
    std::vector<HostCall> calls;
    for (const auto& c : endOfBlockCases)
        for (const int32 offset : { blockSize - 1, blockSize })
        {
            const auto name = std::string (c.name) + (offset < blockSize ? "_on_the_last_sample" : "_beyond_the_block");
            calls.push_back ({ name + "_equals_the_rest_sent_at_the_next_block", kResultOk,
                               [&c, offset] (Session& s, Report& r) { return compareEndOfBlock (s, r, c, offset); } });
            calls.push_back ({ name + "_makes_no_call", kResultOk,
                               [&c, offset] (Session& s, Report& r) {
                                   return countCalls (s, r,
                                                      [&c, offset] (Instance& instance)
                                                      { return burstAtTheEnd (c, instance, offset); });
                               },
                               false, true });
        }
    struct Empty
    {
        const char* name;
        NoSamples kind;
        int count;
    };
    for (const auto& empty : { Empty{ "block_of_no_samples_with_513_messages", NoSamples::withBuffers, 513 },
                               Empty{ "block_of_no_samples_with_600_messages", NoSamples::withBuffers, 600 },
                               Empty{ "parameter_flush_with_513_messages", NoSamples::flush, 513 } })
    {
        const auto name = std::string (empty.name);
        calls.push_back ({ name + "_equals_them_sent_at_the_next_block", kResultOk, [empty] (Session& s, Report& r) {
                              return compareEmptyBlock (s, r, empty.count, empty.kind);
                          } });
        calls.push_back ({ name + "_makes_no_call", kResultOk,
                           [empty] (Session& s, Report& r)
                           {
                               return countCalls (s, r,
                                                  [empty] (Instance& instance)
                                                  { return withEmptyBlock (instance, empty.count, empty.kind); });
                           },
                           false, true });
    }
    return calls;
}
} // namespace

ORVEK_HOST_CALLS (HeldMessages, heldMessageCalls);
} // namespace vemla::orvek::hostcalls
