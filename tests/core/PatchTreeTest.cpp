// The patch tree: what the writer puts where, with which kinds, and what the reader makes of
// trees of every schema, including the ones it has to skip or refuse.
#include "core/PatchTree.h"
#include "core/PatchStream.h"
#include "hosted/grain/GrainBank.h"
#include "support/GrainBankFixtures.h"
#include "support/PatchFileFixtures.h"
#include "support/PatchFixtures.h"
#include "support/RackComparison.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>

using namespace vemla::orvek;
using vemla::orvek::testing::describeProperties;
using vemla::orvek::testing::littleEndianWords;
using vemla::orvek::testing::makeRichRack;
using vemla::orvek::testing::normalisedRack;

namespace
{
// Builds the text describeProperties gives for numbered parameters: a count of 2 gives "p0:double
// p1:double".
juce::String parameterList (int count)
{
    juce::StringArray parts;
    for (int i = 0; i < count; ++i)
        parts.add ("p" + juce::String (i) + ":double");
    return parts.joinIntoString (" ");
}

// Returns the first match, or an invalid tree when there is none. Reading a property of an invalid
// tree gives an empty value and not an error, so callers check isValid or a later assertion
// catches it.
juce::ValueTree childWith (const juce::ValueTree& root, const char* type, const char* property, juce::var value)
{
    for (const auto& child : root)
        if (child.hasType (type) && child[property] == value)
            return child;
    return {};
}

// Sets the schema and nothing else, so the other root properties take the reader's defaults unless
// a test adds them.
juce::ValueTree makeRoot (int schema = 6)
{
    juce::ValueTree root ("VEMLA_MODULAR_ORVEK_PATCH");
    root.setProperty ("schema", schema, nullptr);
    return root;
}

// A void type leaves the property out altogether, which is not the same as a bad number. Neither
// id nor type is checked, so tests can build nodes the reader has to skip.
juce::ValueTree makeModule (juce::int64 id, juce::var type)
{
    juce::ValueTree node ("MODULE");
    node.setProperty ("id", id, nullptr);
    if (! type.isVoid())
        node.setProperty ("type", type, nullptr);
    return node;
}

// For trees that are expected to be readable. A refusal is recorded as a failure, and an empty
// rack is returned so that the caller can go on without touching an empty optional.
RackState read (const juce::ValueTree& root)
{
    auto rack = readPatchTree (root);
    EXPECT_TRUE (rack.has_value());
    return rack.value_or (RackState{});
}
} // namespace

TEST (PatchTreeWriter, RootPropertiesAndChildrenInWrittenOrder)
{
    const auto tree = writePatchTree (normalisedRack (makeRichRack()));

    EXPECT_EQ (tree.getType().toString(), "VEMLA_MODULAR_ORVEK_PATCH");
    // Both the order and the kind of the properties are compared, so an id written as int instead
    // of int64 fails even though its value would read the same.
    EXPECT_EQ (describeProperties (tree), "schema:int columns:int rows:int nextModuleId:int64 nextCableId:int64");
    EXPECT_EQ ((int) tree["schema"], 6);
    EXPECT_EQ ((int) tree["columns"], 150);
    EXPECT_EQ ((juce::int64) tree["nextModuleId"], 40);

    juce::StringArray children;
    // Appends the slot number where a child has one, so the occupied host controls show as 0, 10
    // and 20 while blank slots leave no node. Sample assets are children of their module and do
    // not appear in this list.
    for (const auto& child : tree)
        children.add (child.getType().toString() +
                      (child.hasProperty ("slot") ? juce::String ((int) child["slot"]) : ""));
    EXPECT_EQ (children.joinIntoString (" "),
               "PATCH_GUIDE WORKSHOP MODULE MODULE MODULE MODULE MODULE MODULE MODULE MODULE "
               "HOST_CONTROL0 HOST_CONTROL10 HOST_CONTROL20 CABLE CABLE CABLE CABLE CABLE");
}

