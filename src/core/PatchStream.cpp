/*
 * Turns a rack into a binary tree stream and back. Both readers parse through
 * readCheckedBinaryTree and build the rack with readPatchTree; the patch-file one puts schema and
 * module checks between the two and answers with a text for the user.
 */
#include "PatchStream.h"

#include "BinaryTreeCheck.h"
#include "PatchTree.h"
#include "PatchTreeIds.h"
#include "TreeProperty.h"

namespace vemla::orvek
{
namespace
{
namespace ids = patchTreeIds;

constexpr int oldestSchema = 1;

// What the tree reader would skip silently, a patch file must not contain.
juce::String checkModules (const juce::ValueTree& root)
{
    for (const auto& child : root)
    {
        if (! child.hasType (ids::module))
            continue;

        // The type must pass as valid before it is cast to the enum below.
        const int type = readIntProperty (child, ids::type, -1);
        if (! isValidModuleType (type))
            return "The patch contains a module unavailable in this build.";
        if ((ModuleType) type == ModuleType::matrixSequencer &&
            ! decodeSequencerBank (child.getProperty (ids::sequence)))
            return "The patch contains unsupported or damaged sequencer data.";
    }
    return {};
}
} // namespace

juce::MemoryBlock writePatchStream (const RackState& rack)
{
    juce::MemoryOutputStream out;
    writePatchTree (rack).writeToStream (out);
    return out.getMemoryBlock();
}

// Makes no schema or module check of its own and gives no reason for a failure.
std::optional<RackState> readHostStateStream (const void* data, std::size_t numBytes)
{
    return readPatchTree (readCheckedBinaryTree (data, numBytes));
}

juce::String readPatchFilePayload (const juce::MemoryBlock& payload, RackState& rack)
{
    const auto root = readCheckedBinaryTree (payload.getData(), payload.getSize());
    if (! root.isValid() || ! root.hasType (ids::root))
        return "The file does not contain a valid Orvek rack.";

    // The fallback 0 lies below oldestSchema, so a root that yields it is refused.
    const int schema = readIntProperty (root, ids::schema, 0);
    if (schema < oldestSchema || schema > patchSchemaWritten)
        return "The rack in this file requires an unsupported patch version.";

    if (auto error = checkModules (root); error.isNotEmpty())
        return error;

    auto read = readPatchTree (root);
    if (! read)
        return "The rack in this patch file could not be read.";

    // Assigned last, so an error leaves the caller's rack as it was.
    rack = std::move (*read);
    return {};
}

} // namespace vemla::orvek
