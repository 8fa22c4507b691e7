// The effect pools' shared lookup and input clamp: the per-sample forms must give exactly what
// the plain ones give, so a rack sounds the same whatever processor a module landed in.

#include "hosted/common/EffectProcessorSlots.h"
#include "hosted/modulation/ModulationEffectsPool.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

using namespace vemla::orvek;

TEST (EffectInputClamp, MatchesTheFiniteClampBitForBit)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    std::vector<float> values = { 0.0f,
                                  -0.0f,
                                  20.0f,
                                  -20.0f,
                                  std::nextafter (20.0f, 21.0f),
                                  std::nextafter (-20.0f, -21.0f),
                                  inf,
                                  -inf,
                                  std::numeric_limits<float>::quiet_NaN(),
                                  -std::numeric_limits<float>::quiet_NaN(),
                                  std::numeric_limits<float>::max(),
                                  std::numeric_limits<float>::lowest(),
                                  std::numeric_limits<float>::denorm_min(),
                                  -std::numeric_limits<float>::denorm_min() };
    // A sweep across every sign, exponent and mantissa region, NaN payloads included.
    for (std::uint64_t bits = 0; bits <= 0xffffffffull; bits += 4099)
        values.push_back (std::bit_cast<float> ((std::uint32_t) bits));

    for (std::size_t i = 0; i < values.size(); i += 8)
    {
        EffectInputs inputs;
        for (std::size_t k = 0; k < 8; ++k)
            inputs.inputs[k] = values[(i + k) % values.size()];
        const auto clamped = clampEffectInputs (inputs);
        for (std::size_t k = 0; k < 8; ++k)
            ASSERT_EQ (std::bit_cast<std::uint32_t> (clamped.inputs[k]),
                       std::bit_cast<std::uint32_t> (clampFinite (inputs.inputs[k], -20.0f, 20.0f)))
                << std::bit_cast<std::uint32_t> (inputs.inputs[k]);
    }
}

// Ids that share a hint (1, 17, 33) move between processors as modules leave and come back; each
// module must still run on its own processor: its output is the one it gives alone in a pool.
TEST (EffectPoolLookup, ModulesMovingBetweenProcessorsKeepTheirOwnState)
{
    constexpr auto type = ModuleType::velvetChoir;
    std::array<float, 32> parameters{};
    parameters[0] = 0.6f;
    parameters[1] = 0.8f;
    auto inputFor = [] (std::uint32_t id, int n)
    {
        EffectInputs inputs;
        inputs.inputs[0] = std::sin (0.01f * (float) (n * (int) id));
        return inputs;
    };

    ModulationEffectsPool shared;
    shared.prepare (48000.0);
    ASSERT_TRUE (shared.addModule (type, 1));
    ASSERT_TRUE (shared.addModule (type, 17));
    for (int n = 0; n < 64; ++n)
        for (std::uint32_t id : { 1u, 17u })
            shared.process (type, id, parameters, inputFor (id, n));
    // 1 leaves, 33 takes its processor and 1 comes back to another one.
    shared.removeModule (1);
    ASSERT_TRUE (shared.addModule (type, 33));
    ASSERT_TRUE (shared.addModule (type, 1));

    std::array<ModulationEffectsPool, 2> alone;
    const std::uint32_t aloneIds[] = { 33, 1 };
    for (int i = 0; i < 2; ++i)
    {
        alone[(size_t) i].prepare (48000.0);
        ASSERT_TRUE (alone[(size_t) i].addModule (type, aloneIds[i]));
    }
    for (int n = 0; n < 2000; ++n)
        for (int i = 0; i < 2; ++i)
        {
            const auto id = aloneIds[i];
            const auto inputs = inputFor (id, n);
            ASSERT_EQ (shared.process (type, id, parameters, inputs),
                       alone[(size_t) i].process (type, id, parameters, inputs))
                << "module " << id << " sample " << n;
        }
}