TEST (PatchTreeWriter, EveryNodeHasItsPropertiesInOrderWithTheirKinds)
{
    const auto tree = writePatchTree (normalisedRack (makeRichRack()));
    // The properties that open each module node. The trailing space lets the type's own list be
    // appended directly.
    const juce::String head = "id:int64 type:int xHp:int row:int ";
    const juce::String sample =
        "slot:int storage:int location:text hash:text name:text frames:int64 sampleRate:int channels:int";

    struct Case
    {
        const char* what;
        juce::ValueTree node;
        juce::String properties;
    };
    // Modules differ in what surrounds their parameters: a sequence block follows them, while
    // grain banks come first. The grain-citadel entry names banks 0 and 2 alone, because an empty
    // bank is not written.
    const Case cases[] = {
        { "guide", tree.getChildWithName ("PATCH_GUIDE"),
          "title:text route:text inspired:bool selfPlaying:bool seed:text tip0:text tip1:text tip2:text" },
        { "vco", childWith (tree, "MODULE", "id", 2), head + parameterList (5) },
        { "matrix sequencer", childWith (tree, "MODULE", "id", 5), head + parameterList (8) + " sequence:block" },
        { "grain-citadel", childWith (tree, "MODULE", "id", 6),
          head + "grainBank0:block grainBank2:block " +
              parameterList ((int) getModuleDescriptor (ModuleType::grainCitadel).parameters.size()) },
        { "sample asset", childWith (tree, "MODULE", "id", 7).getChild (0), sample },
        { "host control", childWith (tree, "HOST_CONTROL", "slot", 0),
          "slot:int module:int64 type:int parameter:int reserved:bool value:double" },
        { "cable", tree.getChildWithName ("CABLE"),
          "id:int64 source:int64 sourcePort:int target:int64 targetPort:int colour:int" },
    };
    for (auto& c : cases)
    {
        // Fatal, so that a missing node is reported as missing and not as one with an empty
        // property list.
        ASSERT_TRUE (c.node.isValid()) << c.what;
        EXPECT_EQ (describeProperties (c.node), c.properties) << c.what;
    }
}

TEST (PatchTreeWriter, StoredValuesOfGuideBanksAndSamples)
{
    const auto rack = normalisedRack (makeRichRack());
    const auto tree = writePatchTree (rack);

    const auto guide = tree.getChildWithName ("PATCH_GUIDE");
    // The seed is stored as hexadecimal text in lower case, which holds the full unsigned 64-bit
    // range.
    EXPECT_EQ (guide["seed"].toString(), "deadbeefcafef00d");
    EXPECT_EQ (guide["title"].toString(), rack.guide.title);

    // Banks are the blob's words, little-endian: the magic reads "BGCV".
    const auto* bankA = childWith (tree, "MODULE", "id", 6)["grainBank0"].getBinaryData();
    // getBinaryData returns null when the property is absent or not a block, so this must hold
    // before the size is read.
    ASSERT_NE (bankA, nullptr);
    // 29707 words of 4 bytes make 118,828 bytes, which is below the reader's limit of 131,072.
    EXPECT_EQ (bankA->getSize(), 29707u * 4);
    EXPECT_EQ (juce::String ((const char*) bankA->getData(), 4), "BGCV");

    const auto drums = childWith (tree, "MODULE", "id", 7);
    ASSERT_EQ (drums.getNumChildren(), 3);
    // The second node has slot 3: the place among the children is not the slot, so the slot has to
    // be stored.
    EXPECT_EQ ((int) drums.getChild (1)["slot"], 3);
    // The frame count is too large for 32 bits, so a narrowing anywhere on the way would change
    // it.
    EXPECT_EQ ((juce::int64) drums.getChild (1)["frames"], (juce::int64) 12345678901LL);

    // The three seeds show that the text is not padded with zeros and that the largest value does
    // not turn negative.
    for (auto [seed, text] :
         { std::pair<std::uint64_t, const char*>{ 0, "0" }, { 255, "ff" }, { ~0ULL, "ffffffffffffffff" } })
    {
        RackState titled;
        // The title is needed here, because a rack without one has no guide node and its seed
        // would be lost.
        titled.guide.title = "t";
        titled.guide.seed = seed;
        const auto written = writePatchTree (titled).getChildWithName ("PATCH_GUIDE")["seed"].toString();
        EXPECT_EQ (written, text);
        EXPECT_EQ (read (writePatchTree (titled)).guide.seed, seed) << text;
    }
}

TEST (PatchTreeWriter, RackWithoutTitleHasNoGuide)
{
    RackState rack;
    // Route and seed are set to show that the title alone decides whether the guide is written.
    rack.guide.route = "lost without a title";
    rack.guide.seed = 99;
    const auto tree = writePatchTree (rack);

    EXPECT_FALSE (tree.getChildWithName ("PATCH_GUIDE").isValid());
    EXPECT_EQ (tree.getNumChildren(), 0); // default workshop, no modules, blank host controls
    EXPECT_EQ (read (tree).guide, PatchGuide{});
}

TEST (PatchTreeReader, RefusesAnythingButAPatchRoot)
{
    EXPECT_FALSE (readPatchTree (juce::ValueTree()).has_value());
    EXPECT_FALSE (readPatchTree (juce::ValueTree ("VEMLA_MODULAR_ORVEK")).has_value());
    // A bare root without a schema is readable at this level. Refusing a missing or unsupported
    // schema is left to the patch-file loader.
    EXPECT_TRUE (readPatchTree (juce::ValueTree ("VEMLA_MODULAR_ORVEK_PATCH")).has_value());
}

