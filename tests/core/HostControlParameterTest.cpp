// The "Rack Control" parameter on its own: the value word it shares with the engine, its texts
// and its refusal of values that are not numbers.

#include "core/HostControlParameter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

using namespace vemla::orvek;

namespace
{
// Exercises HostControlParameter without a processor, through the atomic word it shares with its
// owner. The upper 32 bits of that word hold a generation which rises by one with each accepted
// setValue, and a separate counter of changes rises along with it. The tests read the value back
// through getValue and the generation straight from the word, which shows that clamping, refusal,
// wrap-around and racing writers keep the two in step.
std::uint32_t generationOf (const HostControlValue& value)
{
    return (std::uint32_t) (value.valueWord.load() >> 32);
}

// The parameter works on the value and the counter beside it, so it is declared last: members are
// built in order of declaration and destroyed in reverse, and both outlive it.
struct ParameterRig
{
    HostControlValue value;
    std::atomic<std::uint64_t> changes{ 0 };
    // Index 1 is zero-based and gives "Rack Control 02". The default of 0.25 differs from the
    // word's starting value of 0, so a test can tell the two apart.
    HostControlParameter parameter{ 1, value, changes, 0.25f };
};
} // namespace

TEST (HostControlParameter, IdentityAndDefault)
{
    ParameterRig rig;
    EXPECT_EQ (rig.parameter.getParameterID(), "orvek.control.02");
    EXPECT_EQ (rig.parameter.getName (64), "Rack Control 02");
    // The length limit cuts the finished name after six characters, the space included.
    EXPECT_EQ (rig.parameter.getName (6), "Rack C");
    EXPECT_EQ (rig.parameter.getLabel(), "%");
    EXPECT_EQ (rig.parameter.getCategory(), juce::AudioProcessorParameter::genericParameter);
    EXPECT_TRUE (rig.parameter.isAutomatable());
    EXPECT_FALSE (rig.parameter.isDiscrete());
    EXPECT_FLOAT_EQ (rig.parameter.getDefaultValue(), 0.25f);
    // The default is not the value: the value word starts at 0.
    EXPECT_EQ (rig.parameter.getValue(), 0.0f);
    EXPECT_EQ (HostControlParameter::idFor (63), "orvek.control.64");
    EXPECT_EQ (HostControlParameter::nameFor (0), "Rack Control 01");
}

TEST (HostControlParameter, SetValueClampsRefusesAndCountsEveryChange)
{
    struct Case
    {
        float input;
        bool accepted;
        float stored;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // The cases run in order on one parameter. A repeated 0.3 still counts as a change, and
    // infinities are refused, not clamped to an end of the range. Six of the nine are accepted, so
    // generation and counter both end at 6.
    const Case cases[] = {
        { 0.3f, true, 0.3f },  { 0.3f, true, 0.3f },  { 1.5f, true, 1.0f },
        { -2.0f, true, 0.0f }, { -0.0f, true, 0.0f }, { nan, false, 0.0f },
        { inf, false, 0.0f },  { -inf, false, 0.0f }, { 0.75f, true, 0.75f },
    };
    ParameterRig rig;
    float expected = 0.0f;
    std::uint32_t expectedGeneration = 0;
    std::uint64_t expectedChanges = 0;
    for (auto& c : cases)
    {
        rig.parameter.setValue (c.input);
        // After a refused input the expectations stay as the previous case left them; the stored
        // field of such a case is not read.
        if (c.accepted)
        {
            expected = c.stored;
            ++expectedGeneration;
            ++expectedChanges;
        }
        EXPECT_EQ (rig.parameter.getValue(), expected) << c.input;
        // -0.0 equals 0.0, so the comparison above can't see a stored negative zero; only the sign
        // bit shows it.
        EXPECT_FALSE (std::signbit (rig.parameter.getValue())) << c.input;
        EXPECT_EQ (generationOf (rig.value), expectedGeneration) << c.input;
        EXPECT_EQ (rig.changes.load(), expectedChanges) << c.input;
    }
}

TEST (HostControlParameter, GenerationWrapsWithoutTouchingTheValue)
{
    ParameterRig rig;
    // Starts at the highest generation with a value of 0. The next change carries out of the top
    // of the word, leaving generation 0, and must not disturb the value half.
    rig.value.valueWord = (std::uint64_t{ 0xFFFFFFFFu } << 32);
    rig.parameter.setValue (0.5f);
    EXPECT_EQ (generationOf (rig.value), 0u);
    EXPECT_EQ (rig.parameter.getValue(), 0.5f);
}

TEST (HostControlParameter, TextsInPercentWithTwoDecimals)
{
    ParameterRig rig;
    struct TextCase
    {
        float value;
        const char* text;
    };
    // Values outside 0..1 are clamped before formatting, so 7 reads "100.00", and NaN reads as
    // zero.
    const TextCase texts[] = {
        { 0.5f, "50.00" },
        { 0.1234f, "12.34" },
        { 1.0f, "100.00" },
        { -3.0f, "0.00" },
        { 0.0f, "0.00" },
        { 7.0f, "100.00" },
        { std::numeric_limits<float>::quiet_NaN(), "0.00" },
    };
    for (auto& t : texts)
        EXPECT_EQ (rig.parameter.getText (t.value, 64), t.text) << t.value;
    // The limit truncates the finished text "50.00"; it doesn't round to fewer decimals.
    EXPECT_EQ (rig.parameter.getText (0.5f, 3), "50.");

    struct ValueCase
    {
        const char* text;
        float value;
    };
    // Text is read as percent and clamped: "250" would be 2.5 and becomes 1. A trailing unit is
    // ignored, and text without a number, "nan" included, gives 0.
    const ValueCase values[] = {
        { "50", 0.5f },  { "12.34", 0.1234f }, { "250", 1.0f },   { "-4", 0.0f },
        { "abc", 0.0f }, { "", 0.0f },         { "75 %", 0.75f }, { "nan", 0.0f },
    };
    for (auto& v : values)
        EXPECT_NEAR (rig.parameter.getValueForText (v.text), v.value, 1.0e-6f) << v.text;
}

TEST (HostControlParameter, ConcurrentWritersLoseNoChange)
{
    ParameterRig rig;
    // The total of 80,000 changes is far below 2^32, so the generation can't wrap and must equal
    // the number of calls.
    constexpr int writers = 4, perWriter = 20000;
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w)
        threads.emplace_back (
            [&rig, w]
            {
                // The values run from 0 to 0.99 and are all acceptable, so every call has to
                // count. The offset w makes the threads write different values.
                for (int i = 0; i < perWriter; ++i)
                    rig.parameter.setValue ((float) ((w + i) % 100) * 0.01f);
            });
    for (auto& t : threads)
        t.join();

    // Every accepted change raised the generation once, whichever thread won the race.
    EXPECT_EQ (generationOf (rig.value), (std::uint32_t) (writers * perWriter));
    EXPECT_EQ (rig.changes.load(), (std::uint64_t) (writers * perWriter));
    // Which thread writes last is left open, so only the range of the final value can be checked.
    const float last = rig.parameter.getValue();
    EXPECT_TRUE (last >= 0.0f && last <= 0.99f);
}
