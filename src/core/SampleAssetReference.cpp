#include "SampleAssetReference.h"

#include "Utf8Text.h"

namespace vemla::orvek
{
namespace
{
bool isHexDigit (juce::juce_wchar c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A managed file must stay inside the managed folder: relative, no drive, no step upwards.
bool isSafeManagedLocation (const juce::String& location)
{
    if (location.isEmpty() || location.startsWithChar ('/') || location.containsChar (':'))
        return false;

    juce::StringArray components;
    components.addTokens (location, "/", {});
    return ! components.contains ("..");
}
} // namespace

bool normaliseSha256Hex (juce::String& hash)
{
    if (hash.isEmpty())
        return true;

    bool valid = hash.length() == 64;
    for (auto p = hash.getCharPointer(); valid && ! p.isEmpty(); ++p)
        valid = isHexDigit (*p);

    if (! valid)
    {
        hash = {};
        return false;
    }
    hash = hash.toLowerCase();
    return true;
}

SampleAssetReference sanitiseSampleAssetReference (SampleAssetReference reference)
{
    if (reference.storage > 1)
        reference.storage = 0;

    reference.location = cutUtf8ToBytes (reference.location.replaceCharacter ('\\', '/'), maxSampleLocationBytes);
    reference.name = cutUtf8ToBytes (reference.name, maxSampleNameBytes);
    normaliseSha256Hex (reference.hash);

    if (reference.storage == 1 && ! isSafeManagedLocation (reference.location))
        reference.location = {};

    reference.frames = std::min (reference.frames, maxSampleFrames);
    if (reference.sampleRate < minSampleRate || reference.sampleRate > maxSampleRate)
        reference.sampleRate = 0;
    if (reference.channels > 2)
        reference.channels = 0;

    if (reference.location.isEmpty())
        return {};
    return reference;
}

bool isSamplePlayerType (ModuleType type)
{
    return type == ModuleType::clipCell || type == ModuleType::sliceHarbor || type == ModuleType::hitConstellation;
}

bool isAbsoluteOnThisPlatform (const juce::String& location)
{
    if (location.startsWithChar ('~'))
        return false;
#if JUCE_WINDOWS
    // Stored locations use "/" for "\", so a UNC or drive-relative path starts with one.
    if (location.startsWithChar ('/'))
        return true;
#endif
    return juce::File::isAbsolutePath (location);
}

} // namespace vemla::orvek