TEST (PatchTreeReader, RootDefaultsAndIdsKeptTo32Bits)
{
    const auto empty = read (juce::ValueTree ("VEMLA_MODULAR_ORVEK_PATCH"));
    EXPECT_EQ (empty.columns, 84);
    EXPECT_EQ (empty.rows, 2);
    EXPECT_EQ (empty.nextModuleId, 1u);
    EXPECT_EQ (empty.nextCableId, 1u);

    auto root = makeRoot();
    // Read as 64 bits and cut to the low 32, so 0x100000005 becomes 5. The module id 0x700000009
    // becomes 9 in the same way.
    root.setProperty ("nextModuleId", (juce::int64) 0x100000005LL, nullptr);
    root.setProperty ("nextCableId", 1e300, nullptr); // saturates, then keeps the low bits
    root.setProperty ("columns", "96", nullptr);
    root.appendChild (makeModule (0x700000009LL, 1), nullptr);
    const auto rack = read (root);
    EXPECT_EQ (rack.nextModuleId, 5u);
    // 1e300 saturates to the largest int64, 0x7fffffffffffffff, whose low 32 bits are all ones.
    EXPECT_EQ (rack.nextCableId, 0xffffffffu);
    // The property was stored as the text "96", so numbers kept as text are accepted.
    EXPECT_EQ (rack.columns, 96);
    ASSERT_EQ (rack.placements.size(), 1u);
    EXPECT_EQ (rack.placements[0].id, 9u);
}

TEST (PatchTreeReader, SkipsModulesWithoutValidTypeOrId)
{
    struct Case
    {
        const char* what;
        juce::int64 id;
        juce::var type;
        bool kept;
    };
    // 97 is the first number past the last type. 300 would become 44, an existing type, if it were
    // cut to 8 bits, so the range has to be checked before the value is narrowed.
    const Case cases[] = {
        { "no type", 4, {}, false },       { "type 97", 4, 97, false },
        { "type -1", 4, -1, false },       { "type 300 as int64", 4, (juce::int64) 300, false },
        { "id 0", 0, 1, false },           { "vco", 4, 1, true },
        { "drift-ensemble", 4, 96, true }, { "type as text", 4, "2", true },
    };
    for (auto& c : cases)
    {
        auto root = makeRoot();
        root.appendChild (makeModule (c.id, c.type), nullptr);
        // Such a module is dropped on its own: read still expects the tree itself to be accepted.
        EXPECT_EQ (read (root).placements.size(), c.kept ? 1u : 0u) << c.what;
    }
}

TEST (PatchTreeReader, MissingParametersTakeTheirCatalogueDefaults)
{
    auto root = makeRoot();
    auto vco = makeModule (3, 1);
    vco.setProperty ("p0", 7, nullptr); // an int reads as its value
    vco.setProperty ("p1", 0.25, nullptr);
    vco.setProperty ("p31", 9.0, nullptr); // past the vco's five parameters
    root.appendChild (vco, nullptr);

    // Copied out of the rack, because the rack returned by read is a temporary that is gone after
    // this statement.
    const auto placement = read (root).placements.at (0);
    EXPECT_EQ (placement.parameters[0], 7.0f);
    EXPECT_EQ (placement.parameters[1], 0.25f);
    EXPECT_EQ (placement.parameters[2], 0.5f); // pulseWidth
    EXPECT_EQ (placement.parameters[3], 0.0f); // fmDepth
    EXPECT_EQ (placement.parameters[4], 0.8f); // level
    // p31 was present in the tree but the vco reads only p0 to p4, so the entry stays at 0 and the
    // stored 9 is ignored.
    EXPECT_EQ (placement.parameters[31], 0.0f);
}

TEST (PatchTreeReader, SequenceBlocksDecodeAtExactLengthOrLeaveNoBank)
{
    auto bank = makeDefaultSequencerBank();
    // Changes one note, so a decoded bank can be told apart from a default bank put in its place.
    bank.patterns[2].steps[1][1].note = 33;
    const auto encoded = encodeSequencerBank (bank);
    // The two neighbours of the exact length: an extra byte is refused just as a missing one is,
    // so the decoder does not simply ignore a tail.
    juce::MemoryBlock oneByteLong (encoded);
    oneByteLong.append ("x", 1);
    juce::MemoryBlock oneByteShort (encoded.getData(), encoded.getSize() - 1);

    struct Case
    {
        const char* what;
        int type;
        juce::var sequence;
        bool hasBank;
    };
    const Case cases[] = {
        { "exact", 18, encoded, true },
        { "one byte long", 18, oneByteLong, false },
        { "one byte short", 18, oneByteShort, false },
        { "text", 18, "sequence", false },
        { "missing", 18, {}, false },
        { "not a sequencer", 1, encoded, false },
    };
    for (auto& c : cases)
    {
        auto root = makeRoot();
        auto node = makeModule (1, c.type);
        if (! c.sequence.isVoid())
            node.setProperty ("sequence", c.sequence, nullptr);
        root.appendChild (node, nullptr);

        const auto rack = read (root);
        // The module is kept in every case, even when its sequence is unusable; only the bank is
        // missing.
        ASSERT_EQ (rack.placements.size(), 1u) << c.what;
        const auto& got = rack.placements[0].sequencerBank;
        EXPECT_EQ (got != nullptr, c.hasBank) << c.what;
        // Several cases expect no bank, so the pointer is tested before it is dereferenced.
        if (got != nullptr)
        {
            EXPECT_EQ (*got, bank) << c.what;
        }
    }
}

