#pragma once
// A hosted effect in a rig, fed by a test source in an earlier slot (source output k into the
// effect's input k for the inputs asked for), with its outputs watched.
//
//   EffectRig echo (ModuleType::echoAtlas, 48000.0, 1);
//   echo.set ("feedback", 0.0f);
//   const auto h = renderImpulseResponses (echo.rig, echo.source, 0, echo.outputs, 1.0f, 4800);

#include "support/EffectBench.h"
#include "support/Rig.h"
#include "support/TestSource.h"

#include <vector>

namespace vemla::orvek::testing
{

struct EffectRig
{
    Rig rig;
    TestSource source;
    ModuleType type;
    std::uint32_t effect;
    std::vector<int> outputs; // watch index of output k

    EffectRig (ModuleType t, double sampleRate, int connectedInputs) : rig (sampleRate), source (rig), type (t)
    {
        effect = rig.add (type);
        for (int k = 0; k < connectedInputs; ++k)
            rig.connect (source.id(), k, effect, k);
        for (int k = 0; k < getModuleDescriptor (type).numOutputs(); ++k)
            outputs.push_back (rig.watch (effect, k));
        rig.apply();
    }

    // Routes two outputs to a main output (level 1, no soft clip) and renders in blocks of 256
    // from then on: the host output is recorded on every sample whatever the block size.
    void listenTo (int leftOutput, int rightOutput)
    {
        const auto main = rig.add (ModuleType::audioOutput);
        rig.connect (effect, leftOutput, main, 0);
        rig.connect (effect, rightOutput, main, 1);
        rig.setParameter (main, 0, 1.0f);
        rig.setParameter (main, 1, 0.0f);
        rig.apply();
        rig.setBlockSize (256);
    }

    // An impulse from source output 0, then silence: what reaches the host output.
    Recording hostImpulseResponse (float volts, std::int64_t samples)
    {
        source.set (0, volts);
        auto recording = rig.renderSamples (1);
        source.set (0, 0.0f);
        const auto rest = rig.renderSamples (samples - 1);
        recording.left.insert (recording.left.end(), rest.left.begin(), rest.left.end());
        recording.right.insert (recording.right.end(), rest.right.begin(), rest.right.end());
        return recording;
    }

    void set (const char* parameterId, float value)
    {
        rig.setParameter (effect, parameterIndexOf (type, parameterId), value);
    }
};

} // namespace vemla::orvek::testing
