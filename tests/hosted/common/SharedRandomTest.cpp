// The shared generator's sequence from its load-time state, the per-thread override and its
// nesting, and the 16-bit and float forms of a draw.
#include "hosted/common/SharedRandom.h"

#include <gtest/gtest.h>

#include <thread>

using namespace vemla::orvek;

namespace
{
// Runs a test from the load-time state and leaves the process-wide word as it found it.
struct FreshSharedState
{
    std::uint32_t saved = sharedRandomState;
    FreshSharedState() { sharedRandomState = 0x21u; }
    ~FreshSharedState() { sharedRandomState = saved; }
};
} // namespace

TEST (SharedRandom, SequenceFromTheLoadTimeState)
{
    FreshSharedState fresh;
    struct Case
    {
        std::uint32_t state;
        float value;
    };
    const Case cases[] = { { 1068833548u, 0.248857f }, { 1167334139u, 0.271791f }, { 1782010910u, 0.414907f } };
    for (const auto& c : cases)
    {
        EXPECT_NEAR (nextRandomFloat(), c.value, 1e-6f);
        EXPECT_EQ (sharedRandomState, c.state);
    }

    sharedRandomState = 0x21u;
    EXPECT_EQ (randomWord16(), 16309);
    EXPECT_EQ (nextRandomState(), 1167334139u); // all three forms take the same step
}

TEST (SharedRandom, StatesNearTheTopReturnExactlyOne)
{
    std::uint32_t state = 0;
    ScopedRandomOverride scope (state);
    // The state after one step from s is s x 1,664,525 + 1,013,904,223; pick s so that the new state is
    // 2^32 - 128, the first to round to 2^32, and 2^32 - 129 just below it.
    const std::uint32_t inverse = 4276115653u; // 1,664,525^-1 mod 2^32
    const std::uint32_t top = 0xFFFFFF80u, belowTop = 0xFFFFFF7Fu;
    state = (top - randomIncrement) * inverse;
    EXPECT_EQ (nextRandomFloat(), 1.0f);
    EXPECT_EQ (state, top);
    state = (belowTop - randomIncrement) * inverse;
    EXPECT_LT (nextRandomFloat(), 1.0f);
    EXPECT_EQ (state, belowTop);
}

TEST (SharedRandom, OverridesNestAndLeaveTheSharedWordAlone)
{
    FreshSharedState fresh;
    EXPECT_EQ (nextRandomState(), 1068833548u);

    std::uint32_t outer = 1, inner = 2;
    {
        ScopedRandomOverride outerScope (outer);
        for (int i = 0; i < 10; ++i)
            nextRandomFloat();
        {
            ScopedRandomOverride innerScope (inner);
            randomWord16();
            EXPECT_EQ (threadRandomOverride, &inner);
        }
        EXPECT_EQ (threadRandomOverride, &outer);
        nextRandomState();
    }
    EXPECT_EQ (threadRandomOverride, nullptr);
    EXPECT_EQ (sharedRandomState, 1068833548u);
    EXPECT_EQ (inner, randomSuccessor (2u));

    std::uint32_t expectedOuter = 1;
    for (int i = 0; i < 11; ++i)
        expectedOuter = randomSuccessor (expectedOuter);
    EXPECT_EQ (outer, expectedOuter);

    // The shared sequence continues where it stopped.
    EXPECT_EQ (nextRandomState(), 1167334139u);
}

TEST (SharedRandom, AnOverrideBelongsToTheThreadThatInstalledIt)
{
    std::uint32_t own = 5;
    ScopedRandomOverride scope (own);
    std::uint32_t* seenOnOtherThread = &own;
    std::thread other ([&] { seenOnOtherThread = threadRandomOverride; });
    other.join();
    EXPECT_EQ (seenOnOtherThread, nullptr);
}