TEST (PatchTreeReader, SampleAssetsBySlotSanitised)
{
    // Builds one asset node. A void slot leaves the property out, and the hash is written in upper
    // case to show that reading turns it into lower case.
    auto asset = [] (juce::var slot, const char* location, juce::int64 frames, int rate, int channels)
    {
        juce::ValueTree node ("SAMPLE_ASSET");
        if (! slot.isVoid())
            node.setProperty ("slot", slot, nullptr);
        node.setProperty ("location", location, nullptr);
        node.setProperty ("hash", juce::String::repeatedString ("AB", 32), nullptr);
        node.setProperty ("frames", frames, nullptr);
        node.setProperty ("sampleRate", rate, nullptr);
        node.setProperty ("channels", channels, nullptr);
        return node;
    };

    auto root = makeRoot();
    auto drums = makeModule (9, 49);
    drums.appendChild (asset ({}, "missing slot.wav", 10, 48000, 1), nullptr);
    drums.appendChild (asset (8, "slot 8.wav", 10, 48000, 1), nullptr);
    drums.appendChild (asset (-1, "slot -1.wav", 10, 48000, 1), nullptr);
    // Two nodes for slot 2: the later one replaces the earlier, so second.wav is expected below.
    drums.appendChild (asset (2, "first.wav", 10, 48000, 1), nullptr);
    drums.appendChild (asset (2, "second.wav", -5, -1, 258), nullptr);
    drums.appendChild (asset (5, "five.wav", 7, 44100, 0), nullptr);
    drums.appendChild (juce::ValueTree ("OTHER").setProperty ("slot", 6, nullptr), nullptr);
    root.appendChild (drums, nullptr);

    const auto samples = read (root).placements.at (0).samples;
    // Slot 0 being empty shows that a missing slot number does not count as 0, slot 7 that 8 is
    // not pulled back into range, and slot 6 that a child of another type is ignored.
    for (int slot : { 0, 1, 3, 4, 6, 7 })
        EXPECT_TRUE (samples[(size_t) slot].isEmpty()) << slot;

    EXPECT_EQ (samples[2].location, "second.wav");
    EXPECT_EQ (samples[2].hash, juce::String::repeatedString ("ab", 32));
    // Negative frames and sample rates become 0, so -5 does not turn into a huge unsigned count.
    EXPECT_EQ (samples[2].frames, 0u);
    EXPECT_EQ (samples[2].sampleRate, 0);
    EXPECT_EQ (samples[2].channels, 2); // low 8 bits of 258
    EXPECT_EQ (samples[5].frames, 7u);
    EXPECT_EQ (samples[5].channels, 0);
}

