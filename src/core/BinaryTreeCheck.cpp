// The walk follows ValueTree::readFromStream and var::readFromStream step by step, but checks each
// count and length against the bytes that remain before believing it. Where JUCE's writer can
// only have written one thing (a fixed size for a number, a terminated text, an array whose size
// matches its content, no negative counts, no empty names), anything else is refused.

#include "BinaryTreeCheck.h"

#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_set>

namespace vemla::orvek
{
namespace
{
using namespace binaryTreeLimits;

// The type markers of var's stream format.
enum Marker : std::uint8_t
{
    markerInt = 1,
    markerBoolTrue = 2,
    markerBoolFalse = 3,
    markerDouble = 4,
    markerString = 5,
    markerInt64 = 6,
    markerArray = 7,
    markerBinary = 8,
    markerUndefined = 9,
};

// The smallest stream a written property can take: a one-character name, its terminator and a
// void value; and a node: a one-character type, its terminator and two zero counts.
constexpr std::size_t minPropertyBytes = 3;
constexpr std::size_t minNodeBytes = 4;

class Walk
{
public:
    Walk (const std::uint8_t* bytes, std::size_t size) : data (bytes), size (size) {}

    bool rootNode() { return node (1); }

private:
    const std::uint8_t* data;
    std::size_t size;
    std::size_t position = 0;
    int nodes = 0;
    std::unordered_set<std::string_view> names;

    std::size_t remaining() const { return size - position; }

    bool byte (std::uint8_t& value)
    {
        if (remaining() < 1)
            return false;
        value = data[position++];
        return true;
    }

    bool skip (std::size_t count)
    {
        if (remaining() < count)
            return false;
        position += count;
        return true;
    }

    // A size byte (bit 7 the sign, the rest the byte count 0..4), then that many little-endian
    // bytes. Every count and length in the format is positive, so a negative one is refused.
    bool count (int& value)
    {
        std::uint8_t sizeByte = 0;
        if (! byte (sizeByte))
            return false;

        const int numBytes = sizeByte & 0x7f;
        if (numBytes > 4 || (sizeByte & 0x80) != 0 || remaining() < (std::size_t) numBytes)
            return false;

        std::uint32_t number = 0;
        for (int i = 0; i < numBytes; ++i)
            number |= (std::uint32_t) data[position++] << (8 * i);
        if (number > 0x7fffffffu)
            return false;

        value = (int) number;
        return true;
    }

    // A zero-terminated identifier: a node type or a property name.
    bool name()
    {
        const auto* start = data + position;
        const auto* end = static_cast<const std::uint8_t*> (std::memchr (start, 0, remaining()));
        if (end == nullptr || end == start || end - start > maxNameBytes)
            return false;

        names.insert (std::string_view (reinterpret_cast<const char*> (start), (std::size_t) (end - start)));
        position += (std::size_t) (end - start) + 1;
        return (int) names.size() <= maxDistinctNames;
    }

    bool node (int depth)
    {
        if (depth > maxDepth || ++nodes > maxNodes || ! name())
            return false;

        int numProperties = 0;
        if (! count (numProperties) || numProperties > maxPropertiesPerNode ||
            (std::size_t) numProperties * minPropertyBytes > remaining())
            return false;

        for (int i = 0; i < numProperties; ++i)
            if (! name() || ! value (depth + 1))
                return false;

        int numChildren = 0;
        if (! count (numChildren) || numChildren > maxNodes || (std::size_t) numChildren * minNodeBytes > remaining())
            return false;

        for (int i = 0; i < numChildren; ++i)
            if (! node (depth + 1))
                return false;

        return true;
    }

    bool value (int depth)
    {
        int numBytes = 0;
        if (! count (numBytes))
            return false;
        if (numBytes == 0)
            return true; // a void value

        std::uint8_t marker = 0;
        if (! byte (marker))
            return false;

        const auto contentBytes = (std::size_t) numBytes - 1;
        switch (marker)
        {
        case markerInt:
            return numBytes == 5 && skip (4);
        case markerInt64:
        case markerDouble:
            return numBytes == 9 && skip (8);
        case markerBoolTrue:
        case markerBoolFalse:
        case markerUndefined:
            return numBytes == 1;

        case markerString:
            // UTF-8 with its terminator, which keeps JUCE's decoder inside the text.
            if (contentBytes < 1 || contentBytes > (std::size_t) maxTextBytes || contentBytes > remaining() ||
                data[position + contentBytes - 1] != 0)
                return false;
            return skip (contentBytes);

        case markerBinary:
            return contentBytes <= (std::size_t) maxBlockBytes && skip (contentBytes);

        case markerArray:
        {
            if (depth > maxDepth || contentBytes > remaining())
                return false;

            const auto end = position + contentBytes;
            int numElements = 0;
            if (! count (numElements) || numElements > maxArrayElements || (std::size_t) numElements > remaining())
                return false;
            for (int i = 0; i < numElements; ++i)
                if (! value (depth + 1))
                    return false;
            return position == end;
        }

        default:
            return false;
        }
    }
};
} // namespace

bool isReadableBinaryTree (const void* data, std::size_t numBytes)
{
    if (data == nullptr || numBytes == 0)
        return false;
    return Walk (static_cast<const std::uint8_t*> (data), numBytes).rootNode();
}

juce::ValueTree readCheckedBinaryTree (const void* data, std::size_t numBytes)
{
    if (! isReadableBinaryTree (data, numBytes))
        return {};
    return juce::ValueTree::readFromData (data, numBytes);
}

} // namespace vemla::orvek
