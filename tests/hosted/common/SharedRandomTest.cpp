// The shared generator's sequence from its load-time state, draws from a caller's own word, the
// 16-bit and float forms of a draw, and the test scope that lends a word to the shared generator.
#include "hosted/common/SharedRandom.h"
#include "support/SharedRandomScope.h"

#include <gtest/gtest.h>

using namespace vemla::orvek;
using vemla::orvek::testing::SharedRandomScope;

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
    // The state after one step from s is s x 1,664,525 + 1,013,904,223; pick s so that the new state is
    // 2^32 - 128, the first to round to 2^32, and 2^32 - 129 just below it.
    const std::uint32_t inverse = 4276115653u; // 1,664,525^-1 mod 2^32
    const std::uint32_t top = 0xFFFFFF80u, belowTop = 0xFFFFFF7Fu;
    std::uint32_t state = (top - randomIncrement) * inverse;
    EXPECT_EQ (nextRandomFloat (state), 1.0f);
    EXPECT_EQ (state, top);
    state = (belowTop - randomIncrement) * inverse;
    EXPECT_LT (nextRandomFloat (state), 1.0f);
    EXPECT_EQ (state, belowTop);
}

TEST (SharedRandom, AnOwnWordTakesTheSameStepsAndLeavesTheSharedWordAlone)
{
    FreshSharedState fresh;
    EXPECT_EQ (nextRandomState(), 1068833548u);

    std::uint32_t own = 0x21u;
    EXPECT_EQ (nextRandomState (own), 1068833548u);
    EXPECT_NEAR (nextRandomFloat (own), 0.271791f, 1e-6f);
    EXPECT_EQ (randomWord16 (own), (std::uint16_t) (1782010910u >> 16));
    EXPECT_EQ (own, 1782010910u);

    // The shared sequence continues where it stopped.
    EXPECT_EQ (nextRandomState(), 1167334139u);
}

TEST (SharedRandom, AScopeLendsItsWordToTheSharedGeneratorAndNests)
{
    FreshSharedState fresh;
    EXPECT_EQ (nextRandomState(), 1068833548u);

    std::uint32_t outer = 1, inner = 2;
    {
        SharedRandomScope outerScope (outer);
        for (int i = 0; i < 10; ++i)
            nextRandomFloat();
        {
            SharedRandomScope innerScope (inner);
            randomWord16();
        }
        nextRandomState();
    }
    EXPECT_EQ (sharedRandomState, 1068833548u);
    EXPECT_EQ (inner, randomSuccessor (2u));

    std::uint32_t expectedOuter = 1;
    for (int i = 0; i < 11; ++i)
        expectedOuter = randomSuccessor (expectedOuter);
    EXPECT_EQ (outer, expectedOuter);
}
