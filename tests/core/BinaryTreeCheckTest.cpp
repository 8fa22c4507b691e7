// The bounded check in front of JUCE's binary value-tree reader: everything JUCE writes passes,
// crafted counts, lengths and nestings that would make the reader hang, recurse or allocate
// without bound are refused.
#include "core/BinaryTreeCheck.h"
#include "core/PatchStream.h"
#include "support/PatchFixtures.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vemla::orvek;
namespace limits = vemla::orvek::binaryTreeLimits;

namespace
{
// Raw stream pieces, written the way JUCE's writer writes them unless told otherwise.
struct Stream
{
    // The pieces collect here in call order. Each writing method returns the stream itself, so a
    // case reads from left to right like the bytes it produces.
    juce::MemoryOutputStream out;

    Stream& name (const juce::String& text)
    {
        // JUCE writes the text as UTF-8 with a closing zero byte, which is what marks the end of a
        // name.
        out.writeString (text);
        return *this;
    }
    Stream& count (int n)
    {
        // A compressed int is a byte holding the number of bytes that follow, then those bytes,
        // lowest first; the top bit of the first byte marks a negative number. So 0 is the single
        // byte 0, 3 is 1, 3, and 60000 is 2, 0x60, 0xea.
        out.writeCompressedInt (n);
        return *this;
    }
    Stream& bytes (std::initializer_list<int> values)
    {
        // The values are ints so that bytes such as 0xff can be listed without a cast; the
        // narrowing keeps the low eight bits.
        for (int b : values)
            out.writeByte ((char) b);
        return *this;
    }
    Stream& value (const juce::var& v)
    {
        // The var writes its own length, kind marker and payload, so this piece is well formed by
        // construction. Broken values are put together from count and bytes instead.
        v.writeToStream (out);
        return *this;
    }
    // A node with no properties and no children.
    Stream& leaf (const juce::String& type = "A") { return name (type).count (0).count (0); }

    juce::MemoryBlock block() const { return out.getMemoryBlock(); }
};

bool readable (const juce::MemoryBlock& block)
{
    return isReadableBinaryTree (block.getData(), block.getSize());
}

// Goes through JUCE's own writer, unlike the hand-made streams, so what it returns is genuine
// output.
juce::MemoryBlock written (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}

// A node whose only property is a value of the given stream.
juce::MemoryBlock nodeWithValue (std::function<void (Stream&)> value)
{
    Stream s;
    // One property named "v" is announced, and the callback has to supply exactly its value.
    s.name ("A").count (1).name ("v");
    value (s);
    // The closing zero is the child count. With it the node is complete, which leaves the value as
    // the reason for a refusal.
    s.count (0);
    return s.block();
}

juce::MemoryBlock nested (int depth)
{
    // Each round opens a node with no properties and one child, and the leaf closes the chain:
    // nested (3) is two such nodes and a leaf. The loop keeps the test itself from recursing at
    // 60,000 levels. A depth below 1 still gives one leaf.
    Stream s;
    for (int i = 0; i < depth - 1; ++i)
        s.name ("A").count (0).count (1);
    s.leaf();
    return s.block();
}

juce::ValueTree everyKindOfValue()
{
    juce::ValueTree root ("ROOT");
    root.setProperty ("int", -7, nullptr);
    // The cast applies before the shift, so the value is 2^40 and does not fit a 32-bit int.
    root.setProperty ("int64", (juce::int64) 1 << 40, nullptr);
    root.setProperty ("double", 2.5, nullptr);
    root.setProperty ("yes", true, nullptr);
    root.setProperty ("no", false, nullptr);
    root.setProperty ("empty", juce::String(), nullptr);
    // Ten bytes of UTF-8 hold six characters, so a length taken in characters would not match the
    // stream.
    root.setProperty ("text", juce::String::fromUTF8 ("d\xc3\xa9j\xc3\xa0 \xe2\x99\xaa"), nullptr);
    root.setProperty ("noBytes", juce::MemoryBlock(), nullptr);
    root.setProperty ("bytes", juce::MemoryBlock (1000, true), nullptr);
    root.setProperty ("void", juce::var(), nullptr);
    root.setProperty ("undefined", juce::var::undefined(), nullptr);
    // An array within an array, next to an empty one below, takes the check through its nested
    // values as well.
    juce::Array<juce::var> inner{ 2.5, juce::MemoryBlock (3, true) };
    root.setProperty ("array", juce::Array<juce::var>{ 1, "x", inner, juce::Array<juce::var>() }, nullptr);

    juce::ValueTree child ("CHILD");
    child.setProperty ("int", 1, nullptr);
    juce::ValueTree grandChild ("GRAND_CHILD");
    grandChild.appendChild (juce::ValueTree ("LEAF"), nullptr);
    child.appendChild (grandChild, nullptr);
    root.appendChild (child, nullptr);
    // A second node of an earlier type makes a name occur twice among siblings.
    root.appendChild (juce::ValueTree ("CHILD"), nullptr);
    return root;
}
} // namespace

