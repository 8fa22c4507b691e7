// The host's bypass, turned on and off while notes play. While bypassed the rack rests (the main
// input passes through, or silence without one); afterwards no note sounds unless the host started
// it after the bypass: a note released, or still held down, while bypassed ends within the release,
// and a note-on held from before the bypass (by a block of no samples, a parameter flush or a
// crowded last sample) never sounds. Toggled every few blocks, the rack sounds as if the bypassed
// blocks had been cut out and every key lifted where they were. The process calls make no
// allocation, lock or wait call.

#include "HostCall.h"
#include "Plugin.h"
#include "Score.h"

#include "pluginterfaces/vst/ivstmidicontrollers.h"

#include <cmath>
#include <string>

namespace vemla::orvek::hostcalls
{
namespace
{
constexpr int32 blockSize = setupBlockSize;
// The rack a new instance starts with releases a note to below `quiet` within about 20,000
// samples; the rows check the last 16,384 samples of a tail of 45,056.
constexpr int32 tailBlocks = 88;
constexpr int32 quietFrames = 16384;

Score::Point bypassPoint (Instance& instance, bool on)
{
    return { instance.bypass(), 0, on ? 1.0 : 0.0 };
}

// Whether each block is played bypassed: the bypass as the blocks' points leave it.
std::vector<bool> bypassedBlocks (Instance& instance, const std::vector<HostBlock>& blocks)
{
    const auto id = instance.bypass();
    std::vector<bool> bypassed;
    bool on = false;
    for (const auto& block : blocks)
    {
        for (const auto& point : block.points)
            if (point.id == id)
                on = point.value >= 0.5;
        bypassed.push_back (on);
    }
    return bypassed;
}

// A bypassed block's output is the host's input as play() sends it, or silence without an input.
void expectPassedThrough (Report& report, const std::vector<HostBlock>& blocks, const std::vector<bool>& bypassed,
                          const Played& played, Instance::Input input)
{
    int32 start = 0;
    for (size_t b = 0; b < blocks.size(); start += blocks[b++].length)
    {
        if (! bypassed[b])
            continue;
        for (int ch = 0; ch < 2; ++ch)
            for (int32 i = 0; i < blocks[b].length; ++i)
            {
                const auto in = input == Instance::Input::active ? 0.1f * std::sin (0.05f * (float) (start + i)) : 0.0f;
                const auto out = played.channels[ch][(size_t) (start + i)];
                if (out != in)
                {
                    report.expect (false, "bypassed sample " + std::to_string (start + i) + " of channel " +
                                              std::to_string (ch) + " is " + std::to_string (out) + ", not the input " +
                                              std::to_string (in));
                    return;
                }
            }
    }
}

// How the note that must not outlive the bypass reaches it.
enum class Before
{
    released,           // note 48 plays and its note-off comes in a bypassed block
    heldDown,           // note 48 plays and stays down through the bypass and after it
    heldByNoSamples,    // note 67's on comes in a block of no samples just before the bypass
    heldByFlush,        // ... in a parameter flush just before the bypass
    heldByLastSample,   // ... on a last sample after 512 controller points
    inFlushTurningItOn, // ... in the parameter flush that turns the bypass on
};

struct Case
{
    const char* name;
    Before before;
    Instance::Input input = Instance::Input::active;
};

const Case cases[] = {
    { "note_off_in_a_bypassed_block", Before::released },
    { "note_held_down_through_the_bypass", Before::heldDown },
    { "note_on_held_by_a_block_of_no_samples", Before::heldByNoSamples },
    { "note_on_held_by_a_parameter_flush", Before::heldByFlush },
    { "note_on_held_by_a_crowded_last_sample", Before::heldByLastSample },
    { "parameter_flush_turning_it_on_with_the_input_bus_off", Before::inFlushTurningItOn, Instance::Input::inactive },
};

constexpr size_t bypassBegins = 4, bypassEnds = 8;

// Note 48 sounds from sample 0 through blocks 0..3; blocks 4..7 are bypassed (block 6 brings the
// note-offs), then a tail. Each case adds note 67 where its name says.
std::vector<HostBlock> aroundTheBypass (Instance& instance, Before before)
{
    std::vector<HostBlock> blocks (bypassEnds + tailBlocks, HostBlock{ blockSize, {}, {} });
    blocks[0].events = { noteEvent (true, 48) };
    blocks[bypassBegins].points = { bypassPoint (instance, true) };
    if (before != Before::heldDown)
        blocks[6].events = { noteEvent (false, 48), noteEvent (false, 67) };
    blocks[bypassEnds].points = { bypassPoint (instance, false) };

    switch (before)
    {
    case Before::released:
    case Before::heldDown:
        break;
    case Before::heldByNoSamples:
    case Before::heldByFlush:
    {
        HostBlock empty{ 0, { noteEvent (true, 67) }, {}, before == Before::heldByNoSamples };
        blocks.insert (blocks.begin() + bypassBegins, empty);
        break;
    }
    case Before::heldByLastSample:
    {
        auto& last = blocks[bypassBegins - 1];
        last.points = controllerPoints (instance, 512);
        last.events = { noteEvent (true, 67) };
        for (auto& point : last.points)
            point.offset = blockSize - 1;
        last.events.front().sampleOffset = blockSize - 1;
        break;
    }
    case Before::inFlushTurningItOn:
    {
        HostBlock flush{ 0, { noteEvent (true, 67) }, { bypassPoint (instance, true) }, false };
        blocks.insert (blocks.begin() + bypassBegins, flush);
        break;
    }
    }
    return blocks;
}

tresult endsWithinTheRelease (Session& session, Report& report, const Case& c)
{
    auto& instance = session.instance();
    instance.prepare (blockSize, c.input);
    const auto blocks = aroundTheBypass (instance, c.before);
    const auto played = play (instance, blocks, report);
    const auto frames = (int32) played.channels[0].size();
    if (played.peak (0, (int32) bypassBegins * blockSize) <= quiet)
        throw SetupError ("note 48 does not sound before the bypass");

    expectPassedThrough (report, blocks, bypassedBlocks (instance, blocks), played, c.input);
    const auto peak = played.peak (frames - quietFrames, frames);
    report.expect (peak <= quiet, "a note still sounds " +
                                      std::to_string (frames - quietFrames - bypassEnds * blockSize) +
                                      " samples after the bypass: peak " + std::to_string (peak));
    return kResultOk;
}

tresult countCalls (Session& session, Report& report, const Case& c)
{
    auto& instance = session.instance();
    instance.prepare (blockSize, c.input);
    expectNoAudioThreadCalls (instance, aroundTheBypass (instance, c.before), report);
    return kResultOk;
}

// Notes on the 16 channels, one every 3 blocks at sample 100, each lasting 5 blocks, while the
// bypass turns on at block 4k + 2 and off at 4k + 5: notes start and end inside and across the
// bypasses. Then a tail.
std::vector<HostBlock> toggledBypass (Instance& instance)
{
    constexpr int32 playedBlocks = 48;
    std::vector<HostBlock> blocks (playedBlocks + tailBlocks, HostBlock{ blockSize, {}, {} });
    for (int32 b = 0; b + 5 < playedBlocks; b += 3)
    {
        const auto pitch = (int16) (48 + (b / 3) % 12), channel = (int16) ((b / 3) % 16);
        auto on = noteEvent (true, pitch, channel), off = noteEvent (false, pitch, channel);
        on.sampleOffset = off.sampleOffset = 100;
        blocks[(size_t) b].events.push_back (on);
        blocks[(size_t) (b + 5)].events.push_back (off);
    }
    for (int32 b = 2; b + 3 < playedBlocks; b += 4)
    {
        blocks[(size_t) b].points.push_back (bypassPoint (instance, true));
        blocks[(size_t) (b + 3)].points.push_back (bypassPoint (instance, false));
    }
    return blocks;
}

// The same host's blocks with the bypassed ones cut out, and an all-notes-off where each cut was.
std::vector<HostBlock> cutOut (Instance& instance, const std::vector<HostBlock>& blocks,
                               const std::vector<bool>& bypassed)
{
    const auto allNotesOff = instance.midiController (0, kCtrlAllNotesOff), bypass = instance.bypass();
    std::vector<HostBlock> kept;
    for (size_t b = 0; b < blocks.size(); ++b)
    {
        if (bypassed[b])
            continue;
        auto block = blocks[b];
        std::erase_if (block.points, [bypass] (const Score::Point& point) { return point.id == bypass; });
        if (b > 0 && bypassed[b - 1])
            block.points.insert (block.points.begin(), { allNotesOff, 0, 1.0 });
        kept.push_back (block);
    }
    return kept;
}

tresult toggledWhileNotesPlay (Session& session, Report& report)
{
    auto& instance = session.newInstance();
    auto& reference = session.newInstance();
    instance.prepare (blockSize);
    reference.prepare (blockSize);
    const auto blocks = toggledBypass (instance);
    const auto bypassed = bypassedBlocks (instance, blocks);

    const auto expected = play (reference, cutOut (reference, blocks, bypassed), report);
    const auto expectedFrames = (int32) expected.channels[0].size();
    if (expected.peak (0, expectedFrames - quietFrames) <= quiet ||
        expected.peak (expectedFrames - quietFrames, expectedFrames) > quiet)
        throw SetupError ("the blocks without the bypassed ones do not sound and then end");

    const auto played = play (instance, blocks, report);
    expectPassedThrough (report, blocks, bypassed, played, Instance::Input::active);

    Played unbypassed;
    int32 start = 0;
    for (size_t b = 0; b < blocks.size(); start += blocks[b++].length)
        if (! bypassed[b])
            for (int ch = 0; ch < 2; ++ch)
                unbypassed.channels[ch].insert (unbypassed.channels[ch].end(), played.channels[ch].begin() + start,
                                                played.channels[ch].begin() + start + blocks[b].length);
    expectSameSamples (report, unbypassed, expected, blockSize);
    return kResultOk;
}

std::vector<HostCall> bypassCalls()
{
    std::vector<HostCall> calls;
    for (const auto& c : cases)
    {
        const auto name = std::string (c.name);
        calls.push_back ({ name + "_ends_within_the_release", kResultOk,
                           [&c] (Session& s, Report& r) { return endsWithinTheRelease (s, r, c); } });
        calls.push_back ({ name + "_makes_no_call", kResultOk,
                           [&c] (Session& s, Report& r) { return countCalls (s, r, c); }, false, true });
    }
    calls.push_back ({ "toggled_while_notes_play_sounds_as_the_blocks_without_it", kResultOk, toggledWhileNotesPlay });
    calls.push_back ({ "toggled_while_notes_play_makes_no_call", kResultOk,
                       [] (Session& s, Report& r)
                       {
                           auto& instance = s.instance();
                           instance.prepare (blockSize);
                           expectNoAudioThreadCalls (instance, toggledBypass (instance), r);
                           return kResultOk;
                       },
                       false, true });
    return calls;
}
} // namespace

ORVEK_HOST_CALLS (Bypass, bypassCalls);
} // namespace vemla::orvek::hostcalls
