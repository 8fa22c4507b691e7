/*
 * Brings a sample reference into the one form the rack stores and compares.
 * sanitiseSampleAssetReference does the main work: it repairs or resets each field, calling the
 * location and hash normalisers on the way, and returns an empty reference when no location is
 * left. storedLocationOf sends a file's path through that same function, so a path on disk and a
 * slot's location can be compared as plain text. Everything here works on text alone and touches
 * no disk.
 */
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
    // Whole components are compared, so "kits/a..b.wav" passes while "kits/../b.wav" is refused.
    components.addTokens (location, "/", {});
    return ! components.contains ("..");
}
bool isDriveLetter (juce::juce_wchar c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The root a location starts from, kept as it is: "//" of a network path, "C:/" of a drive, "/";
// empty for a location that is not rooted.
juce::String rootOf (const juce::String& location)
{
    // A third slash rules out a network path: "///a" gets the root "/" and ends up as "/a".
    if (location.startsWith ("//") && location[2] != '/')
        return "//";
    if (location.startsWithChar ('/'))
        return "/";
    // The slash after the colon is required, so "C:a.wav" counts as not rooted and stays as
    // written.
    if (location.length() >= 3 && isDriveLetter (location[0]) && location[1] == ':' && location[2] == '/')
        return location.substring (0, 3);
    return {};
}
} // namespace

juce::String normaliseLinkedLocation (const juce::String& location)
{
    const auto root = rootOf (location);
    if (root.isEmpty())
        return location; // relative: never opened, kept as written

    juce::StringArray steps;
    steps.addTokens (location.substring (root.length()), "/", {});
    juce::StringArray kept;
    for (const auto& step : steps)
    {
        if (step.isEmpty() || step == ".")
            continue;
        // With root "C:/", "a/../../b" drops "a", ignores the second "..", and gives "C:/b".
        if (step == "..")
        {
            // Nothing goes above the root.
            if (! kept.isEmpty())
                kept.remove (kept.size() - 1);
            continue;
        }
        kept.add (step);
    }
    return root + kept.joinIntoString ("/");
}

juce::String storedLocationOf (const juce::File& file)
{
    SampleAssetReference reference;
    reference.location = file.getFullPathName();
    return sanitiseSampleAssetReference (std::move (reference)).location;
}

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

    // Must come first: the steps below split and test on "/" only.
    reference.location = reference.location.replaceCharacter ('\\', '/');
    if (reference.storage == 0)
        reference.location = normaliseLinkedLocation (reference.location);
    reference.location = cutUtf8ToBytes (reference.location, maxSampleLocationBytes);
    reference.name = cutUtf8ToBytes (reference.name, maxSampleNameBytes);
    // The result is ignored: a malformed hash is emptied, but the reference stays.
    normaliseSha256Hex (reference.hash);

    // Checked after the cut, so the test sees the text that is actually kept.
    if (reference.storage == 1 && ! isSafeManagedLocation (reference.location))
        reference.location = {};

    reference.frames = std::min (reference.frames, maxSampleFrames);
    // An out-of-range rate becomes "not set" rather than being clamped as the frame count is.
    if (reference.sampleRate < minSampleRate || reference.sampleRate > maxSampleRate)
        reference.sampleRate = 0;
    if (reference.channels > 2)
        reference.channels = 0;

    // Without a location the name, hash and format are dropped too, so all empty slots compare
    // equal.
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
    // Has to precede isAbsolutePath, which accepts a leading "~" outside Windows.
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
