#include "Utf8Text.h"

namespace vemla::orvek
{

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
