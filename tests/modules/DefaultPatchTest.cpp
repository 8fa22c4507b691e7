// The rack a new instance starts with, installed in an engine and played from MIDI: the tone's
// pitch, how another key moves it, and the envelope's attack and release in the rendered level.

#include "core/RackStore.h"
#include "support/RackCommands.h"
#include "support/Rig.h"
#include "support/SignalAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
constexpr std::int64_t noteStart = 2400; // 50 ms of silence first
constexpr std::int64_t noteLength = 72000; // 1.5 s

struct PlayedNote
{
    Recording recording;
    double fundamentalHz = 0.0;
};

PlayedNote playDefaultPatch (int note, double seconds = 2.1)
{
    const RackStore store;
    Rig rig (48000.0);
    for (const auto& command : engineCommandsForRack (store.copyState()))
        rig.send (command);
    rig.apply();

    rig.noteOn (noteStart, note, 0.8f);
    rig.noteOff (noteStart + noteLength, note);
    PlayedNote played;
    played.recording = rig.render (seconds);
    // Measured in the sustain over one whole cycle of the LFO that sweeps the filter (1 Hz), so its
    // changing phase shift adds nothing to the period.
    played.fundamentalHz =
        fundamentalFrequency (played.recording.left, 48000.0, 40.0, 2000.0, 14400, 14400 + 48000 + 1202);
    return played;
}

double windowRms (const std::vector<float>& samples, std::int64_t from, std::int64_t length)
{
    return rms (samples, (std::size_t) from, (std::size_t) (from + length));
}
} // namespace

TEST (CoreVoicesDefaultPatch, MiddleCSoundsAt261Hz)
{
    const auto played = playDefaultPatch (60);
    EXPECT_NEAR (played.fundamentalHz, 261.63, 261.63 * 0.001);
    EXPECT_EQ (played.recording.left, played.recording.right); // the amplifier feeds both sides
    EXPECT_GT (peak (played.recording.left), 0.05f);
}

TEST (CoreVoicesDefaultPatch, OtherKeysMoveThePitchBySemitones)
{
    const double middleC = playDefaultPatch (60).fundamentalHz;
    for (int note : { 67, 48, 72, 57 })
    {
        const double expected = middleC * std::pow (2.0, (note - 60) / 12.0);
        EXPECT_NEAR (playDefaultPatch (note).fundamentalHz, expected, expected * 0.001) << "note " << note;
    }
}

TEST (CoreVoicesDefaultPatch, TheEnvelopeShapesTheLevel)
{
    const auto left = playDefaultPatch (60).recording.left;
    constexpr std::int64_t fiveMs = 240;

    EXPECT_EQ (peak (left, 0, (std::size_t) noteStart), 0.0f); // silent before the key
    // The 20 ms attack: four rising 5 ms windows.
    double previous = 0.0;
    for (int w = 0; w < 4; ++w)
    {
        const double level = windowRms (left, noteStart + w * fiveMs, fiveMs);
        EXPECT_GT (level, previous * 1.2) << "attack window " << w;
        previous = level;
    }

    // Held: the level settles at the sustain; after the key the 0.45 s release fades it out.
    const double sustained = windowRms (left, noteStart + 36000, 4800);
    const auto released = noteStart + noteLength;
    const double early = windowRms (left, released + 2400, 4800);
    const double middle = windowRms (left, released + 12000, 4800);
    const double late = windowRms (left, released + 24000, 4800);
    EXPECT_GT (sustained, 0.02);
    EXPECT_LT (early, sustained);
    EXPECT_LT (middle, early * 0.5);
    EXPECT_LT (late, middle * 0.5);
    EXPECT_LT (windowRms (left, (std::int64_t) left.size() - 2400, 2400), sustained * 0.01);
}