TEST (PatchTreeReader, HostControlsOnlyFromSchemaSixOnwards)
{
    // Leaves out the reserved property, so these nodes also test its default, and skips the value
    // when it is void.
    auto control = [] (juce::var slot, juce::var module, juce::var type, juce::var value)
    {
        juce::ValueTree node ("HOST_CONTROL");
        node.setProperty ("slot", slot, nullptr);
        node.setProperty ("module", module, nullptr);
        node.setProperty ("type", type, nullptr);
        node.setProperty ("parameter", 2, nullptr);
        if (! value.isVoid())
            node.setProperty ("value", value, nullptr);
        return node;
    };

    // 5 and 6 are the two sides of the limit. 7 shows that the tree reader also takes the node
    // from a later schema, which a patch file would refuse.
    for (int schema : { 1, 5, 6, 7 })
    {
        auto root = makeRoot (schema);
        root.appendChild (control (3, (juce::int64) 12, 2, 0.5), nullptr);
        const auto slot = read (root).hostControls[3];
        if (schema < 6)
        {
            EXPECT_EQ (slot, HostControlSlot{}) << schema;
        }
        else
        {
            EXPECT_EQ (slot.module, 12u) << schema;
            EXPECT_EQ (slot.type, ModuleType::vcf);
            EXPECT_EQ (slot.parameter, 2);
            // Reserved was not in the node, so a missing flag reads as true.
            EXPECT_TRUE (slot.reserved);
            EXPECT_EQ (slot.value, 0.5f);
        }
    }

    auto root = makeRoot();
    // For host controls the first node for a slot wins, unlike sample assets, where the last one
    // does.
    root.appendChild (control (7, (juce::int64) 1, 1, 0.25), nullptr);
    root.appendChild (control (7, (juce::int64) 2, 1, 0.75), nullptr);  // second node for slot 7: ignored
    root.appendChild (control (8, (juce::int64) 12, 2, {}), nullptr);   // no value: unbound, still reserved
    root.appendChild (control (9, (juce::int64) 12, 97, 0.5), nullptr); // no such type: unbound
    root.appendChild (control (10, (juce::int64) 12, 2, std::numeric_limits<double>::quiet_NaN()), nullptr);
    root.appendChild (control (11, (juce::int64) 12, 2, 3.0), nullptr); // clamped
    root.appendChild (control (64, (juce::int64) 12, 2, 0.5), nullptr); // no such slot
    // Module 0 means unbound. This slot shows that reserved can be stored as false and that it is
    // read separately from the binding.
    auto unreserved = control (12, (juce::int64) 0, 2, 0.0);
    unreserved.setProperty ("reserved", false, nullptr);
    unreserved.setProperty ("parameter", 300, nullptr);
    root.appendChild (unreserved, nullptr);

    const auto rack = read (root);
    EXPECT_EQ (rack.hostControls[7].module, 1u);
    EXPECT_EQ (rack.hostControls[7].value, 0.25f);
    // An unusable value, type or NaN clears the module and so unbinds the slot, but it does not
    // remove the slot's reservation.
    EXPECT_EQ (rack.hostControls[8].module, 0u);
    EXPECT_TRUE (rack.hostControls[8].reserved);
    EXPECT_EQ (rack.hostControls[9].module, 0u);
    EXPECT_EQ (rack.hostControls[10].module, 0u);
    EXPECT_EQ (rack.hostControls[10].value, 0.0f);
    // A finite value outside the range is held at 1 and the binding stays, unlike NaN, which
    // clears both.
    EXPECT_EQ (rack.hostControls[11].value, 1.0f);
    EXPECT_EQ (rack.hostControls[11].module, 12u);
    EXPECT_FALSE (rack.hostControls[12].reserved);
    // Parameter 300 is held at 255 and not cut to its low 8 bits, which would give 44 and point at
    // a different parameter.
    EXPECT_EQ (rack.hostControls[12].parameter, 255);
    for (auto& slot : rack.hostControls)
        EXPECT_EQ (slot.bindingGeneration, 0u);
}

TEST (PatchTreeReader, GrainBanksMustBeWholeBlobsOrTheTreeIsRefused)
{
    const auto valid = littleEndianWords (makeGrainBankBlob (0, 1, 7));
    auto damaged = makeGrainBankBlob (0, 1, 7);
    damaged[8] = 0; // quality byte disagrees with the header
    // 131,076 is the limit plus one word. It is a whole number of words, so its length alone is
    // not a reason to refuse it by alignment.
    juce::MemoryBlock tooLong (131076);

    struct Case
    {
        const char* what;
        std::vector<std::pair<int, juce::var>> banks;
        bool readable;
        // Has a meaning only for readable cases; the loop moves on before looking at it when the
        // tree is refused.
        int nonEmpty; // -1: no bank set
    };
    // An empty block counts as no bank, whereas a block that is present but not a whole blob makes
    // the entire tree unreadable. One bad bank is enough, even beside a good one.
    const std::vector<Case> cases = {
        { "no banks", {}, true, -1 },
        { "A only, B missing", { { 0, valid } }, true, 1 },
        { "A and D", { { 0, valid }, { 3, valid } }, true, 2 },
        { "empty block", { { 1, juce::MemoryBlock() } }, true, -1 },
        { "B of 10 bytes", { { 0, valid }, { 1, juce::MemoryBlock (10) } }, false, 0 },
        { "C of 6 bytes", { { 2, juce::MemoryBlock (6) } }, false, 0 },
        { "text instead of block", { { 0, "BGCV" } }, false, 0 },
        { "over 131,072 bytes", { { 0, tooLong } }, false, 0 },
        { "damaged blob", { { 0, littleEndianWords (damaged) } }, false, 0 },
    };
    for (auto& c : cases)
    {
        auto root = makeRoot();
        auto citadel = makeModule (0, 90); // id 0: refused even though the module would be skipped
        for (auto& [index, value] : c.banks)
            citadel.setProperty ("grainBank" + juce::String (index), value, nullptr);
        root.appendChild (citadel, nullptr);
        EXPECT_EQ (readPatchTree (root).has_value(), c.readable) << c.what;

        // A ValueTree is a handle to shared data, so this changes the node already inside root.
        // The same banks are then read again with a module that is kept.
        citadel.setProperty ("id", (juce::int64) 4, nullptr);
        const auto rack = readPatchTree (root);
        ASSERT_EQ (rack.has_value(), c.readable) << c.what;
        // The assertion above has already compared the outcome with the case, so an empty result
        // here is an expected refusal.
        if (! rack)
            continue;
        const auto& banks = rack->placements.at (0).grainBanks;
        if (c.nonEmpty < 0)
        {
            // With no stored bank there is no bank set at all, not a set of empty ones.
            EXPECT_EQ (banks, nullptr) << c.what;
            continue;
        }
        ASSERT_NE (banks, nullptr) << c.what;
        EXPECT_EQ ((int) std::count_if (banks->banks.begin(), banks->banks.end(), [] (auto& b) { return ! b.empty(); }),
                   c.nonEmpty);
        EXPECT_EQ (banks->banks[0], makeGrainBankBlob (0, 1, 7)) << c.what;
        EXPECT_TRUE (banks->banks[1].empty()) << c.what;
    }

    // Bank properties on another type are not looked at.
    auto root = makeRoot();
    // The same 10 bytes on a grain-citadel would refuse the tree; here the type is vco, so the
    // property has no effect.
    root.appendChild (makeModule (5, 1).setProperty ("grainBank1", juce::MemoryBlock (10), nullptr), nullptr);
    EXPECT_EQ (read (root).placements.at (0).grainBanks, nullptr);
}

