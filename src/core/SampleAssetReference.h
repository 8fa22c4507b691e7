#pragma once
// One sample slot of a placement as stored in the patch, and the rules that make a reference read
// from outside (a patch, a host, a decode result) safe to keep.

#include "core/ModuleCatalogue.h"

#include <juce_core/juce_core.h>

#include <cstdint>

namespace vemla::orvek
{

struct SampleAssetReference
{
    std::uint8_t storage = 0; // 0 linked file path, 1 file in the managed folder
    juce::String location; // "/" as separator, see storedLocationOf; relative for managed files
    juce::String hash; // SHA-256 of the content, 64 lower-case hex digits, or empty
    juce::String name;
    std::uint64_t frames = 0;
    std::int32_t sampleRate = 0; // 4,000..768,000 Hz, 0 = not set
    std::uint8_t channels = 0; // 1 or 2, 0 = not set

    bool isEmpty() const { return location.isEmpty(); }

    // Texts compare exactly, case included.
    bool operator== (const SampleAssetReference&) const = default;
};

inline constexpr int maxSampleLocationBytes = 4096;
inline constexpr int maxSampleNameBytes = 512;
inline constexpr std::uint64_t maxSampleFrames = std::uint64_t { 1 } << 48;
inline constexpr std::int32_t minSampleRate = 4000;
inline constexpr std::int32_t maxSampleRate = 768000;

// Empty stays empty (true); exactly 64 hex digits are lower-cased (true); anything else is emptied (false).
bool normaliseSha256Hex (juce::String& hash);

SampleAssetReference sanitiseSampleAssetReference (SampleAssetReference reference);

// The one form in which a linked file's location is stored and compared, on every platform: "/"
// separators; a rooted location ("/...", "//server/...", "C:/...") without empty, "." or ".."
// steps, as the platform opens it. Spellings of one file ("a//b", "a/./b", "a/x/../b", "a\b")
// give one location.
juce::String normaliseLinkedLocation (const juce::String& location);

// The location a slot stores for the file a load reads: what every load, decode and saved copy
// compares with what the slot names.
juce::String storedLocationOf (const juce::File& file);

// The three sample-player types (clip-cell, slice-harbor, hit-constellation) have sample slots.
bool isSamplePlayerType (ModuleType type);

// A linked location names a file only when it is absolute on this platform. "~" is not expanded:
// a patch from another machine must not reach into this user's home folder.
bool isAbsoluteOnThisPlatform (const juce::String& location);

} // namespace vemla::orvek