TEST (BinaryTreeCheck, AcceptsWhatJuceWrites)
{
    const auto tree = everyKindOfValue();
    const auto bytes = written (tree);
    // Stops here on a refusal, as the comparison of the read tree would add nothing.
    ASSERT_TRUE (readable (bytes));
    // Acceptance alone could hide a misread value; the equivalence shows that the checked path
    // also returns the same tree.
    EXPECT_TRUE (readCheckedBinaryTree (bytes.getData(), bytes.getSize()).isEquivalentTo (tree));

    const auto patch = writePatchStream (vemla::orvek::testing::normalisedRack (vemla::orvek::testing::makeRichRack()));
    EXPECT_TRUE (readable (patch));

    // JUCE's reader ignores what follows the tree, so the check does too.
    auto padded = bytes;
    // Eight letters without the closing zero: the extra bytes need not form anything readable.
    padded.append ("trailing", 8);
    EXPECT_TRUE (readable (padded));
}

TEST (BinaryTreeCheck, EveryCutShortStreamIsRefused)
{
    const auto bytes = written (everyKindOfValue());
    // Covers each length from 0 to one byte short of the whole. The tree ends exactly at the last
    // byte, so even the longest of these lacks something.
    for (size_t size = 0; size < bytes.getSize(); ++size)
        EXPECT_FALSE (isReadableBinaryTree (bytes.getData(), size)) << size << " of " << bytes.getSize() << " bytes";
    // The null pointer comes with a size of 10, so a test of the size alone would go on to read
    // through it.
    EXPECT_FALSE (isReadableBinaryTree (nullptr, 10));
}

TEST (BinaryTreeCheck, RefusesCraftedCountsAndLengths)
{
    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
    };
    // Most cases break one rule and keep the rest well formed, so that another test is less likely
    // to hide a missing one. In the hand-written counts, 4, 0xff, 0xff, 0xff, 0x7f means four
    // bytes, lowest first: 0x7fffffff, or 2^31-1.
    const std::vector<Case> cases = {
        // Seven bytes that keep JUCE's reader busy for minutes.
        { "property count 2^31-1", Stream().name ("A").bytes ({ 4, 0xff, 0xff, 0xff, 0x7f }).block() },
        { "child count 2^31-1", Stream().name ("A").count (0).bytes ({ 4, 0xff, 0xff, 0xff, 0x7f }).block() },
        { "child count above the bytes left", Stream().name ("A").count (0).count (3).leaf().leaf().block() },
        { "property count above the bytes left", Stream().name ("A").count (2).name ("v").count (0).count (0).block() },
        { "negative property count", Stream().name ("A").bytes ({ 0x81, 1 }).count (0).block() },
        { "negative child count", Stream().name ("A").count (0).bytes ({ 0x81, 1 }).block() },
        { "count of five bytes", Stream().name ("A").bytes ({ 5, 0, 0, 0, 0, 0 }).count (0).block() },
        { "count of 2^31", Stream().name ("A").count (0).bytes ({ 4, 0, 0, 0, 0x80 }).block() },
        { "empty root type", Stream().leaf ("").block() },
        { "empty child type", Stream().name ("A").count (0).count (2).leaf ("").leaf().block() },
        { "empty property name", Stream().name ("A").count (1).name ("").value (1).count (0).block() },
        { "type without terminator", Stream().bytes ({ 'A', 'B' }).block() },
        { "name over the length limit",
          Stream().leaf (juce::String::repeatedString ("n", limits::maxNameBytes + 1)).block() },
        { "text longer than the bytes left", nodeWithValue (
                                                 [] (auto& s) {
                                                     // Announces 60,000 bytes and supplies four: the
                                                     // marker, two letters and the closing zero.
                                                     s.count (60000).bytes ({ 5, 'h', 'i', 0 });
                                                 }) },
        { "text without terminator", nodeWithValue (
                                         [] (auto& s) {
                                             // The length of 3 agrees with the marker and two
                                             // letters, so only the missing zero byte is wrong.
                                             s.count (3).bytes ({ 5, 'h', 'i' });
                                         }) },
        { "text of no bytes", nodeWithValue ([] (auto& s) { s.count (1).bytes ({ 5 }); }) },
        { "text over the length limit",
          nodeWithValue ([] (auto& s) { s.value (juce::String::repeatedString ("t", limits::maxTextBytes)); }) },
        { "block longer than the bytes left", nodeWithValue (
                                                  [] (auto& s) {
                                                      // The first five bytes are the length, 0x0fffffff or
                                                      // 268,435,455; a marker and two bytes of data
                                                      // follow.
                                                      s.bytes ({ 4, 0xff, 0xff, 0xff, 0x0f, 8, 1, 2 });
                                                  }) },
        { "block over the length limit",
          nodeWithValue ([] (auto& s) { s.value (juce::MemoryBlock ((size_t) limits::maxBlockBytes + 1, true)); }) },
        { "int of two bytes", nodeWithValue (
                                  [] (auto& s) {
                                      // The length agrees with the marker and one byte of payload,
                                      // but an int needs four.
                                      s.count (2).bytes ({ 1, 7 });
                                  }) },
        { "double of five bytes", nodeWithValue (
                                      [] (auto& s) {
                                          // Marker and four bytes again match the length, while a
                                          // double needs eight.
                                          s.count (5).bytes ({ 4, 0, 0, 0, 0 });
                                      }) },
        { "bool with a payload", nodeWithValue (
                                     [] (auto& s) {
                                         // JUCE keeps true and false in the marker itself, so a
                                         // bool has a length of 1 and nothing after it.
                                         s.count (2).bytes ({ 2, 1 });
                                     }) },
        { "int cut short", Stream().name ("A").count (1).name ("v").count (5).bytes ({ 1, 0, 0 }).block() },
        { "unknown marker", nodeWithValue (
                                [] (auto& s) {
                                    s.count (2).bytes ({ 10, 0 });
                                }) },
        { "array size unlike its content", nodeWithValue (
                                               [] (auto& s) {
                                                   s.count (9).bytes ({ 7, 1, 5, 1, 1, 2, 3, 4, 5, 6 });
                                               }) },
        { "array element count 2^31-1", nodeWithValue (
                                            [] (auto& s) {
                                                // The length of 6 is right for the marker and the
                                                // five-byte element count. The count itself promises
                                                // elements that are not there.
                                                s.count (6).bytes ({ 7, 4, 0xff, 0xff, 0xff, 0x7f });
                                            }) },
        { "nesting 60,000 deep", nested (60000) },
        { "nesting one past the limit", nested (limits::maxDepth + 1) },
    };
    for (auto& c : cases)
    {
        EXPECT_FALSE (readable (c.bytes)) << c.what;
        // The two readers built on the check must refuse too, with an invalid tree and an empty
        // optional, so the same bytes are tried at three entrances.
        EXPECT_FALSE (readCheckedBinaryTree (c.bytes.getData(), c.bytes.getSize()).isValid()) << c.what;
        EXPECT_FALSE (readHostStateStream (c.bytes.getData(), c.bytes.getSize()).has_value()) << c.what;
    }
}