TEST (PatchTreeReader, GuideTextsCutAtCharacters)
{
    const auto wide = juce::String::fromUTF8 ("\xc3\xa9"); // two bytes, one character
    auto guide = juce::ValueTree ("PATCH_GUIDE");
    // 200 characters take 400 bytes. The limit of 128 counts characters; cutting at 128 bytes
    // would leave 64 of them, and an odd limit would split one.
    guide.setProperty ("title", juce::String::repeatedString (wide, 200), nullptr);
    guide.setProperty ("route", juce::String::repeatedString ("r", 600), nullptr);
    // 512 characters, 1024 bytes in UTF-8, sits exactly on the limit and must come back whole.
    guide.setProperty ("tip1", juce::String::repeatedString (wide, 512), nullptr);
    guide.setProperty ("seed", "DEADBEEF", nullptr);
    guide.setProperty ("inspired", 1, nullptr);
    auto root = makeRoot();
    root.appendChild (guide, nullptr);

    const auto rack = read (root);
    EXPECT_EQ (rack.guide.title, juce::String::repeatedString (wide, 128));
    EXPECT_EQ (rack.guide.route.length(), 512);
    EXPECT_EQ (rack.guide.tips[1].length(), 512);
    EXPECT_TRUE (rack.guide.tips[0].isEmpty());
    // The writer uses lower case, but the reader accepts upper-case digits too.
    EXPECT_EQ (rack.guide.seed, 0xdeadbeefu);
    // Stored as the int 1 and still read as true; the missing selfPlaying reads as false.
    EXPECT_TRUE (rack.guide.inspired);
    EXPECT_FALSE (rack.guide.selfPlaying);
}

TEST (PatchTreeReader, CablesChildrenInAnyOrderAndUnknownChildrenIgnored)
{
    // Leaves out targetPort, so its default of 0 is tested as well.
    auto cable = [] (juce::int64 id, int sourcePort)
    {
        juce::ValueTree node ("CABLE");
        node.setProperty ("id", id, nullptr);
        node.setProperty ("source", (juce::int64) 1, nullptr);
        node.setProperty ("sourcePort", sourcePort, nullptr);
        node.setProperty ("target", (juce::int64) 0x100000002LL, nullptr);
        node.setProperty ("colour", 5, nullptr);
        return node;
    };

    auto root = makeRoot();
    // The cables are added before the modules they connect, so the reader cannot depend on the
    // modules having been read first.
    root.appendChild (cable (3, 257), nullptr);
    root.appendChild (cable (0, 1), nullptr);
    root.appendChild (juce::ValueTree ("FUTURE_THING"), nullptr);
    root.appendChild (makeModule (1, 0), nullptr);
    root.appendChild (makeModule (2, 1), nullptr);

    const auto rack = read (root);
    EXPECT_EQ (rack.placements.size(), 2u);
    ASSERT_EQ (rack.cables.size(), 1u);
    // In field order: id 3, source 1, source port 1 (the low 8 bits of 257), target 2 (the low 32
    // bits of 0x100000002), target port 0 and colour 5. The cable with id 0 was dropped.
    EXPECT_EQ (rack.cables[0], (Cable{ 3, 1, 1, 2, 0, 5 }));
}

