// The rack as a patch tree, schema 6: properties in the order a reader of older builds expects,
// every number with the kind it has always had.

#include "PatchTree.h"
#include "PatchTreeIds.h"

#include "workshop/WorkshopTree.h"

namespace vemla::orvek
{
namespace
{
namespace ids = patchTreeIds;

juce::var idValue (std::uint32_t id)
{
    // Widened to 64 bits because a 32-bit var integer is signed: id 4294967295 would be stored as
    // -1. The reader's readId narrows it back to the same id.
    return (juce::int64) id;
}

juce::ValueTree makeGuideNode (const PatchGuide& guide)
{
    juce::ValueTree node (ids::guide);
    node.setProperty (ids::title, guide.title, nullptr);
    node.setProperty (ids::route, guide.route, nullptr);
    node.setProperty (ids::inspired, guide.inspired, nullptr);
    node.setProperty (ids::selfPlaying, guide.selfPlaying, nullptr);
    // The cast keeps the bit pattern, and the text form avoids a signed number for seeds with the
    // top bit set. Seed 255 is written as "ff", and the reader's getHexValue64 turns it back into
    // 255.
    node.setProperty (ids::seed, juce::String::toHexString ((juce::int64) guide.seed), nullptr);
    // The guide must not hold more tips than ids::tips has names, which is three.
    for (size_t i = 0; i < guide.tips.size(); ++i)
        node.setProperty (ids::tips[i], guide.tips[i], nullptr);
    return node;
}

// The bank's words as little-endian bytes, whatever the machine's byte order.
juce::MemoryBlock grainBankBytes (const std::vector<std::uint32_t>& words)
{
    juce::MemoryBlock block (words.size() * 4);
    auto* bytes = static_cast<std::uint8_t*> (block.getData());
    // The word 0x01020304 is written as the bytes 04 03 02 01. The shifts work on values, not on
    // memory, so the machine's byte order plays no part.
    for (size_t i = 0; i < words.size(); ++i)
        for (size_t b = 0; b < 4; ++b)
            bytes[4 * i + b] = (std::uint8_t) (words[i] >> (8 * b));
    return block;
}

// Shared by a slot's own file and its fall-backs. The slot number is left to the caller, as a
// fall-back node belongs to the slot of its parent.
void writeSampleReference (juce::ValueTree& node, const SampleAssetReference& sample)
{
    node.setProperty (ids::storage, (int) sample.storage, nullptr);
    node.setProperty (ids::location, sample.location, nullptr);
    node.setProperty (ids::hash, sample.hash, nullptr);
    node.setProperty (ids::name, sample.name, nullptr);
    // Stored as a signed number; the reader turns anything below 1 into 0 frames.
    node.setProperty (ids::frames, (juce::int64) sample.frames, nullptr);
    node.setProperty (ids::sampleRate, (int) sample.sampleRate, nullptr);
    node.setProperty (ids::channels, (int) sample.channels, nullptr);
}

// A file still asked for when the rack was saved carries, as children, what its slot falls back to
// should it fail to load (newest first); readers that do not know them read the slot as before.
juce::ValueTree makeSampleNode (int slot, const SampleAssetReference& sample, const SampleFallbacks* fallbacks)
{
    juce::ValueTree node (ids::sampleAsset);
    node.setProperty (ids::slot, slot, nullptr);
    writeSampleReference (node, sample);
    if (fallbacks != nullptr)
    {
        // The children keep the order of the list, and the reader relies on that order to know
        // which is newest.
        for (const auto& reference : fallbacks->references)
        {
            juce::ValueTree child (ids::sampleFallback);
            writeSampleReference (child, reference);
            node.appendChild (child, nullptr);
        }
    }
    return node;
}

// The result points into the rack, so it holds only while the rack's fall-back list is unchanged;
// makeModuleNode uses it at once. An entry without references is passed over and the search goes
// on, so null means there is nothing to write.
const SampleFallbacks* findFallbacks (const RackState& rack, std::uint32_t moduleId, int slot)
{
    for (const auto& fallbacks : rack.sampleFallbacks)
        if (fallbacks.module == moduleId && fallbacks.slot == slot && ! fallbacks.references.empty())
            return &fallbacks;
    return nullptr;
}

juce::ValueTree makeModuleNode (const RackState& rack, const ModulePlacement& placement)
{
    juce::ValueTree node (ids::module);
    node.setProperty (ids::id, idValue (placement.id), nullptr);
    node.setProperty (ids::type, (int) placement.type, nullptr);
    node.setProperty (ids::xHp, (int) placement.column, nullptr);
    node.setProperty (ids::row, (int) placement.row, nullptr);

    // An empty bank gets no property, which the reader takes as an empty bank. The property's
    // index keeps the others in place: if only bank 2 is filled, only grainBank2 is written and it
    // returns to bank 2.
    if (placement.type == ModuleType::grainCitadel && placement.grainBanks != nullptr)
        for (int i = 0; i < numGrainBanks; ++i)
            if (const auto& bank = placement.grainBanks->banks[(size_t) i]; ! bank.empty())
                node.setProperty (ids::grainBanks[i], grainBankBytes (bank), nullptr);

    // The same limit as in the reader, so both sides cover the same parameters. A float widens to
    // double exactly, so the reader's cast back to float gives the same value.
    const auto numParameters = std::min ((int) getModuleDescriptor (placement.type).parameters.size(), maxParameters);
    for (int i = 0; i < numParameters; ++i)
        node.setProperty (ids::parameterValue (i), (double) placement.parameters[(size_t) i], nullptr);

    if (placement.type == ModuleType::matrixSequencer && placement.sequencerBank != nullptr)
        node.setProperty (ids::sequence, encodeSequencerBank (*placement.sequencerBank), nullptr);

    // Empty slots get no child, so position among the children says nothing; each child carries
    // its slot number. Fall-backs are looked up only for a slot that names a file.
    for (int slot = 0; slot < numSampleSlots; ++slot)
        if (const auto& sample = placement.samples[(size_t) slot]; ! sample.isEmpty())
            node.appendChild (makeSampleNode (slot, sample, findFallbacks (rack, placement.id, slot)), nullptr);

    return node;
}

// A slot that is neither reserved nor bound but has a value, say 0.5, is not blank and is still
// saved. The type and parameter alone do not save a slot.
bool isBlank (const HostControlSlot& slot)
{
    return ! slot.reserved && slot.module == 0 && slot.value == 0.0f;
}

juce::ValueTree makeHostControlNode (int index, const HostControlSlot& slot)
{
    juce::ValueTree node (ids::hostControl);
    node.setProperty (ids::slot, index, nullptr);
    node.setProperty (ids::hostModule, idValue (slot.module), nullptr);
    node.setProperty (ids::type, (int) slot.type, nullptr);
    node.setProperty (ids::parameter, (int) slot.parameter, nullptr);
    node.setProperty (ids::reserved, slot.reserved, nullptr);
    // Written even when it is 0, because the reader unbinds a slot whose value property is
    // missing.
    node.setProperty (ids::value, (double) slot.value, nullptr);
    return node;
}

juce::ValueTree makeCableNode (const Cable& cable)
{
    juce::ValueTree node (ids::cable);
    node.setProperty (ids::id, idValue (cable.id), nullptr);
    node.setProperty (ids::source, idValue (cable.source), nullptr);
    node.setProperty (ids::sourcePort, (int) cable.sourcePort, nullptr);
    node.setProperty (ids::target, idValue (cable.target), nullptr);
    node.setProperty (ids::targetPort, (int) cable.targetPort, nullptr);
    node.setProperty (ids::colour, (int) cable.colour, nullptr);
    return node;
}
} // namespace

juce::ValueTree writePatchTree (const RackState& rack)
{
    juce::ValueTree root (ids::root);
    root.setProperty (ids::schema, patchSchemaWritten, nullptr);
    root.setProperty (ids::columns, (int) rack.columns, nullptr);
    root.setProperty (ids::rows, (int) rack.rows, nullptr);
    root.setProperty (ids::nextModuleId, idValue (rack.nextModuleId), nullptr);
    root.setProperty (ids::nextCableId, idValue (rack.nextCableId), nullptr);

    // The title decides whether the guide is saved: with an empty title, the route, tips, flags
    // and seed are not written either.
    if (rack.guide.title.isNotEmpty())
        root.appendChild (makeGuideNode (rack.guide), nullptr);

    writeWorkshopTree (root, rack.workshop);

    // The order of the placements is kept. It matters when an id is repeated, since the reader
    // takes fall-backs only from the first node with that id.
    for (auto& placement : rack.placements)
        root.appendChild (makeModuleNode (rack, placement), nullptr);

    // Blank slots are left out, so each node carries its own index, and on reading a slot without
    // a node stays as a new RackState has it.
    for (int i = 0; i < numHostControls; ++i)
        if (! isBlank (rack.hostControls[(size_t) i]))
            root.appendChild (makeHostControlNode (i, rack.hostControls[(size_t) i]), nullptr);

    for (auto& cable : rack.cables)
        root.appendChild (makeCableNode (cable), nullptr);

    return root;
}

} // namespace vemla::orvek
