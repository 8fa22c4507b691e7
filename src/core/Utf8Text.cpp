#include "Utf8Text.h"

#include <cstdint>
#include <cstring>

namespace vemla::orvek
{
namespace
{
// The length of the well-formed character at bytes[0..available), or 0. The second byte's range
// depends on the lead byte: it rules out overlong forms (after E0 and F0), the surrogates
// U+D800..U+DFFF (after ED) and code points past U+10FFFF (after F4).
size_t wellFormedLength (const std::uint8_t* bytes, size_t available)
{
    const auto lead = bytes[0];
    if (lead < 0x80)
        return 1;

    size_t length = 0;
    std::uint8_t low = 0x80, high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf)
        length = 2;
    else if (lead >= 0xe0 && lead <= 0xef)
    {
        length = 3;
        low = lead == 0xe0 ? 0xa0 : 0x80;
        high = lead == 0xed ? 0x9f : 0xbf;
    }
    else if (lead >= 0xf0 && lead <= 0xf4)
    {
        length = 4;
        low = lead == 0xf0 ? 0x90 : 0x80;
        high = lead == 0xf4 ? 0x8f : 0xbf;
    }

    if (length == 0 || length > available || bytes[1] < low || bytes[1] > high)
        return 0;
    for (size_t i = 2; i < length; ++i)
        if ((bytes[i] & 0xc0) != 0x80)
            return 0;
    return length;
}
} // namespace

// JUCE's string code steps over a character by its lead byte alone, so a text with broken UTF-8
// can make it run past the end (a stray continuation byte in a sample path did, while the path
// was split at "/"); JUCE's own check lets encoded surrogates through.
juce::String withValidUtf8 (const juce::String& text)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*> (text.toRawUTF8());
    const auto numBytes = std::strlen (text.toRawUTF8());

    size_t valid = 0;
    while (valid < numBytes)
    {
        const auto length = wellFormedLength (bytes + valid, numBytes - valid);
        if (length == 0)
            break;
        valid += length;
    }
    if (valid == numBytes)
        return text;

    juce::MemoryOutputStream out (numBytes + 16);
    out.write (bytes, valid);
    for (size_t i = valid; i < numBytes;)
    {
        if (const auto length = wellFormedLength (bytes + i, numBytes - i); length > 0)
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

juce::String cutUtf8ToBytes (const juce::String& text, int maxBytes)
{
    const auto numBytes = (int) text.getNumBytesAsUTF8();
    if (numBytes <= maxBytes)
        return text;
    if (maxBytes <= 0)
        return {};

    // The byte at the cut starts the first character left out; step back over continuation bytes
    // (10xxxxxx) so the character that straddles the limit is dropped whole.
    const auto* bytes = reinterpret_cast<const unsigned char*> (text.toRawUTF8());
    int cut = maxBytes;
    while (cut > 0 && (bytes[cut] & 0xc0) == 0x80)
        --cut;
    return juce::String::fromUTF8 (text.toRawUTF8(), cut);
}

} // namespace vemla::orvek
