#pragma once
// A rack rendered from its engine commands, with MIDI and edits at fixed sample positions, hashed
// sample by sample: for the identity tests that hold speed work to the samples recorded before it.
// One render runs in blocks of one sample and hashes every output of every slot, its meters and
// read-outs after each sample; the other runs in blocks of mixed sizes and hashes the host output
// per sample and the slots at block ends.

#include "engine/RackEngine.h"

#include "support/SampleHash.h"
#include "support/SharedRandomScope.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace vemla::orvek::testing
{

struct TimedMidi
{
    std::int64_t position;
    RackMidiEvent event;
};

struct TimedCommand
{
    std::int64_t position;
    EngineCommand command;
};

struct RackRender
{
    std::vector<EngineCommand> rack;
    void (*setUp) (RackEngine&) = nullptr; // after the rack is built
    std::vector<TimedMidi> midi;           // in time order
    std::vector<TimedCommand> edits;       // in time order; applied at the next block start
    std::int64_t samples = 0;
    double sampleRate = 48000.0;
};

struct RenderHashes
{
    std::uint64_t singleSamples = 0;
    std::uint64_t mixedBlocks = 0;
};

inline std::uint64_t renderAndHash (const RackRender& render, std::initializer_list<int> blockSizes)
{
    // The hosted modules' shared generator starts from the same word in every render.
    std::uint32_t sharedWord = 0x21u;
    SharedRandomScope sharedRandom (sharedWord);

    auto engine = std::make_unique<RackEngine>();
    engine->prepare (render.sampleRate);
    engine->setHostTempo (126.0, true, 0.0, true);
    for (const auto& command : render.rack)
        engine->pushCommand (command);
    engine->processBlock (nullptr, nullptr, 0, {}, nullptr, {}, nullptr, nullptr);
    if (render.setUp != nullptr)
        render.setUp (*engine);

    SampleHash hash;
    std::vector<float> left (512), right (512);
    std::vector<RackMidiEvent> events;
    size_t nextMidi = 0, nextEdit = 0;
    auto size = blockSizes.begin();
    for (std::int64_t start = 0; start < render.samples;)
    {
        const int n = (int) std::min<std::int64_t> (*size, render.samples - start);
        if (++size == blockSizes.end())
            size = blockSizes.begin();

        while (nextEdit < render.edits.size() && render.edits[nextEdit].position <= start)
            engine->pushCommand (render.edits[nextEdit++].command);
        events.clear();
        while (nextMidi < render.midi.size() && render.midi[nextMidi].position < start + n)
        {
            const auto& timed = render.midi[nextMidi++];
            auto event = timed.event;
            event.sampleOffset = (std::int32_t) (timed.position - start);
            events.push_back (event);
        }

        engine->processBlock (left.data(), right.data(), n, events, nullptr, {}, nullptr, nullptr);
        for (int s = 0; s < n; ++s)
        {
            hash.add (left[(size_t) s]);
            hash.add (right[(size_t) s]);
        }
        hash.addEngineState (*engine);
        start += n;
    }
    return hash.value();
}

inline RenderHashes renderBothWays (const RackRender& render)
{
    return { renderAndHash (render, { 1 }), renderAndHash (render, { 64, 7, 256, 1, 33, 512 }) };
}

inline RackMidiEvent noteEvent (bool on, int number, float velocity = 0.8f)
{
    RackMidiEvent event;
    event.kind = (std::uint8_t) (on ? RackMidiEventKind::noteOn : RackMidiEventKind::noteOff);
    event.data = (std::uint8_t) number;
    event.value = velocity;
    return event;
}

// A hash as C++ source, for re-recording from a failure message.
inline std::string hashLiteral (std::uint64_t value)
{
    char text[32];
    std::snprintf (text, sizeof text, "0x%016llxull", (unsigned long long) value);
    return text;
}

} // namespace vemla::orvek::testing
