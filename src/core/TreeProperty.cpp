/*
 * Reads a property in two steps: findProperty locates the value, and the typed reader converts it.
 * A string is first copied in repaired form into a var that the reader owns, so the pointer leads
 * either into the node or to that local var, and a null pointer means the property is missing.
 */
#include "TreeProperty.h"

#include "Utf8Text.h"

#include <cmath>
#include <limits>

namespace vemla::orvek
{
namespace
{
// For int, 3e9 gives 2147483647, -3e9 gives -2147483648 and -2.9 gives -2, as the cast cuts
// towards zero.
template <typename Integer> Integer saturate (double value)
{
    if (std::isnan (value))
        return 0;
    // The upper bound as a double is one past the largest integer, so it is compared with >=.
    if (value >= -(double) std::numeric_limits<Integer>::min())
        return std::numeric_limits<Integer>::max();
    if (value <= (double) std::numeric_limits<Integer>::min())
        return std::numeric_limits<Integer>::min();
    return (Integer) value;
}

// Texts are repaired before JUCE converts them to numbers too.
const juce::var* findProperty (const juce::ValueTree& node, const juce::Identifier& name, juce::var& repaired)
{
    const auto* value = node.getPropertyPointer (name);
    if (value == nullptr || ! value->isString())
        return value;
    // The repaired text goes into the caller's var because the returned pointer must outlive this
    // function.
    repaired = withValidUtf8 (value->toString());
    return &repaired;
}
} // namespace

int readIntProperty (const juce::ValueTree& node, const juce::Identifier& name, int fallback)
{
    // Declared before the pointer that may lead to it, and kept until the conversion is done.
    juce::var repaired;
    const auto* value = findProperty (node, name, repaired);
    if (value == nullptr)
        return fallback;
    return value->isDouble() ? saturate<int> ((double) *value) : (int) *value;
}

juce::int64 readInt64Property (const juce::ValueTree& node, const juce::Identifier& name, juce::int64 fallback)
{
    juce::var repaired;
    const auto* value = findProperty (node, name, repaired);
    if (value == nullptr)
        return fallback;
    return value->isDouble() ? saturate<juce::int64> ((double) *value) : (juce::int64) *value;
}

double readDoubleProperty (const juce::ValueTree& node, const juce::Identifier& name, double fallback)
{
    juce::var repaired;
    const auto* value = findProperty (node, name, repaired);
    return value == nullptr ? fallback : (double) *value;
}

bool readBoolProperty (const juce::ValueTree& node, const juce::Identifier& name, bool fallback)
{
    juce::var repaired;
    const auto* value = findProperty (node, name, repaired);
    return value == nullptr ? fallback : (bool) *value;
}

juce::String readTextProperty (const juce::ValueTree& node, const juce::Identifier& name)
{
    juce::var repaired;
    const auto* value = findProperty (node, name, repaired);
    return value == nullptr ? juce::String() : value->toString();
}

} // namespace vemla::orvek
