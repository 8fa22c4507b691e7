#pragma once
// The patch tree as bytes: JUCE's binary value-tree stream, as the host keeps it and as a patch
// file carries it. Incoming bytes are checked before JUCE's reader sees them, and a patch file's
// tree passes the loader's checks, each with its own message, before the rack is read.

#include "core/RackModel.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <optional>

namespace vemla::orvek
{

juce::MemoryBlock writePatchStream (const RackState& rack);

// Host state: any tree of the right root type is read, whatever its schema number; none when the
// bytes or the tree cannot be read.
std::optional<RackState> readHostStateStream (const void* data, std::size_t numBytes);

// A patch file's payload: an error text for the user, empty on success, when the rack (not yet
// normalised) is in `rack`. On failure `rack` is left as it was.
juce::String readPatchFilePayload (const juce::MemoryBlock& payload, RackState& rack);

} // namespace vemla::orvek
