#pragma once
// One hosted stereo effect driven straight through its pool, sample by sample, with the
// engine's parameter array and input record: for the timing and edge cases that need exact
// control of every input on every sample.
//
//   EffectBench<DelayEffectsPool> echo (ModuleType::echoAtlas, 48000.0);
//   echo.set ("feedback", 0.0f);
//   const auto out = echo.run (4800, [] (std::int64_t i, EffectInputs& in) { in.inputs[0] = i == 0 ? 1.0f : 0.0f; });
//   out[0]... // output 0, per sample

#include "core/ModuleCatalogue.h"
#include "hosted/common/EffectInputs.h"
#include "support/ParameterLookup.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace vemla::orvek::testing
{

template <typename Pool> class EffectBench
{
public:
    using Drive = std::function<void (std::int64_t, EffectInputs&)>;

    EffectBench (ModuleType t, double sampleRate, std::uint32_t id = 1) : type (t), moduleId (id)
    {
        pool->prepare (sampleRate);
        EXPECT_TRUE (pool->addModule (type, moduleId));
        const auto& list = getModuleDescriptor (type).parameters;
        for (std::size_t p = 0; p < list.size(); ++p)
            parameters[p] = list[p].defaultValue;
    }

    EffectBench& set (const char* id, float value)
    {
        parameters[(std::size_t) parameterIndexOf (type, id)] = value;
        return *this;
    }

    // Renders n samples; drive (sample index since the bench started, inputs) sets the inputs
    // before each one, else they keep their values. Returns the outputs, each per sample.
    std::vector<std::vector<float>> run (std::int64_t n, const Drive& drive = {})
    {
        std::vector<std::vector<float>> outputs;
        for (std::int64_t i = 0; i < n; ++i, ++position)
        {
            if (drive)
                drive (position, inputs);
            const auto values = pool->process (type, moduleId, parameters, inputs);
            outputs.resize (values.size());
            for (std::size_t o = 0; o < values.size(); ++o)
                outputs[o].push_back (values[o]);
        }
        return outputs;
    }

    // A block boundary as the engine makes it: publish, then start the next block.
    void endBlock()
    {
        pool->publishSnapshots();
        pool->beginBlock();
    }

    std::unique_ptr<Pool> pool = std::make_unique<Pool>();
    ModuleType type;
    std::uint32_t moduleId;
    std::array<float, 32> parameters{};
    EffectInputs inputs;
    std::int64_t position = 0;
};

} // namespace vemla::orvek::testing
