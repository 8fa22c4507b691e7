// The host's bypass in-process: the controllers the host sends while the rack rests, in blocks,
// parameter flushes and messages held from before, leave the engine's MIDI state (every value,
// the pedal and the last controller heard) as an instance never bypassed holds it, across a panic,
// a reset and a new preparation.

#include "core/ProcessorTestRig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
using Message = juce::MidiMessage;

// A call the host makes.
enum class Call
{
    // Only block and flush hand a step's messages to the processor; messages in a step of another
    // kind would be dropped.
    block,
    flush,
    // Only raises the request flag, so it takes effect in a later call and not at this step.
    panic,
    reset,
    prepare
};

struct Step
{
    Call call;
    bool bypassed = false;
    // All are sent at sample 0, in the order given here.
    std::vector<Message> messages{};
};

Step played (std::vector<Message> messages = {})
{
    return { Call::block, false, std::move (messages) };
}
Step bypassed (std::vector<Message> messages = {})
{
    return { Call::block, true, std::move (messages) };
}
Step flush (bool isBypassed, std::vector<Message> messages)
{
    return { Call::flush, isBypassed, std::move (messages) };
}

Message cc (int channel, int number, int value)
{
    return Message::controllerEvent (channel, number, value);
}

// The engine's MIDI state after the steps; with neverBypassed the bypassed ones are played too.
MidiState run (const std::vector<Step>& steps, bool neverBypassed)
{
    // Each run has its own instance, so the two runs of a case share no state.
    ProcessorRig rig;
    auto& processor = *rig.processor;
    // The default buffer has no channels and no samples, which is how a host passes parameter
    // changes without audio.
    juce::AudioBuffer<float> block (2, 64), noAudio;
    for (const auto& step : steps)
    {
        juce::MidiBuffer midi;
        // Events at the same position keep the order they were added in. The cases rely on it: an
        // all-sound-off followed by a pedal press must arrive that way round.
        for (const auto& message : step.messages)
            midi.addEvent (message, 0);
        auto& buffer = step.call == Call::flush ? noAudio : block;
        // The block is input as well as output, so the last step's sound would otherwise be fed
        // back in.
        block.clear();
        switch (step.call)
        {
        case Call::block:
        case Call::flush:
            // The only difference between the two runs. Panics, resets and preparations happen at
            // the same steps in both, so any difference in the final state comes from the bypass.
            if (step.bypassed && ! neverBypassed)
                processor.processBlockBypassed (buffer, midi);
            else
                processor.processBlock (buffer, midi);
            break;
        case Call::panic:
            processor.panicRequested = true;
            break;
        case Call::reset:
            processor.reset();
            break;
        case Call::prepare:
            processor.prepareToPlay (48000.0, 64);
            break;
        }
    }
    // Returned by value, since the rig and its engine end with this function.
    return processor.engine->midi;
}

void expectSameControllers (const MidiState& rested, const MidiState& never, const std::string& name)
{
    EXPECT_EQ (rested.pitchBend, never.pitchBend) << name;
    EXPECT_EQ (rested.pressure, never.pressure) << name;
    EXPECT_EQ (rested.modulationWheel, never.modulationWheel) << name;
    EXPECT_EQ (rested.breath, never.breath) << name;
    EXPECT_EQ (rested.expression, never.expression) << name;
    EXPECT_EQ (rested.sustain, never.sustain) << name;
    for (int n = 0; n < 128; ++n)
        EXPECT_EQ (rested.controllers[n], never.controllers[n]) << name << ", controller " << n;
    // The values alone could agree while the order differed, for example if a pedal were sent
    // again on return and became the last controller heard.
    EXPECT_EQ (rested.lastController, never.lastController) << name;
    EXPECT_EQ (rested.lastControllerValue, never.lastControllerValue) << name;
}

struct Case
{
    const char* name;
    // Ending on a normal block lets both runs finish through processBlock, so messages still held
    // during the bypass have had their chance to reach the engine.
    std::vector<Step> steps; // the last one plays
};

TEST (ProcessorBypass, ControllersEndAsInAnInstanceNeverBypassed)
{
    // No case states its expected values; the run without bypass supplies them. In the second case
    // controller 1 goes 10, 100, 20 and must end at 20 while controller 2 keeps 50. Applying the
    // bypassed values after the new block's own would leave controller 1 at 100. In the third, a
    // pitch wheel is no controller, so controller 7 with value 50 has to remain the last one heard
    // although the pedal is down.
    const Case cases[] = {
        { "moved on several channels",
          { played ({ cc (1, 1, 10), cc (1, 7, 20), Message::pitchWheel (1, 4096),
                      Message::channelPressureChange (1, 30) }),
            bypassed ({ cc (3, 7, 90), Message::pitchWheel (2, 12000), Message::channelPressureChange (5, 100),
                        cc (2, 1, 100), cc (1, 74, 5), cc (16, 1, 64) }),
            played() } },
        { "newer values in the first block after",
          { played ({ cc (1, 1, 10) }), bypassed ({ cc (1, 1, 100), cc (1, 2, 50) }), played ({ cc (1, 1, 20) }) } },
        { "pedal down before, the controller sent after it stays the last",
          { played ({ cc (1, 64, 127), cc (1, 7, 50) }), bypassed ({ Message::pitchWheel (1, 9000) }), played() } },
        { "pedal down before, let up by the host's all-notes-off",
          { played ({ cc (1, 64, 127) }), bypassed ({ cc (4, 123, 0) }), played() } },
        { "pedal let up by the host's all-sound-off and pressed again",
          { played ({ cc (1, 64, 127) }), bypassed ({ cc (4, 120, 0), cc (2, 64, 100) }), played() } },
        { "pedal down before, let up by a panic",
          { played ({ cc (1, 64, 127) }), bypassed(), { Call::panic }, bypassed ({ cc (1, 1, 40) }), played() } },
        { "pedal down before, let up by a reset, controllers after it in a flush",
          { played ({ cc (1, 64, 127), cc (1, 2, 30) }),
            bypassed(),
            { Call::reset },
            flush (true, { cc (1, 11, 70) }),
            played() } },
        { "a new preparation forgets what came before it",
          { played ({ cc (1, 1, 20), cc (1, 64, 127) }),
            bypassed ({ cc (1, 7, 30) }),
            { Call::prepare },
            bypassed ({ cc (1, 11, 60) }),
            played() } },
        { "held from before, toggled in flushes",
          { played ({ cc (1, 1, 10) }), flush (false, { cc (1, 64, 127), cc (1, 7, 1) }),
            flush (true, { cc (1, 7, 2) }), bypassed ({ Message::pitchWheel (1, 100) }),
            flush (false, { cc (1, 11, 3) }), played() } },
        { "bypassed on every block",
          { bypassed ({ cc (1, 1, 5) }), bypassed ({ cc (1, 64, 127) }), bypassed ({ Message::pitchWheel (1, 16000) }),
            played() } },
    };
    // The bypassed run goes first and the reference second, matching the parameter order, so a
    // failure prints the rested value before the expected one.
    for (const auto& c : cases)
        expectSameControllers (run (c.steps, false), run (c.steps, true), c.name);
}
} // namespace
