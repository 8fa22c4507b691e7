/*
 * Cuts a score into the blocks a host would send, plays them through a plug-in and compares the
 * results. blocksOf() gives each event and point to the block it falls in; play() sends those
 * blocks in turn through one reused Block, collects the output and stops at the first block that
 * adds a fault. The input signal depends only on the position in the whole stretch, so playbacks
 * with different block sizes can be compared sample by sample.
 */
#include "Score.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <map>
#include <memory>
#include <sstream>
#include <string>

namespace vemla::orvek::hostcalls
{
Event noteEvent (bool on, int16 pitch, int16 channel)
{
    Event e{};
    if (on)
    {
        e.type = Event::kNoteOnEvent;
        e.noteOn = { channel, pitch, 0.0f, 0.8f, 0, -1 };
    }
    else
    {
        e.type = Event::kNoteOffEvent;
        e.noteOff = { channel, pitch, 0.0f, -1, 0.0f };
    }
    return e;
}

// Sixteen points share a controller, one per channel. From 64 on, the number moves up by one to
// skip the pedal: k = 1030 gives 1030 / 16 = 64, so controller 65 on channel 6. The last usable
// controller is 119, which allows 1904 points; one more throws. Values cycle through seven steps
// from 0.1 to 0.9.
std::vector<Score::Point> controllerPoints (Instance& instance, int count)
{
    std::vector<Score::Point> points;
    for (int k = 0; k < count; ++k)
    {
        auto controller = k / 16;
        controller += controller >= 64 ? 1 : 0;
        if (controller >= 120)
            throw SetupError ("more controller points than the rows' controllers");
        points.push_back (
            { instance.midiController ((int16) (k % 16), (CtrlNumber) controller), 0, 0.1 + 0.8 * (k % 7) / 6.0 });
    }
    return points;
}

// Appends without sorting: call sortEvents() after adding notes out of order.
void Score::note (bool on, int16 pitch, int32 offset, int16 channel)
{
    auto e = noteEvent (on, pitch, channel);
    e.sampleOffset = offset;
    events.push_back (e);
}

void Score::sortEvents()
{
    std::stable_sort (events.begin(), events.end(),
                      [] (const Event& a, const Event& b) { return a.sampleOffset < b.sampleOffset; });
}

// The range must lie within the played samples, as nothing checks it. An empty range gives 0, and
// a NaN sample is passed over because it never compares as larger.
float Played::peak (int32 from, int32 to) const
{
    float peak = 0.0f;
    for (const auto& channel : channels)
        for (int32 i = from; i < to; ++i)
            peak = std::max (peak, std::abs (channel[(size_t) i]));
    return peak;
}

namespace
{
// Room for a stream of points on a few parameters, which the block's own changes lack.
using DenseChanges = BasicParameterChanges<8, 1024>;

// Counted anew for each block, because the host's changes are cleared between blocks and only the
// fullest one decides the room needed.
size_t mostPointsOnOneParameter (const std::vector<HostBlock>& blocks)
{
    size_t most = 0;
    for (const auto& block : blocks)
    {
        std::map<ParamID, size_t> perParameter;
        for (const auto& point : block.points)
            most = std::max (most, ++perParameter[point.id]);
    }
    return most;
}

template <typename Changes> void addPoints (Changes& changes, const std::vector<Score::Point>& points)
{
    // The same object serves block after block, so the last block's points must go first. A point
    // that does not fit throws, since dropping it would quietly change what is played.
    changes.clear();
    for (const auto& point : points)
    {
        int32 index = 0, added = 0;
        auto* queue = changes.addParameterData (point.id, index);
        if (queue == nullptr || queue->addPoint (point.offset, point.value, added) != kResultTrue)
            throw SetupError ("more parameter points than the host's changes hold");
    }
}
} // namespace

// With a block size of 512, an event at 1000 lands in the block starting at 512, at offset 488.
// Events and points are copied, so the score can be cut again. Offsets below 0 or from `frames` on
// fall in no block and are left out. `blockSize` must be positive, or the loop does not end.
std::vector<HostBlock> blocksOf (const Score& score, int32 blockSize)
{
    std::vector<HostBlock> blocks;
    for (int32 start = 0; start < score.frames; start += blockSize)
    {
        auto& block = blocks.emplace_back();
        block.length = std::min (blockSize, score.frames - start);
        for (auto e : score.events)
            if (e.sampleOffset >= start && e.sampleOffset < start + block.length)
            {
                e.sampleOffset -= start;
                block.events.push_back (e);
            }
        for (auto point : score.points)
            if (point.offset >= start && point.offset < start + block.length)
            {
                point.offset -= start;
                block.points.push_back (point);
            }
    }
    return blocks;
}

Played play (Instance& instance, const Score& score, int32 blockSize, Report& report, audiothread::Counts* counts)
{
    return play (instance, blocksOf (score, blockSize), report, counts, score.transport);
}

Played play (Instance& instance, const std::vector<HostBlock>& blocks, Report& report, audiothread::Counts* counts,
             const std::function<void (ProcessContext&, int32 start)>& transport)
{
    // Starts at 1 so that the Block has a sample of room even when all the blocks are empty.
    int32 frames = 0, longest = 1;
    for (const auto& block : blocks)
    {
        frames += block.length;
        longest = std::max (longest, block.length);
    }
    Played played;
    // Full length from the start, so after an early return the samples not played read as silence.
    for (auto& channel : played.channels)
        channel.assign ((size_t) frames, 0.0f);

    Block block (longest);
    block.inputBus().numChannels = instance.inputChannels();
    auto dense = std::make_unique<DenseChanges>();
    // Decided once for the whole playback, because the block's data is pointed at one of the two
    // containers here and addPoints() must fill that same one.
    const bool useDense = mostPointsOnOneParameter (blocks) > 4;
    if (useDense)
        block.data().inputParameterChanges = dense.get();

    int32 start = 0;
    for (const auto& hostBlock : blocks)
    {
        const auto length = hostBlock.length;
        block.data().numSamples = length;
        // The same input signal over the whole stretch, whatever the blocks.
        for (int ch = 0; ch < 2; ++ch)
            for (int32 i = 0; i < length; ++i)
                block.inputBus().channelBuffers32[ch][i] = 0.1f * std::sin (0.05f * (float) (start + i));

        block.events.clear();
        for (auto e : hostBlock.events)
            if (block.events.addEvent (e) != kResultTrue)
                throw SetupError ("more events than the host's list holds");
        if (useDense)
            addPoints (*dense, hostBlock.points);
        else
            addPoints (block.changes, hostBlock.points);
        if (transport)
            transport (block.context(), start);

        // A flush block goes out with no buses. The counts are put back after the call, as the
        // same Block serves the guard check and the blocks that follow.
        const auto numInputs = block.data().numInputs, numOutputs = block.data().numOutputs;
        if (! hostBlock.buses)
            block.data().numInputs = block.data().numOutputs = 0;
        // Counting covers the process call alone, so allocations made here to fill the block are
        // not charged to the plug-in.
        if (counts != nullptr)
            audiothread::start();
        const auto answer = instance.processor->process (block.data());
        if (counts != nullptr)
            *counts += audiothread::stop();
        block.data().numInputs = numInputs;
        block.data().numOutputs = numOutputs;

        // Compared with the count after the checks, so that only a fault from this block ends the
        // playback, not one reported earlier.
        const auto faultsBefore = report.faults.size();
        block.checkGuards (report);
        report.expect (answer == kResultOk,
                       "the block at sample " + std::to_string (start) + " was answered " + answerName (answer));
        if (answer == kResultOk)
            block.checkFinite (report);
        if (report.faults.size() != faultsBefore)
            return played;
        for (int ch = 0; ch < 2; ++ch)
            std::copy (block.output (ch), block.output (ch) + length, played.channels[ch].begin() + start);
        start += length;
    }
    return played;
}

void expectNoAudioThreadCalls (Instance& instance, const std::vector<HostBlock>& blocks, Report& report)
{
    audiothread::Counts counts;
    play (instance, blocks, report, &counts);
    report.expect (counts.total() == 0, "process made " + std::to_string (counts.total()) +
                                            " allocation, lock or wait calls: " + counts.describe());
}

// Exact comparison with no tolerance; a NaN differs even from itself and is reported. `reference`
// must be at least as long as `played`. Channel 0 is searched to its end before channel 1.
void expectSameSamples (Report& report, const Played& played, const Played& reference, int32 referenceBlock)
{
    for (int ch = 0; ch < 2; ++ch)
        for (size_t i = 0; i < played.channels[ch].size(); ++i)
            if (played.channels[ch][i] != reference.channels[ch][i])
            {
                std::ostringstream fault;
                // Nine significant digits tell any two different floats apart, so the message
                // never shows the same number twice.
                fault << std::setprecision (9) << "sample " << i << " of channel " << ch << " is "
                      << played.channels[ch][i] << ", the host's blocks of " << referenceBlock << " give "
                      << reference.channels[ch][i];
                report.expect (false, fault.str());
                return;
            }
}
} // namespace vemla::orvek::hostcalls
