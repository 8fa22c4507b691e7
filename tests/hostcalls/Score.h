// What a host sends over a stretch of samples (events and parameter points, each at its sample
// from the start, and the transport), played on an instance in blocks of a given size: each block
// carries what falls in it, offsets moved into it. One block of the whole stretch, or a plug-in
// that splits a block, must sound to the sample as the host's own smaller blocks do.
#pragma once

#include "AudioThreadCalls.h"
#include "Block.h"
#include "Plugin.h"

#include <functional>
#include <vector>

namespace vemla::orvek::hostcalls
{
// Quieter than this is silence (about -60 dBFS).
constexpr float quiet = 1.0e-3f;

struct Score
{
    struct Point
    {
        ParamID id;
        int32 offset;
        ParamValue value;
    };

    int32 frames = 0;
    std::vector<Event> events; // in offset order
    std::vector<Point> points; // in offset order for each parameter
    // The transport of the block that starts at `start`; unset, blocks keep Block's own.
    std::function<void (ProcessContext&, int32 start)> transport;

    void note (bool on, int16 pitch, int32 offset, int16 channel = 0);
    // Events in offset order, as hosts must send them; stable, so that a note's on stays before its off.
    void sortEvents();
};

// One note-on (velocity 0.8) or note-off at sample 0.
Event noteEvent (bool on, int16 pitch, int16 channel = 0);

// `count` MIDI controller points at sample 0, channel by channel, from controller 0 up, past the
// sustain pedal (which would hold the notes) and below the channel-mode controllers.
std::vector<Score::Point> controllerPoints (Instance& instance, int count);

// Both output channels of a played score.
struct Played
{
    std::vector<float> channels[2];
    // The largest magnitude over samples [from, to) of either channel.
    float peak (int32 from, int32 to) const;
};

// One block as a host sends it: its length and what it carries, offsets counted from its start.
// A block of no samples comes with its buffers, or without any bus as a parameter flush.
struct HostBlock
{
    int32 length = 0;
    std::vector<Event> events; // in offset order
    std::vector<Score::Point> points;
    bool buses = true;
};

// The score cut into blocks of `blockSize` (the last one shorter), each with what falls in it.
std::vector<HostBlock> blocksOf (const Score& score, int32 blockSize);

// Plays the score on a prepared instance in blocks of `blockSize` (the last one shorter). Every
// block must be played; the guards and finiteness of each are reported. With `counts`, the calls
// the process calls make on this thread are added to it.
Played play (Instance& instance, const Score& score, int32 blockSize, Report& report,
             audiothread::Counts* counts = nullptr);
// The same for blocks a row lays out itself; the output is their samples one after another.
Played play (Instance& instance, const std::vector<HostBlock>& blocks, Report& report,
             audiothread::Counts* counts = nullptr,
             const std::function<void (ProcessContext&, int32 start)>& transport = {});

// Plays the blocks on a prepared instance: the process calls must make no allocation, lock or
// wait call on this thread.
void expectNoAudioThreadCalls (Instance& instance, const std::vector<HostBlock>& blocks, Report& report);

// Reports the first sample at which `played` differs from `reference`, the host's blocks of `referenceBlock`.
void expectSameSamples (Report& report, const Played& played, const Played& reference, int32 referenceBlock);
} // namespace vemla::orvek::hostcalls
