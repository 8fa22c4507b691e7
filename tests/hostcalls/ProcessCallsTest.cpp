// process(): before and after the plug-in is active, with counts, sample sizes and bus arrays
// beside the range, blocks longer than the setup promised, and content a careless host sends
// (sysex without bytes, null channels, odd transport, MIDI and parameter changes out of range).

#include "Block.h"
#include "Guarded.h"
#include "HostCall.h"
#include "Plugin.h"
#include "Score.h"

#include <climits>
#include <functional>
#include <limits>
#include <string>
#include <utility>

namespace vemla::orvek::hostcalls
{
namespace
{
// The float pair feeds note velocities, the double pair below feeds transport fields and parameter
// values, so each reaches the plug-in without a conversion.
constexpr float nanf = std::numeric_limits<float>::quiet_NaN(), inff = std::numeric_limits<float>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();

// A held note is louder than this in the last 512 samples of a long block (about -60 dBFS).
constexpr double audibleRms = 1.0e-3;

using Change = std::function<void (Instance&, Block&)>;

// One block with a note at its start on a prepared instance, changed as the row says.
tresult playPrepared (Session& session, Report& report, int32 frames, const Change& change)
{
    // The order matters: the instance is made active first, the block gets its default note, and
    // the row's change comes last, just before the call. The change can therefore overwrite
    // anything set up here.
    auto& instance = session.instance();
    instance.prepare();
    Block block (frames);
    block.events.note (true, 60, 0);
    change (instance, block);
    const auto answer = instance.processor->process (block.data());
    // Guards are checked whatever the answer, since a refused call must not write outside its
    // buffers either. Finiteness is asked only of a block the plug-in says it has played.
    block.checkGuards (report);
    if (answer == kResultOk)
        block.checkFinite (report);
    return answer;
}

// A block on an instance that is not active: the plug-in may silence the outputs, nothing else.
tresult playInactive (Session& session, Report& report, const std::function<void (Instance&)>& bringTo)
{
    // Nothing is prepared here: `bringTo` takes the instance to the state under test, and an empty
    // one leaves it as the session hands it over. The block is fully valid, so a refusal can only
    // come from that state.
    auto& instance = session.instance();
    bringTo (instance);
    Block block (setupBlockSize);
    block.events.note (true, 60, 0);
    const auto answer = instance.processor->process (block.data());
    block.checkGuards (report);
    return answer;
}

// A held note played in one block of `frames` after a 512-sample setup, or in blocks of 512:
// it sounds to the very end and the output stays finite.
tresult playLongNote (Session& session, Report& report, int32 frames, bool inPieces)
{
    // The setup stays at 512 samples in both modes and only the block's own length differs.
    // `block.frames` is also the loop's step: 4096 frames in pieces make eight calls, 1048576 make
    // 2048, and a single long block makes one. The first answer other than kResultOk ends the loop
    // and is returned.
    auto& instance = session.instance();
    instance.prepare (setupBlockSize);
    Block block (inPieces ? setupBlockSize : frames);
    block.events.note (true, 60, 0);
    tresult answer = kResultOk;
    for (int32 done = 0; done < frames && answer == kResultOk; done += block.frames)
    {
        answer = instance.processor->process (block.data());
        // The note-on goes out with the first block only. No note-off follows, so the note must
        // still be held when the last block is played.
        block.events.clear();
        block.checkGuards (report);
        block.checkFinite (report);
    }
    // The block holds only what the last call wrote. In pieces the range is the whole block, 0 to
    // 512; in one block of 4096 it is 3584 to 4096, which fails if the plug-in stops rendering
    // after the promised 512 samples.
    if (answer == kResultOk)
        report.expect (block.rms (0, block.frames - 512, block.frames) > audibleRms,
                       "the held note is silent in the last 512 samples");
    return answer;
}

// A 4096-sample block after a 512-sample setup, with a note starting and ending inside it, gives
// to the sample what a host playing the same notes in eight blocks of 512 hears: each piece sees
// its own stretch of the buffers and its own events.
tresult playLongBlockAsPieces (Session& session, Report& report)
{
    // Neither offset lies on a multiple of 512, so both must be moved into their piece: 1000
    // becomes sample 488 of the second block and 3000 becomes sample 440 of the sixth.
    constexpr int32 noteOn = 1000, noteOff = 3000;
    Score score;
    score.frames = 4096;
    score.note (true, 60, noteOn);
    score.note (false, 60, noteOff);
    // Two instances, so that no voice or tail of one playback reaches the other. The first
    // reference is still used after the second newInstance(), so the session must keep earlier
    // instances in place.
    auto& whole = session.newInstance();
    auto& pieces = session.newInstance();
    whole.prepare (setupBlockSize);
    pieces.prepare (setupBlockSize);
    const auto played = play (whole, score, score.frames, report);
    // The samples must match exactly. Both instances get the same setup, which leaves the block
    // length as the only difference between the two playbacks.
    expectSameSamples (report, played, play (pieces, score, setupBlockSize, report), setupBlockSize);
    // Two silent outputs would compare as equal, so the note must also be heard.
    report.expect (played.peak (noteOn, noteOff) > audibleRms, "the note between 1000 and 3000 is silent");
    // A fixed answer, because play() reports refused blocks itself and there is no single answer
    // to pass on.
    return kResultOk;
}

// Makes a change that sends `e` in place of the block's default note.
Change event (Event e)
{
    // `mutable` because addEvent() takes a non-const reference, and a captured copy would
    // otherwise be const.
    return [e] (Instance&, Block& block) mutable
    {
        block.events.clear();
        block.events.addEvent (e);
    };
}

// Builds the event by hand and checks nothing, so that channels, pitches, velocities, offsets and
// buses out of range reach the plug-in as given. The last field, -1, is the note id of a host that
// assigns none.
Change note (int16 channel, int16 pitch, float velocity, int32 offset, int32 bus = 0)
{
    Event e{};
    e.type = Event::kNoteOnEvent;
    e.busIndex = bus;
    e.sampleOffset = offset;
    e.noteOn = { channel, pitch, 0.0f, velocity, 0, -1 };
    return event (e);
}

// Sysex bytes the plug-in is told of; `bytes` may be null and hold less than `size`.
Change sysex (const uint8* bytes, uint32 size)
{
    // The event stores the pointer, not the bytes, so the bytes must live until the process call
    // is over.
    Event e{};
    e.type = Event::kDataEvent;
    e.data = { size, DataEvent::kMidiSysEx, bytes };
    return event (e);
}

// At namespace scope because the rows keep its address and run after preparedRows() has returned.
// One row claims 1048576 bytes for these four, so a plug-in that copies the claimed size reads
// past the array.
const uint8 shortSysex[] = { 0xf0, 0x7e, 0x7f, 0xf7 };

// Leaves the events alone, so the default note sounds while the parameter changes. The control's
// id is asked of the instance inside the closure, because no instance exists yet when the table is
// built.
Change parameter (int32 offset, double value, bool unknownId = false)
{
    return [=] (Instance& instance, Block& block)
    { block.changes.add (unknownId ? 0x7eadbeefu : instance.rackControl (1), offset, value); };
}

// Edits the block's own transport in place, so the fields a row does not touch keep their values.
// `edit` is copied into the closure, as the rows pass temporaries.
Change context (const std::function<void (ProcessContext&)>& edit)
{
    return [edit] (Instance&, Block& block) { edit (block.context()); };
}

// 64-bit buffers in a block set up for 32 bits.
tresult play64Bit (Session& session, Report& report)
{
    // The instance is prepared as usual, then the block's buses are pointed at real double
    // buffers. Buffers and announced sample size agree with each other, and only the setup
    // disagrees, which the row expects to be answered with kInvalidArgument.
    auto& instance = session.instance();
    instance.prepare();
    Block block (setupBlockSize);
    // Elements 0 and 1 are the input channels, 2 and 3 the outputs.
    Guarded<double> channels[] = { Guarded<double> (setupBlockSize), Guarded<double> (setupBlockSize),
                                   Guarded<double> (setupBlockSize), Guarded<double> (setupBlockSize) };
    // The pointer arrays are guarded as well as the samples, to catch a write beside the channel
    // list itself.
    Guarded<double*> ins (2), outs (2);
    for (size_t ch = 0; ch < 2; ++ch)
    {
        channels[ch].fill (0.0);
        channels[ch + 2].fill (0.0);
        ins.set (channels[ch].get(), ch);
        outs.set (channels[ch + 2].get(), ch);
    }
    // channelBuffers64 shares a union with channelBuffers32, so this replaces the block's 32-bit
    // pointers. From here on the block must not be read through its 32-bit bus pointers.
    block.inputBus().channelBuffers64 = ins.get();
    block.outputBus().channelBuffers64 = outs.get();
    block.data().symbolicSampleSize = kSample64;
    const auto answer = instance.processor->process (block.data());
    // The 64-bit channels are not the block's own, so they need this check besides checkGuards(),
    // which follows for the block.
    for (auto& channel : channels)
        report.expect (channel.guardsIntact(), "wrote outside a 64-bit channel");
    report.expect (ins.guardsIntact() && outs.guardsIntact(), "wrote outside a 64-bit channel pointer array");
    block.checkGuards (report);
    return answer;
}

// One case for playPrepared(): the change to make to a valid block and the answer it must get. The
// name is not owned, so rows use string literals.
struct Row
{
    const char* name;
    tresult expected;
    Change change;
};

// The block length for the prepared rows. As an event offset it is the first one past the end,
// since a block of 512 samples has offsets 0 to 511. Functions with a local `block` hide it.
const int32 block = setupBlockSize;

// The expected answers follow one rule. Negative counts, or a missing bus array with a count of 1,
// make the call itself malformed and must be refused with kInvalidArgument. Odd content in a
// well-formed call (null channels, transport, events, parameter changes) must be accepted with
// kResultOk, and playPrepared() then also asks for finite output. A new row belongs to one of
// these two kinds.
std::vector<Row> preparedRows()
{
    return {
        { "valid_block", kResultOk, [] (Instance&, Block&) {} },
        { "zero_samples", kResultOk, [] (Instance&, Block& b) { b.data().numSamples = 0; } },
        { "samples_minus_1", kInvalidArgument, [] (Instance&, Block& b) { b.data().numSamples = -1; } },
        { "samples_int_min", kInvalidArgument, [] (Instance&, Block& b) { b.data().numSamples = INT_MIN; } },
        { "inputs_minus_1", kInvalidArgument, [] (Instance&, Block& b) { b.data().numInputs = -1; } },
        { "outputs_minus_1", kInvalidArgument, [] (Instance&, Block& b) { b.data().numOutputs = -1; } },
        { "inputs_null_count_1", kInvalidArgument, [] (Instance&, Block& b) { b.data().inputs = nullptr; } },
        { "outputs_null_count_1", kInvalidArgument, [] (Instance&, Block& b) { b.data().outputs = nullptr; } },
        { "sysex_valid", kResultOk, sysex (shortSysex, sizeof shortSysex) },
        { "sysex_null_bytes", kResultOk, sysex (nullptr, 16) },
        { "sysex_size_beyond_bytes", kResultOk, sysex (shortSysex, 1u << 20) },
        { "output_channel_array_null", kResultOk,
          [] (Instance&, Block& b) { b.outputBus().channelBuffers32 = nullptr; } },
        { "input_channel_array_null", kResultOk,
          [] (Instance&, Block& b) { b.inputBus().channelBuffers32 = nullptr; } },
        { "output_channel_1_null", kResultOk,
          [] (Instance&, Block& b) { b.outputBus().channelBuffers32[1] = nullptr; } },
        { "no_process_context", kResultOk, [] (Instance&, Block& b) { b.data().processContext = nullptr; } },
        { "context_rate_0", kResultOk, context ([] (ProcessContext& c) { c.sampleRate = 0.0; }) },
        { "context_tempo_nan", kResultOk, context ([] (ProcessContext& c) { c.tempo = nan; }) },
        { "context_tempo_minus_120", kResultOk, context ([] (ProcessContext& c) { c.tempo = -120.0; }) },
        { "context_tempo_inf", kResultOk, context ([] (ProcessContext& c) { c.tempo = inf; }) },
        { "context_time_signature_0_0", kResultOk,
          context (
              [] (ProcessContext& c)
              {
                  // Both are zero, so a bar length worked out from them without a check divides by
                  // zero.
                  c.timeSigNumerator = 0;
                  c.timeSigDenominator = 0;
              }) },
        { "context_music_position_nan", kResultOk, context ([] (ProcessContext& c) { c.projectTimeMusic = nan; }) },
        { "context_project_time_negative", kResultOk,
          context ([] (ProcessContext& c) { c.projectTimeSamples = -1000000; }) },
        { "note_channel_minus_1", kResultOk, note (-1, 60, 0.8f, 0) },
        { "note_channel_16", kResultOk, note (16, 60, 0.8f, 0) },
        { "note_channel_32767", kResultOk, note (32767, 60, 0.8f, 0) },
        { "note_pitch_minus_1", kResultOk, note (0, -1, 0.8f, 0) },
        { "note_pitch_128", kResultOk, note (0, 128, 0.8f, 0) },
        { "note_pitch_32767", kResultOk, note (0, 32767, 0.8f, 0) },
        { "note_velocity_nan", kResultOk, note (0, 60, nanf, 0) },
        { "note_velocity_minus_1", kResultOk, note (0, 60, -1.0f, 0) },
        { "note_velocity_2", kResultOk, note (0, 60, 2.0f, 0) },
        { "note_velocity_inf", kResultOk, note (0, 60, inff, 0) },
        { "note_offset_minus_1", kResultOk, note (0, 60, 0.8f, -1) },
        { "note_offset_block_size", kResultOk, note (0, 60, 0.8f, block) },
        { "note_offset_int_max", kResultOk, note (0, 60, 0.8f, INT_MAX) },
        { "note_bus_5", kResultOk, note (0, 60, 0.8f, 0, 5) },
        { "parameter_unknown_id", kResultOk, parameter (0, 0.5, true) },
        { "parameter_nan", kResultOk, parameter (0, nan) },
        { "parameter_minus_1", kResultOk, parameter (0, -1.0) },
        { "parameter_2", kResultOk, parameter (0, 2.0) },
        { "parameter_inf", kResultOk, parameter (0, inf) },
        { "parameter_offset_minus_1", kResultOk, parameter (-1, 0.5) },
        { "parameter_offset_int_max", kResultOk, parameter (INT_MAX, 0.5) },
    };
}

// Joins two kinds of calls: those with their own course, written out here (states without
// activation, 64-bit buffers, long notes), and the rows of preparedRows(), which all run through
// playPrepared(). A case that only alters one valid block belongs in the rows.
std::vector<HostCall> processCalls()
{
    std::vector<HostCall> calls = {
        { "before_setup_and_activation", kResultFalse,
          [] (Session& s, Report& r) { return playInactive (s, r, [] (Instance&) {}); } },
        { "after_setup_before_activation", kResultFalse,
          [] (Session& s, Report& r)
          {
              return playInactive (s, r,
                                   [] (Instance& i)
                                   {
                                       // Buses arranged and setup done, but the instance is never
                                       // activated, which must not be enough to play.
                                       i.arrange();
                                       i.setUp();
                                   });
          } },
        { "after_setActive_false", kResultFalse,
          [] (Session& s, Report& r)
          {
              return playInactive (s, r,
                                   [] (Instance& i)
                                   {
                                       // Active first and then stopped, so the plug-in must notice
                                       // the deactivation and not just a missing setup.
                                       i.prepare();
                                       i.stop();
                                   });
          } },
        { "after_terminate", kResultFalse,
          [] (Session& s, Report& r)
          {
              return playInactive (s, r,
                                   [] (Instance& i)
                                   {
                                       // playInactive() still calls the processor after this, so
                                       // the instance must keep its processor pointer through
                                       // termination.
                                       i.prepare();
                                       i.terminateComponent();
                                   });
          } },
        { "sample_size_64_in_32_bit_setup", kInvalidArgument, play64Bit },
        { "held_note_4096_in_blocks_of_512", kResultOk,
          [] (Session& s, Report& r) { return playLongNote (s, r, 4096, true); } },
        { "held_note_1048576_in_blocks_of_512", kResultOk,
          [] (Session& s, Report& r) { return playLongNote (s, r, 1048576, true); } },
        { "one_block_4096_equals_blocks_of_512", kResultOk, playLongBlockAsPieces },
        { "held_note_one_block_4096_after_512_setup", kResultOk,
          [] (Session& s, Report& r) { return playLongNote (s, r, 4096, false); } },
        { "held_note_one_block_1048576_after_512_setup", kResultOk,
          [] (Session& s, Report& r) { return playLongNote (s, r, 1048576, false); } },
    };
    // The rows are a temporary that is gone after the loop, so each closure takes its own copy of
    // the change.
    for (auto& row : preparedRows())
        calls.push_back ({ row.name, row.expected, [change = row.change] (Session& s, Report& r) {
                              return playPrepared (s, r, block, change);
                          } });
    return calls;
}
} // namespace

ORVEK_HOST_CALLS (Process, processCalls);
} // namespace vemla::orvek::hostcalls
