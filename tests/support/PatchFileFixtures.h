#pragma once
// Patch bytes built by hand, so that any field can be wrong: a tree's stream, a root of any
// schema, a chain of nested nodes, and a patch-file container around any payload. Needs only
// JUCE, so the integration tests can use it too.

#include <juce_cryptography/juce_cryptography.h>
#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>
#include <vector>

namespace vemla::orvek::testing
{

inline juce::MemoryBlock streamOf (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}

// A patch root with a "schema" property, or none when the schema is void.
inline juce::ValueTree patchRootWithSchema (const juce::var& schema)
{
    juce::ValueTree root ("VEMLA_MODULAR_ORVEK_PATCH");
    if (! schema.isVoid())
        root.setProperty ("schema", schema, nullptr);
    return root;
}

// A patch root with a chain of nodes one inside the other, as deep as JUCE's reader would
// recurse into them.
inline juce::MemoryBlock nestedTreeBytes (int depth)
{
    juce::MemoryOutputStream out;
    for (int i = 0; i <= depth; ++i)
    {
        out.writeString (i == 0 ? "VEMLA_MODULAR_ORVEK_PATCH" : "MODULE");
        out.writeCompressedInt (0);                 // properties
        out.writeCompressedInt (i < depth ? 1 : 0); // children
    }
    return out.getMemoryBlock();
}

inline void putLittleEndian32 (juce::MemoryBlock& block, size_t offset, std::uint32_t value)
{
    for (size_t b = 0; b < 4; ++b)
        static_cast<std::uint8_t*> (block.getData())[offset + b] = (std::uint8_t) (value >> (8 * b));
}

// 32-bit words as little-endian bytes, the way patches store them (grain banks).
inline juce::MemoryBlock littleEndianWords (const std::vector<std::uint32_t>& words)
{
    juce::MemoryBlock block (words.size() * 4);
    for (size_t i = 0; i < words.size(); ++i)
        putLittleEndian32 (block, 4 * i, words[i]);
    return block;
}

// Magic, version 1, the payload's length and digest, then the payload.
inline juce::MemoryBlock patchFileBytesOf (const juce::MemoryBlock& payload)
{
    juce::MemoryBlock file (48);
    file.copyFrom ("VMOPATCH", 0, 8);
    putLittleEndian32 (file, 8, 1);
    putLittleEndian32 (file, 12, (std::uint32_t) payload.getSize());
    const auto digest = juce::SHA256 (payload).getRawData();
    file.copyFrom (digest.getData(), 16, 32);
    file.append (payload.getData(), payload.getSize());
    return file;
}

} // namespace vemla::orvek::testing
