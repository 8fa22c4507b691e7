#pragma once
// JUCE's binary value-tree reader believes every count and length it reads: a few crafted bytes
// make it loop for minutes, recurse until the stack runs out or allocate gigabytes. Bytes from
// outside (host state, patch files) therefore pass a bounded walk of the same format first. The
// walk accepts what ValueTree::writeToStream writes, within limits far above any rack, and
// refuses everything else; it costs one pass over the bytes and allocates only its name set.

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>

namespace vemla::orvek
{

namespace binaryTreeLimits
{
inline constexpr int maxDepth = 32;             // nodes and nested arrays; a rack needs 4
inline constexpr int maxNodes = 65536;          // a full rack with a full workshop has about 9,000
inline constexpr int maxPropertiesPerNode = 64; // a module node has at most 41
inline constexpr int maxDistinctNames = 1024;   // node types and property names together
inline constexpr int maxNameBytes = 256;
inline constexpr int maxTextBytes = 1 << 20;
inline constexpr int maxBlockBytes = 1 << 20; // a grain bank is at most 128 KiB
inline constexpr int maxArrayElements = 65536;
} // namespace binaryTreeLimits

// True when JUCE's reader can take these bytes as one value tree within the limits above. Bytes
// after the tree are allowed, as JUCE's reader ignores them.
bool isReadableBinaryTree (const void* data, std::size_t numBytes);

// The tree in the bytes, or an invalid tree when the check refuses them.
juce::ValueTree readCheckedBinaryTree (const void* data, std::size_t numBytes);

} // namespace vemla::orvek
