#include "TreeProperty.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace vemla::orvek
{
namespace
{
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

// JUCE's string code steps over a character by its lead byte alone, so a text with broken UTF-8
// can make it run past the end (a stray continuation byte in a sample path did, while the path
// was split at "/"). Each byte that does not start a whole character becomes U+FFFD.
juce::String withValidUtf8 (const juce::String& text)
{
    const auto* bytes = text.toRawUTF8();
    const auto numBytes = std::strlen (bytes);
    if (juce::CharPointer_UTF8::isValidString (bytes, (int) numBytes))
        return text;

    juce::MemoryOutputStream out (numBytes + 16);
    for (size_t i = 0; i < numBytes;)
    {
        const auto lead = (std::uint8_t) bytes[i];
        size_t length = 0;
        if (lead < 0x80)
            length = 1;
        else if (lead >= 0xc2 && lead < 0xe0)
            length = 2;
        else if (lead >= 0xe0 && lead < 0xf0)
            length = 3;
        else if (lead >= 0xf0 && lead < 0xf5)
            length = 4;

        if (length > 0 && length <= numBytes - i && juce::CharPointer_UTF8::isValidString (bytes + i, (int) length))
        {
            out.write (bytes + i, length);
            i += length;
        }
        else
        {
            out.write ("\xef\xbf\xbd", 3);
            ++i;
        }
    }
    return out.toUTF8();
}

// Texts are repaired before JUCE converts them to numbers too.
const juce::var* findProperty (const juce::ValueTree& node, const juce::Identifier& name, juce::var& repaired)
{
    const auto* value = node.getPropertyPointer (name);
    if (value == nullptr || ! value->isString())
        return value;
    repaired = withValidUtf8 (value->toString());
    return &repaired;
}
} // namespace

int readIntProperty (const juce::ValueTree& node, const juce::Identifier& name, int fallback)
{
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
