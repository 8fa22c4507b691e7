// The host's bypass, turned on and off while notes play. While bypassed the rack rests (the main
// input passes through, a mono one to both sides, or silence without one); afterwards no note
// sounds unless the host started it after the bypass: a note released, or still held down, while
// bypassed ends within the release, and a note-on held from before the bypass (by a block of no
// samples, a parameter flush or a crowded last sample) never sounds. Toggled every few blocks, the
// rack sounds as if the bypassed blocks had been cut out and every key lifted where they were. The
// controllers the host moves while bypassed, in blocks or parameter flushes, leave the rack as an
// instance never bypassed. A note still down when the host stops processing ends, though its
// note-off never comes. The process calls make no allocation, lock or wait call.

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
                const auto in =
                    input != Instance::Input::inactive ? 0.1f * std::sin (0.05f * (float) (start + i)) : 0.0f;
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
    { "note_held_down_through_the_bypass_with_a_mono_input", Before::heldDown, Instance::Input::mono },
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

// The output of the blocks played without the bypass, one after another.
Played withoutBypassed (const std::vector<HostBlock>& blocks, const std::vector<bool>& bypassed, const Played& played)
{
    Played kept;
    int32 start = 0;
    for (size_t b = 0; b < blocks.size(); start += blocks[b++].length)
        if (! bypassed[b])
            for (int ch = 0; ch < 2; ++ch)
                kept.channels[ch].insert (kept.channels[ch].end(), played.channels[ch].begin() + start,
                                          played.channels[ch].begin() + start + blocks[b].length);
    return kept;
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
    expectSameSamples (report, withoutBypassed (blocks, bypassed, played), expected, blockSize);
    return kResultOk;
}

// A MIDI controller parameter moved by the host (kPitchBend and kAfterTouch among the controllers):
// the wrapper sends its message.
struct Move
{
    int16 channel;
    CtrlNumber controller;
    ParamValue value;
};

std::vector<Score::Point> pointsOf (Instance& instance, const std::vector<Move>& moves, int32 offset)
{
    std::vector<Score::Point> points;
    for (const auto& move : moves)
        points.push_back ({ instance.midiController (move.channel, move.controller), offset, move.value });
    return points;
}

struct ControllerCase
{
    const char* name;
    std::vector<Move> before, during;
};

const ControllerCase controllerCases[] = {
    { "pitch_bend", { { 0, kPitchBend, 0.5 } }, { { 0, kPitchBend, 1.0 } } },
    { "modulation_wheel", { { 0, kCtrlModWheel, 0.0 } }, { { 0, kCtrlModWheel, 0.75 } } },
    { "channel_pressure", { { 0, kAfterTouch, 0.0 } }, { { 0, kAfterTouch, 0.8 } } },
    { "expression", { { 0, kCtrlExpression, 1.0 } }, { { 0, kCtrlExpression, 0.2 } } },
    { "sustain_pressed_while_bypassed_and_held", { { 0, kCtrlSustainOnOff, 0.0 } }, { { 0, kCtrlSustainOnOff, 1.0 } } },
    { "sustain_pressed_before_and_held_through", { { 0, kCtrlSustainOnOff, 1.0 } }, {} },
    { "sustain_released_while_bypassed", { { 0, kCtrlSustainOnOff, 1.0 } }, { { 0, kCtrlSustainOnOff, 0.0 } } },
    // On channel 2: the reference sends its own all-notes-off on channel 0.
    { "sustain_let_up_by_the_hosts_all_notes_off_while_bypassed",
      { { 0, kCtrlSustainOnOff, 1.0 } },
      { { 2, kCtrlAllNotesOff, 1.0 } } },
    { "pitch_bend_set_before_and_left_alone", { { 0, kPitchBend, 0.9 } }, {} },
    { "modulation_wheel_moved_on_other_channels",
      { { 0, kCtrlModWheel, 0.3 } },
      { { 5, kCtrlModWheel, 0.9 }, { 9, kCtrlModWheel, 0.6 } } },
};

// How the bypass turns on and off, and the controllers move while it is on: in blocks with samples,
// or in parameter flushes between them.
enum class Toggled
{
    inBlocks,
    inFlushes
};

constexpr int32 controllerTailBlocks = 4;

// On the rack showing the expression bridge: `before` at sample 100 of block 1, the bypass on
// from block 4, `during` at sample 200 of block 5, the bypass off from block 8, then a tail. In
// flushes, the bypass turns on and off, and `during` comes, in parameter flushes just before those
// blocks.
std::vector<HostBlock> controllersAroundTheBypass (Instance& instance, const ControllerCase& c, Toggled toggled)
{
    constexpr size_t duringBlock = 5;
    std::vector<HostBlock> blocks (bypassEnds + controllerTailBlocks, HostBlock{ blockSize, {}, {} });
    blocks[1].points = pointsOf (instance, c.before, 100);
    if (toggled == Toggled::inBlocks)
    {
        blocks[bypassBegins].points = { bypassPoint (instance, true) };
        blocks[duringBlock].points = pointsOf (instance, c.during, 200);
        blocks[bypassEnds].points = { bypassPoint (instance, false) };
        return blocks;
    }
    // From the back, so that the places before stay where they are.
    const auto flush = [&blocks] (size_t before, std::vector<Score::Point> points)
    {
        blocks.insert (blocks.begin() + (std::ptrdiff_t) before, HostBlock{ 0, {}, std::move (points), false });
    };
    flush (bypassEnds, { bypassPoint (instance, false) });
    flush (duringBlock, pointsOf (instance, c.during, 0));
    flush (bypassBegins, { bypassPoint (instance, true) });
    return blocks;
}