// Tries a limit with the largest accepted size and with one more, so a shift of one in either
// direction fails. The refused side of the depth limit is among the crafted streams above.
TEST (BinaryTreeCheck, LimitsOnDepthNodesPropertiesAndNames)
{
    auto withProperties = [] (int count, bool distinct)
    {
        juce::ValueTree node ("A");
        // The trailing index makes each name different. A repeated name would overwrite a property
        // instead of adding one, and the node would stay below the intended count.
        for (int i = 0; i < count; ++i)
            node.setProperty ("p" + juce::String (distinct ? i : i % 8) + "_" + juce::String (i), i, nullptr);
        return node;
    };
    auto withChildren = [] (int count, std::function<juce::ValueTree (int)> make)
    {
        juce::ValueTree root ("ROOT");
        // A fresh node is made for each place because a ValueTree node can have one parent at a
        // time.
        for (int i = 0; i < count; ++i)
            root.appendChild (make (i), nullptr);
        return root;
    };
    auto propertiesNamed = [] (int first, int count)
    {
        juce::ValueTree node ("A");
        // Names run from first onwards: a first of 32 and a count of 32 give n32 to n63. Starting
        // each child at i * 32 therefore keeps the names of different children apart.
        for (int i = 0; i < count; ++i)
            node.setProperty ("n" + juce::String (first + i), 0, nullptr);
        return node;
    };

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
        bool accepted;
    };
    const int perNode = limits::maxPropertiesPerNode;
    // In the name cases 31 children with 32 names and one with 30 make 1022; "ROOT" and "A" bring
    // that to 1024, which passes, and one more name gives 1025. In the node cases the root counts
    // too, so maxNodes - 1 children reach the limit exactly.
    const std::vector<Case> cases = {
        { "deepest nesting", nested (limits::maxDepth), true },
        { "most properties in a node", written (withProperties (perNode, true)), true },
        { "one property too many", written (withProperties (perNode + 1, true)), false },
        // The root's type and each child's "A" are names too.
        { "most distinct names",
          written (withChildren (32, [&] (int i) { return propertiesNamed (i * 32, i == 31 ? 30 : 32); })), true },
        { "one distinct name too many",
          written (withChildren (32, [&] (int i) { return propertiesNamed (i * 32, i == 31 ? 31 : 32); })), false },
        { "most nodes", written (withChildren (limits::maxNodes - 1, [] (int) { return juce::ValueTree ("A"); })),
          true },
        { "one node too many", written (withChildren (limits::maxNodes, [] (int) { return juce::ValueTree ("A"); })),
          false },
    };
    for (auto& c : cases)
        EXPECT_EQ (readable (c.bytes), c.accepted) << c.what;
}
