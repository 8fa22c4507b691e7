// A rack from a patch tree of any schema 1..6. Children are taken in any order; unknown ones,
// out-of-range slots, invalid module types and zero ids are skipped. Only an unusable grain bank
// fails the whole read, because a bank cannot be half kept.

#include "PatchTree.h"
#include "PatchTreeIds.h"
#include "TreeProperty.h"

#include "hosted/grain/GrainBank.h"
#include "workshop/WorkshopTree.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_set>
#include <vector>

namespace vemla::orvek
{
namespace
{
namespace ids = patchTreeIds;

constexpr int firstSchemaWithHostControls = 6;

// Ids are stored as int64 and keep their low 32 bits.
std::uint32_t readId (const juce::ValueTree& node, const juce::Identifier& name)
{
    // A stored 4294967301 reads as 5, and 4294967296 reads as 0, the same as a missing property.
    return (std::uint32_t) readInt64Property (node, name, 0);
}

std::uint8_t readByte (const juce::ValueTree& node, const juce::Identifier& name)
{
    // The narrowing wraps instead of clamping: a missing property gives 0, 256 also gives 0, and
    // -1 gives 255.
    return (std::uint8_t) readIntProperty (node, name, 0);
}

juce::String readCutText (const juce::ValueTree& node, const juce::Identifier& name, int maxCharacters)
{
    // The writer stores these texts at full length, so the limit takes effect here; a shorter text
    // comes through whole.
    return readTextProperty (node, name).substring (0, maxCharacters);
}

void readGuide (const juce::ValueTree& node, PatchGuide& guide)
{
    guide.title = readCutText (node, ids::title, maxGuideTitleCharacters);
    guide.route = readCutText (node, ids::route, maxGuideTextCharacters);
    guide.inspired = readBoolProperty (node, ids::inspired, false);
    guide.selfPlaying = readBoolProperty (node, ids::selfPlaying, false);
    // The seed travels as hexadecimal text, which carries all 64 bits; a missing or empty text
    // gives seed 0.
    guide.seed = (std::uint64_t) readTextProperty (node, ids::seed).getHexValue64();
    for (size_t i = 0; i < guide.tips.size(); ++i)
        guide.tips[i] = readCutText (node, ids::tips[i], maxGuideTextCharacters);
}

SampleAssetReference readSampleReference (const juce::ValueTree& node)
{
    SampleAssetReference sample;
    sample.storage = readByte (node, ids::storage);
    sample.location = readTextProperty (node, ids::location);
    sample.hash = readTextProperty (node, ids::hash);
    sample.name = readTextProperty (node, ids::name);
    const auto frames = readInt64Property (node, ids::frames, 0);
    // Tested while still signed, because -1 cast straight to unsigned would become
    // 18446744073709551615 frames.
    sample.frames = frames < 1 ? 0 : (std::uint64_t) frames;
    sample.sampleRate = std::max (readIntProperty (node, ids::sampleRate, 0), 0);
    const int channels = readIntProperty (node, ids::channels, 0);
    sample.channels = channels < 1 ? 0 : (std::uint8_t) channels;
    return sanitiseSampleAssetReference (std::move (sample));
}

// The slots' references, and what a slot whose file was still asked for falls back to (its
// "SAMPLE_FALLBACK" children, newest first; a tree without them reads as before).
void readSamples (const juce::ValueTree& node, ModulePlacement& placement,
                  std::array<std::vector<SampleAssetReference>, numSampleSlots>& fallbacks)
{
    for (const auto& child : node)
    {
        if (! child.hasType (ids::sampleAsset))
            continue;
        // The default of -1 makes a child without a slot number fail the range test below, so it
        // cannot overwrite slot 0.
        const int slot = readIntProperty (child, ids::slot, -1);
        if (slot < 0 || slot >= numSampleSlots)
            continue;

        placement.samples[(size_t) slot] = readSampleReference (child);
        auto& slotFallbacks = fallbacks[(size_t) slot];
        // When two children name the same slot, the later one replaces the reference, and the
        // fall-backs of the earlier one must go with it; otherwise they would be attached to a
        // file they were not saved for.
        slotFallbacks.clear();
        for (const auto& fallback : child)
        {
            if (! fallback.hasType (ids::sampleFallback))
                continue;
            // Past the limit, the last one read (what the slot held first) takes the last place.
            if ((int) slotFallbacks.size() == SampleFallbacks::maxRead)
                slotFallbacks.pop_back();
            slotFallbacks.push_back (readSampleReference (fallback));
        }
    }
}

// False when a bank property is there but unusable; a missing property is an empty bank.
bool readGrainBanks (const juce::ValueTree& node, ModulePlacement& placement)
{
    GrainBankSet set;
    for (int i = 0; i < numGrainBanks; ++i)
    {
        // The pointer separates a missing property, which leaves the bank empty, from one that is
        // present with the wrong kind of value, which fails the read.
        const auto* property = node.getPropertyPointer (ids::grainBanks[i]);
        if (property == nullptr)
            continue;

        const auto* block = property->getBinaryData();
        // The size limit is tested before the words are allocated: 131072 bytes allow at most
        // 32768 words. A size that is not a multiple of 4 would leave a partial word at the end.
        if (block == nullptr || block->getSize() % 4 != 0 || block->getSize() > (size_t) maxGrainBankPropertyBytes)
            return false;

        auto& words = set.banks[(size_t) i];
        words.resize (block->getSize() / 4);
        const auto* bytes = static_cast<const std::uint8_t*> (block->getData());
        // Undoes grainBankBytes in the writer on a machine of either byte order: bytes 01 02 00 00
        // become the word 513.
        for (size_t w = 0; w < words.size(); ++w)
            words[w] = juce::ByteOrder::littleEndianInt (bytes + 4 * w);

        if (! GrainBankBlob::isValid (words.data(), words.size()))
            return false;
    }

    // With no bank filled the pointer keeps its initial value, so no empty set is allocated. The
    // set is shared as const, so copies of the placement can point to the same banks.
    if (std::any_of (set.banks.begin(), set.banks.end(), [] (auto& bank) { return ! bank.empty(); }))
        placement.grainBanks = std::make_shared<const GrainBankSet> (std::move (set));
    return true;
}

// False only for an unusable grain bank; a module that cannot be placed is skipped. Of the nodes
// that repeat an id, only the first gives its slots' fall-backs (the store keeps the first placement
// of an id), so a slot asks for at most SampleFallbacks::maxRead of them however often it repeats.
bool readModule (const juce::ValueTree& node, RackState& rack, std::unordered_set<std::uint32_t>& idsRead)
{
    // Validated as a plain number before the cast, since the descriptor lookup below relies on a
    // known type. A rejected type returns true, which lets the caller go on with the next child.
    const int typeNumber = readIntProperty (node, ids::type, -1);
    if (! isValidModuleType (typeNumber))
        return true;

    ModulePlacement placement;
    placement.type = (ModuleType) typeNumber;
    placement.id = readId (node, ids::id);
    placement.column = readIntProperty (node, ids::xHp, 0);
    placement.row = readIntProperty (node, ids::row, 0);

    const auto& parameters = getModuleDescriptor (placement.type).parameters;
    // The smaller count keeps the index inside the descriptor's list, the placement's array and
    // the table of property names. A parameter the tree does not mention takes its descriptor's
    // default.
    const auto numParameters = std::min ((int) parameters.size(), maxParameters);
    for (int i = 0; i < numParameters; ++i)
        placement.parameters[(size_t) i] =
            (float) readDoubleProperty (node, ids::parameterValue (i), parameters[(size_t) i].defaultValue);

    // A sequence that does not decode leaves the placement without a bank from the tree, but the
    // module is still read.
    if (placement.type == ModuleType::matrixSequencer)
        if (auto bank = decodeSequencerBank (node.getProperty (ids::sequence)))
            placement.sequencerBank = makeSharedSequencerBank (*bank);

    std::array<std::vector<SampleAssetReference>, numSampleSlots> fallbacks;
    readSamples (node, placement, fallbacks);

    // This comes before the id test, so an unusable bank fails the read even in a module whose id
    // is 0 and which would otherwise be skipped.
    if (placement.type == ModuleType::grainCitadel && ! readGrainBanks (node, placement))
        return false;

    if (placement.id != 0)
    {
        // The id is recorded even when this node has no fall-backs, so a later node with the same
        // id cannot supply them. The placement is still needed here for its id and samples, hence
        // the move into the rack comes last.
        if (idsRead.insert (placement.id).second)
            for (int slot = 0; slot < numSampleSlots; ++slot)
                if (! fallbacks[(size_t) slot].empty() && ! placement.samples[(size_t) slot].isEmpty())
                    rack.sampleFallbacks.push_back (
                        { placement.id, (std::uint8_t) slot, std::move (fallbacks[(size_t) slot]) });
        rack.placements.push_back (std::move (placement));
    }
    return true;
}

// The first node for a slot wins, unlike sample slots, where the last one does. The slot is marked
// as read before its contents are looked at, so a later node cannot replace one whose binding was
// dropped.
void readHostControl (const juce::ValueTree& node, RackState& rack, std::array<bool, numHostControls>& slotRead)
{
    const int index = readIntProperty (node, ids::slot, -1);
    if (index < 0 || index >= numHostControls || slotRead[(size_t) index])
        return;
    slotRead[(size_t) index] = true;

    HostControlSlot slot;
    slot.module = readId (node, ids::hostModule);
    // Without a valid type the binding cannot be kept, so the slot is unbound by setting its
    // module to 0.
    if (const int typeNumber = readIntProperty (node, ids::type, -1); isValidModuleType (typeNumber))
        slot.type = (ModuleType) typeNumber;
    else
        slot.module = 0;
    // Clamped before the narrowing, so 300 becomes 255 and not 44; a missing parameter also gives
    // 255.
    slot.parameter = (std::uint8_t) std::clamp (readIntProperty (node, ids::parameter, 255), 0, 255);
    // A missing property counts as reserved, and a bound slot is reserved whatever the tree says.
    // This is worked out before the value is checked, so a slot that loses its binding below for
    // lack of a usable value stays reserved.
    slot.reserved = readBoolProperty (node, ids::reserved, true) || slot.module != 0;

    const auto value = readDoubleProperty (node, ids::value, 0.0);
    // The default of 0.0 looks just like a stored zero, so the presence of the property is tested
    // separately.
    if (! node.hasProperty (ids::value) || ! std::isfinite (value))
        slot.module = 0;
    slot.value = clamp01 ((float) value);

    rack.hostControls[(size_t) index] = slot;
}

// The ends are not matched against the modules here, because a cable node may come before the
// modules it joins. Only a zero id drops the cable.
void readCable (const juce::ValueTree& node, RackState& rack)
{
    Cable cable;
    cable.id = readId (node, ids::id);
    cable.source = readId (node, ids::source);
    cable.sourcePort = readByte (node, ids::sourcePort);
    cable.target = readId (node, ids::target);
    cable.targetPort = readByte (node, ids::targetPort);
    cable.colour = readByte (node, ids::colour);
    if (cable.id != 0)
        rack.cables.push_back (cable);
}
} // namespace

std::optional<RackState> readPatchTree (const juce::ValueTree& root)
{
    if (! root.isValid() || ! root.hasType (ids::root))
        return std::nullopt;

    RackState rack;
    rack.columns = readIntProperty (root, ids::columns, 84);
    rack.rows = readIntProperty (root, ids::rows, 2);
    rack.nextModuleId = (std::uint32_t) readInt64Property (root, ids::nextModuleId, 1);
    rack.nextCableId = (std::uint32_t) readInt64Property (root, ids::nextCableId, 1);

    // A tree without a schema number counts as schema 0, so its host-control nodes are passed
    // over.
    const bool readsHostControls = readIntProperty (root, ids::schema, 0) >= firstSchemaWithHostControls;
    // Both records span the whole loop, since nodes that repeat a slot or an id may lie anywhere
    // among the children.
    std::array<bool, numHostControls> hostControlRead{};
    std::unordered_set<std::uint32_t> moduleIdsRead;

    for (const auto& child : root)
    {
        if (child.hasType (workshopTreeType))
            readWorkshopTree (child, rack.workshop);
        else if (child.hasType (ids::guide))
            readGuide (child, rack.guide);
        else if (child.hasType (ids::module))
        {
            // Leaving here drops the local rack with everything read so far, including the
            // children before this module.
            if (! readModule (child, rack, moduleIdsRead))
                return std::nullopt;
        }
        else if (child.hasType (ids::hostControl))
        {
            if (readsHostControls)
                readHostControl (child, rack, hostControlRead);
        }
        else if (child.hasType (ids::cable))
            readCable (child, rack);
    }
    return rack;
}

} // namespace vemla::orvek