TEST (PatchTreeRoundTrip, NormalisedRackSurvivesHostState)
{
    const auto original = normalisedRack (makeRichRack());

    // The fixture must still hold what it is meant to carry through the round trip.
    ASSERT_EQ (original.placements.size(), 8u);
    ASSERT_EQ (original.cables.size(), 5u);
    ASSERT_TRUE (original.workshop.morphEnabled);
    ASSERT_EQ (original.workshop.morphCvModule, 8u);
    ASSERT_EQ (original.workshop.macros[0].targets.size(), 2u);
    ASSERT_EQ (original.workshop.scenes[1].controls.size(), 2u);
    ASSERT_EQ (original.hostControls[0].module, 2u);
    ASSERT_NE (original.findPlacement (6)->grainBanks, nullptr);

    // Goes through bytes and not just the tree, so the stream's own encoding is part of the trip.
    const auto bytes = writePatchStream (original);
    const auto loaded = readHostStateStream (bytes.getData(), bytes.getSize());
    ASSERT_TRUE (loaded.has_value());

    // Kept everywhere except binding generations and the sequencer's fill mask.
    auto expected = original;
    for (auto& slot : expected.hostControls)
        slot.bindingGeneration = 0;
    auto bank = *expected.findPlacement (5)->sequencerBank;
    // The mask must not be zero to begin with, or clearing it below would prove nothing about it
    // being left out.
    ASSERT_EQ (bank.fillMask, 0x0f0f);
    bank.fillMask = 0;
    // Puts in a new bank, because original may still hold the old one and must not change.
    expected.findPlacement (5)->sequencerBank = makeSharedSequencerBank (bank);

    expectSameRack (normalisedRack (*loaded), expected);
}

TEST (PatchTreeRoundTrip, ParametersPastTheTypesCountAreNotKept)
{
    auto rack = normalisedRack (makeRichRack());
    // Module 2 is a vco with five parameters, so index 20 lies inside the array but has no
    // property in the tree.
    rack.findPlacement (2)->parameters[20] = 3.0f;

    const auto bytes = writePatchStream (rack);
    const auto loaded = readHostStateStream (bytes.getData(), bytes.getSize());
    ASSERT_TRUE (loaded.has_value());
    EXPECT_EQ (loaded->findPlacement (2)->parameters[20], 0.0f);
    // Compared exactly: a float stored as a double and read back as a float keeps its value.
    EXPECT_EQ (loaded->findPlacement (2)->parameters[1], 0.123456789f);
}

// Found by fuzzing: a stray UTF-8 continuation byte in a managed sample's path made JUCE's
// tokeniser copy a negative length. Texts from outside come out as valid UTF-8.
TEST (PatchTreeReader, BrokenUtf8InTextsIsReplaced)
{
    // U+FFFD in UTF-8. The cases expect one of these for each bad byte and not one for each broken
    // sequence, so a cut-off three-byte character of which two bytes remain gives two.
    const juce::String replacement = juce::String::fromUTF8 ("\xef\xbf\xbd");
    struct Case
    {
        const char* raw;
        juce::String expected;
    };
    const Case cases[] = {
        { "kits\xafsnare \xc3\xa9.aif", "kits" + replacement + juce::String::fromUTF8 ("snare \xc3\xa9.aif") },
        { "cut \xe2\x82", "cut " + replacement + replacement },
        { "\xff\xfe/\xc0\x80", replacement + replacement + "/" + replacement + replacement },
        { "\xf0\x9f\x8e\xb9 ok", juce::String::fromUTF8 ("\xf0\x9f\x8e\xb9 ok") },
        // An encoded surrogate (U+D800), an overlong "/" and a code point past U+10FFFF, each
        // followed by its nearest valid neighbour (U+D7FF, U+0800, U+10FFFF), which stays.
        { "a\xed\xa0\x80\xed\x9f\xbf",
          "a" + replacement + replacement + replacement + juce::String::fromUTF8 ("\xed\x9f\xbf") },
        { "\xe0\x80\xaf\xe0\xa0\x80",
          replacement + replacement + replacement + juce::String::fromUTF8 ("\xe0\xa0\x80") },
        { "\xf4\x90\x80\x80\xf4\x8f\xbf\xbf",
          replacement + replacement + replacement + replacement + juce::String::fromUTF8 ("\xf4\x8f\xbf\xbf") },
    };
    for (auto& c : cases)
    {
        // Written with a placeholder of the same length, then the raw bytes put in its place.
        const auto rawLength = std::strlen (c.raw);
        // The length has to match because the stream stores sizes ahead of its texts; a shorter or
        // longer replacement would make the rest of the stream be read from the wrong place.
        const auto placeholder = juce::String::repeatedString ("Z", (int) rawLength);
        auto root = makeRoot();
        auto drums = makeModule (4, 49);
        auto asset = juce::ValueTree ("SAMPLE_ASSET");
        asset.setProperty ("slot", 0, nullptr);
        asset.setProperty ("storage", 1, nullptr);
        asset.setProperty ("location", placeholder, nullptr);
        drums.appendChild (asset, nullptr);
        root.appendChild (drums, nullptr);
        auto guide = juce::ValueTree ("PATCH_GUIDE");
        guide.setProperty ("title", placeholder, nullptr);
        root.appendChild (guide, nullptr);

        juce::MemoryOutputStream out;
        root.writeToStream (out);
        auto bytes = out.getMemoryBlock();
        auto* data = static_cast<char*> (bytes.getData());
        // The placeholder occurs twice, in the location and in the title. std::copy returns the
        // end of what it wrote, so the search resumes after the bytes just replaced and stops when
        // search returns the end.
        for (auto* found = data; (found = std::search (found, data + bytes.getSize(), placeholder.toRawUTF8(),
                                                       placeholder.toRawUTF8() + rawLength)) != data + bytes.getSize();)
            found = std::copy (c.raw, c.raw + rawLength, found);

        const auto rack = readHostStateStream (bytes.getData(), bytes.getSize());
        ASSERT_TRUE (rack.has_value()) << c.raw;
        EXPECT_EQ (rack->guide.title, c.expected);
        ASSERT_EQ (rack->placements.size(), 1u);
        EXPECT_EQ (rack->placements[0].samples[0].location, c.expected);
        const auto* title = rack->guide.title.toRawUTF8();
        // Checks validity on its own, apart from the comparison with the expected text.
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (title, (int) std::strlen (title)));
    }
}

