#pragma once
// A patch file: a 48-byte header (magic "VMOPATCH", version 1, payload length, SHA-256 of the
// payload; numbers little-endian) followed by the payload, and nothing after it. Both operations
// return an error text for the user, empty on success.

#include <juce_core/juce_core.h>

#include <cstdint>

namespace vemla::orvek
{

inline constexpr int patchFileHeaderBytes = 48;
inline constexpr std::uint32_t patchFileVersion = 1;
inline constexpr std::uint32_t maxPatchPayloadBytes = 8388608;

// Writes through a temporary file beside the target that then replaces it, so the target is
// either the old file or the complete new one.
juce::String writePatchFileContainer (const juce::File& file, const juce::MemoryBlock& payload);

// On success the payload holds exactly the stored bytes; on failure it is left as it was.
juce::String readPatchFileContainer (const juce::File& file, juce::MemoryBlock& payload);

// The same checks over an open stream whose total length is known.
juce::String readPatchFileContainer (juce::InputStream& in, juce::MemoryBlock& payload);

} // namespace vemla::orvek