// An instance never bypassed: the same blocks without the bypassed ones and, where they were, the
// all-notes-off that ends the notes, then everything the controllers sent till then once more. An
// instance that heard them all holds them so, its pedal not let up by that all-notes-off.
std::vector<HostBlock> neverBypassed (Instance& reference, const ControllerCase& c)
{
    std::vector<HostBlock> blocks (bypassBegins + controllerTailBlocks, HostBlock{ blockSize, {}, {} });
    blocks[1].points = pointsOf (reference, c.before, 100);
    auto& resumed = blocks[bypassBegins].points;
    resumed = { { reference.midiController (0, kCtrlAllNotesOff), 0, 1.0 } };
    for (const auto* moves : { &c.before, &c.during })
        for (const auto& point : pointsOf (reference, *moves, 0))
            resumed.push_back (point);
    return blocks;
}

void loadExpressionRack (Instance& instance)
{
    instance.load (writtenRack ("rack-showing-the-expression-bridge"));
    instance.prepare (blockSize);
}

tresult controllersAsNeverBypassed (Session& session, Report& report, const ControllerCase& c, Toggled toggled)
{
    auto& instance = session.newInstance();
    auto& reference = session.newInstance();
    loadExpressionRack (instance);
    loadExpressionRack (reference);

    const auto expected = play (reference, neverBypassed (reference, c), report);
    const auto blocks = controllersAroundTheBypass (instance, c, toggled);
    const auto bypassed = bypassedBlocks (instance, blocks);
    const auto played = play (instance, blocks, report);
    expectPassedThrough (report, blocks, bypassed, played, Instance::Input::active);
    expectSameSamples (report, withoutBypassed (blocks, bypassed, played), expected, blockSize);
    return kResultOk;
}

// Note 60 sounds; the host stops processing, and the note-off it sends meanwhile never arrives.
std::vector<HostBlock> noteDownBeforeTheStop()
{
    std::vector<HostBlock> blocks (4, HostBlock{ blockSize, {}, {} });
    blocks[0].events = { noteEvent (true, 60) };
    return blocks;
}

std::vector<HostBlock> afterTheStop()
{
    return std::vector<HostBlock> (tailBlocks, HostBlock{ blockSize, {}, {} });
}

void stopAndStartProcessing (Instance& instance)
{
    instance.processor->setProcessing (false);
    instance.processor->setProcessing (true);
}

tresult noteEndsAfterTheStop (Session& session, Report& report)
{
    auto& instance = session.instance();
    instance.prepare (blockSize);
    if (play (instance, noteDownBeforeTheStop(), report).peak (0, 4 * blockSize) <= quiet)
        throw SetupError ("note 60 does not sound before the stop");
    stopAndStartProcessing (instance);
    const auto played = play (instance, afterTheStop(), report);
    const auto frames = (int32) played.channels[0].size();
    const auto peak = played.peak (frames - quietFrames, frames);
    report.expect (peak <= quiet, "note 60 still sounds " + std::to_string (frames - quietFrames) +
                                      " samples after processing started again: peak " + std::to_string (peak));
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
    for (const auto& c : controllerCases)
        for (const auto toggled : { Toggled::inBlocks, Toggled::inFlushes })
        {
            const auto name = std::string (c.name) + (toggled == Toggled::inFlushes ? "_in_parameter_flushes" : "");
            calls.push_back ({ name + "_leaves_the_rack_as_never_bypassed", kResultOk,
                               [&c, toggled] (Session& s, Report& r)
                               { return controllersAsNeverBypassed (s, r, c, toggled); } });
            calls.push_back ({ name + "_makes_no_call", kResultOk,
                               [&c, toggled] (Session& s, Report& r)
                               {
                                   auto& instance = s.instance();
                                   loadExpressionRack (instance);
                                   expectNoAudioThreadCalls (instance,
                                                             controllersAroundTheBypass (instance, c, toggled), r);
                                   return kResultOk;
                               },
                               false, true });
        }
    calls.push_back (
        { "note_off_lost_while_processing_stops_ends_within_the_release", kResultOk, noteEndsAfterTheStop });
    calls.push_back ({ "note_off_lost_while_processing_stops_makes_no_call", kResultOk,
                       [] (Session& s, Report& r)
                       {
                           auto& instance = s.instance();
                           instance.prepare (blockSize);
                           expectNoAudioThreadCalls (instance, noteDownBeforeTheStop(), r);
                           stopAndStartProcessing (instance);
                           expectNoAudioThreadCalls (instance, afterTheStop(), r);
                           return kResultOk;
                       },
                       false, true });
    return calls;
}
} // namespace

ORVEK_HOST_CALLS (Bypass, bypassCalls);
} // namespace vemla::orvek::hostcalls