TEST (PatchTreeReader, SampleFallbacksInOrderAndBoundedKeepingWhatTheSlotHeldFirst)
{
    // Builds an asset with numbered fall-backs, f0 first, so that both their order and the place
    // of a cut can be read from the names.
    const auto withFallbacks = [] (int slot, int count)
    {
        juce::ValueTree node ("SAMPLE_ASSET");
        node.setProperty ("slot", slot, nullptr);
        node.setProperty ("location", "/samples/asked.wav", nullptr);
        for (int i = 0; i < count; ++i)
            node.appendChild (juce::ValueTree ("SAMPLE_FALLBACK")
                                  .setProperty ("location", "/samples/f" + juce::String (i) + ".wav", nullptr),
                              nullptr);
        return node;
    };

    auto root = makeRoot();
    auto drums = makeModule (9, 49);
    drums.appendChild (withFallbacks (1, 3), nullptr);
    drums.appendChild (withFallbacks (4, 40), nullptr);
    root.appendChild (drums, nullptr);

    const auto rack = read (root);
    // Gathers the locations for one slot of module 9 in stored order. A slot without an entry
    // gives an empty list and not a failure.
    const auto locationsOf = [&rack] (int slot)
    {
        juce::StringArray locations;
        for (const auto& fallbacks : rack.sampleFallbacks)
            if (fallbacks.module == 9 && fallbacks.slot == slot)
                for (const auto& reference : fallbacks.references)
                    locations.add (reference.location);
        return locations;
    };

    EXPECT_EQ (locationsOf (1).joinIntoString (" "), "/samples/f0.wav /samples/f1.wav /samples/f2.wav");
    juce::StringArray bounded;
    // With 40 fall-backs the reader keeps the first maxRead - 1 and then the last, so the total
    // stays at maxRead and what is dropped comes from the middle.
    for (int i = 0; i < SampleFallbacks::maxRead - 1; ++i)
        bounded.add ("/samples/f" + juce::String (i) + ".wav");
    bounded.add ("/samples/f39.wav"); // what the slot held before any of them was asked for
    EXPECT_EQ (locationsOf (4), bounded);

    // A module node repeated with the same id gives its slots' fall-backs once, from the first node:
    // the one whose placement the store keeps.
    auto repeated = makeRoot();
    for (int copy = 0; copy < 3; ++copy)
    {
        auto node = makeModule (9, 49);
        // The copies carry 40, 41 and 42 fall-backs, so their last names differ: f39, f40 and f41.
        // That tells which copy was used.
        node.appendChild (withFallbacks (4, 40 + copy), nullptr);
        repeated.appendChild (node, nullptr);
    }
    const auto repeatedRack = read (repeated);
    // The reader keeps all three placements with the same id; it is just the fall-backs that are
    // taken once.
    EXPECT_EQ (repeatedRack.placements.size(), 3u);
    ASSERT_EQ (repeatedRack.sampleFallbacks.size(), 1u);
    EXPECT_EQ (repeatedRack.sampleFallbacks[0].references.size(), (size_t) SampleFallbacks::maxRead);
    // f39 belongs to the first copy, so the later ones neither replaced its list nor added to it.
    EXPECT_EQ (repeatedRack.sampleFallbacks[0].references.back().location, "/samples/f39.wav");
}
