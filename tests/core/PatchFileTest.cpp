// Patch files: the container's exact bytes, every message of the writer and of the loader, and a
// rack that survives a file round trip.
#include "core/PatchFileContainer.h"
#include "core/PatchStream.h"
#include "core/PatchTree.h"
#include "support/PatchFileFixtures.h"
#include "support/PatchFixtures.h"
#include "support/RackComparison.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace vemla::orvek;
using vemla::orvek::testing::makeRichRack;
using vemla::orvek::testing::normalisedRack;
using vemla::orvek::testing::patchFileBytesOf;
using vemla::orvek::testing::patchRootWithSchema;
using vemla::orvek::testing::putLittleEndian32;
using vemla::orvek::testing::streamOf;

namespace
{
// Gives each test its own temporary folder. gtest builds a new fixture object per test, so files
// written by one test are not seen by the next, and counting the folder's entries is meaningful.
class PatchFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        temporary = std::make_unique<vemla::orvek::testing::TemporaryFolder> ("orvek-patch-file");
        folder = temporary->path();
        // A fatal failure in SetUp keeps gtest from running the test body, so no test writes to a
        // folder that is not there.
        ASSERT_TRUE (folder.isDirectory());
    }
    void TearDown() override { temporary.reset(); }

    // The default name is the same on each call, so a table of cases keeps overwriting one file.
    // Pass another name when two files must exist together.
    juce::File fileWith (const juce::MemoryBlock& content, const char* name = "fixture.vmopatch")
    {
        auto file = folder.getChildFile (name);
        // JUCE deletes the file when asked to fill it with nothing.
        EXPECT_TRUE (content.isEmpty() ? file.deleteFile() && file.create().wasOk()
                                       : file.replaceWithData (content.getData(), content.getSize()));
        return file;
    }

    // The whole load path short of installing: container, then payload.
    juce::String load (const juce::File& file, RackState* rack = nullptr)
    {
        juce::MemoryBlock payload;
        // The container is checked first and its error returned at once, so a payload is parsed
        // only after header, length and checksum have passed.
        if (auto error = readPatchFileContainer (file, payload); error.isNotEmpty())
            return error;
        RackState read;
        auto error = readPatchFilePayload (payload, read);
        // Copied on failure as well, so a caller that passes a rack must look at the message
        // before using it.
        if (rack != nullptr)
            *rack = read;
        return error;
    }

    // Owns the folder on disk; folder below is just its path and must not be used once this has
    // been reset.
    std::unique_ptr<vemla::orvek::testing::TemporaryFolder> temporary;
    juce::File folder;
};

// Wraps a schema 6 patch holding a single module in a correct container. Header and checksum are
// right, so an error from loading it can only come from the module that edit has shaped.
juce::MemoryBlock containerWithModule (std::function<void (juce::ValueTree&)> edit)
{
    auto root = patchRootWithSchema (6);
    juce::ValueTree module ("MODULE");
    // The id is set to 1 because the tree reader skips a module with id 0.
    module.setProperty ("id", (juce::int64) 1, nullptr);
    edit (module);
    root.appendChild (module, nullptr);
    return patchFileBytesOf (streamOf (root));
}

// Takes the block by value, so the edit works on a copy and the valid fixture can be used again
// for the next case.
juce::MemoryBlock edited (juce::MemoryBlock block, std::function<void (juce::MemoryBlock&)> edit)
{
    edit (block);
    return block;
}

// Built on first use and then shared, so the tests compare against the same bytes. The reference
// is const, which keeps one test from changing them for another.
const juce::MemoryBlock& validPayload()
{
    static const auto payload = writePatchStream (normalisedRack (makeRichRack()));
    return payload;
}
} // namespace

TEST_F (PatchFile, LoadFixturesGiveTheirExactMessages)
{
    const auto valid = patchFileBytesOf (validPayload());
    // A complete encoding of the default bank; the bad sequence case below uses no more than its
    // first 100 bytes.
    const auto damagedSequence = encodeSequencerBank (makeDefaultSequencerBank());

    struct Case
    {
        const char* what;
        juce::MemoryBlock content;
        // An empty message stands for success, as in the return values of the reader and the
        // writer.
        juce::String message;
    };
    // The offsets follow the header: magic in the first 8 bytes, version at 8, payload length at
    // 12, digest up to byte 47, payload from 48. The cases sit at the limits: 47 bytes is one
    // short of a header, and 8388657 is 48 + 8388608 + 1. The 48-byte case passes the size check
    // and fails on its length field, and editing byte 100 reaches only the checksum because the
    // earlier checks still hold.
    const std::vector<Case> cases = {
        { "valid", valid, "" },
        { "47 bytes", juce::MemoryBlock (valid.getData(), 47),
          "The patch file is incomplete or exceeds the 8 MB limit." },
        { "empty file", juce::MemoryBlock(), "The patch file is incomplete or exceeds the 8 MB limit." },
        { "over 8 MB and 48 bytes", edited (valid, [] (auto& b) { b.setSize (8388657, true); }),
          "The patch file is incomplete or exceeds the 8 MB limit." },
        { "wrong magic", edited (valid, [] (auto& b) { b[7] = 'X'; }),
          "This is not a Vemla Modular Orvek patch file." },
        { "version 2", edited (valid, [] (auto& b) { putLittleEndian32 (b, 8, 2); }),
          "This patch-file version is not supported by this build." },
        { "version 0", edited (valid, [] (auto& b) { putLittleEndian32 (b, 8, 0); }),
          "This patch-file version is not supported by this build." },
        { "48 bytes, length 0",
          edited (juce::MemoryBlock (valid.getData(), 48), [] (auto& b) { putLittleEndian32 (b, 12, 0); }),
          "The patch file has an invalid payload length." },
        { "length 0", edited (valid, [] (auto& b) { putLittleEndian32 (b, 12, 0); }),
          "The patch file has an invalid payload length." },
        { "length above 8 MB", edited (valid, [] (auto& b) { putLittleEndian32 (b, 12, 8388609); }),
          "The patch file has an invalid payload length." },
        { "one byte extra", edited (valid, [] (auto& b) { b.append ("", 1); }),
          "The patch file has an invalid payload length." },
        { "one byte missing", juce::MemoryBlock (valid.getData(), valid.getSize() - 1),
          "The patch file has an invalid payload length." },
        { "flipped payload byte", edited (valid, [] (auto& b) { b[100] ^= 0x01; }),
          "The patch file is damaged: its checksum does not match." },
        { "flipped digest byte", edited (valid, [] (auto& b) { b[47] ^= 0x80; }),
          "The patch file is damaged: its checksum does not match." },
        { "payload not a tree", patchFileBytesOf (juce::MemoryBlock ("garbage", 7)),
          "The file does not contain a valid Orvek rack." },
        { "another root type", patchFileBytesOf (streamOf (juce::ValueTree ("SOMETHING_ELSE"))),
          "The file does not contain a valid Orvek rack." },
        { "huge property count", patchFileBytesOf (juce::MemoryBlock ("A\0\x04\xff\xff\xff\x7f", 7)),
          "The file does not contain a valid Orvek rack." },
        { "schema 7", patchFileBytesOf (streamOf (patchRootWithSchema (7))),
          "The rack in this file requires an unsupported patch version." },
        { "schema 0", patchFileBytesOf (streamOf (patchRootWithSchema (0))),
          "The rack in this file requires an unsupported patch version." },
        { "no schema", patchFileBytesOf (streamOf (patchRootWithSchema ({}))),
          "The rack in this file requires an unsupported patch version." },
        { "schema 1", patchFileBytesOf (streamOf (patchRootWithSchema (1))), "" },
        { "module type 120", containerWithModule ([] (auto& m) { m.setProperty ("type", 120, nullptr); }),
          "The patch contains a module unavailable in this build." },
        { "module without type", containerWithModule ([] (auto&) {}),
          "The patch contains a module unavailable in this build." },
        { "bad sequence block",
          containerWithModule (
              [&] (auto& m)
              {
                  // Type 18 is matrix-sequencer, which must carry a sequence. A patch file with a
                  // missing or undecodable one is refused, while the tree reader on its own keeps
                  // the module without a bank.
                  m.setProperty ("type", 18, nullptr);
                  m.setProperty ("sequence", juce::MemoryBlock (damagedSequence.getData(), 100), nullptr);
              }),
          "The patch contains unsupported or damaged sequencer data." },
        { "sequencer without sequence", containerWithModule ([] (auto& m) { m.setProperty ("type", 18, nullptr); }),
          "The patch contains unsupported or damaged sequencer data." },
        { "grain bank of 10 bytes",
          containerWithModule (
              [] (auto& m)
              {
                  m.setProperty ("type", 90, nullptr);
                  // Banks are stored as 4-byte words, and 10 is not a multiple of 4. The tree
                  // reader then refuses the whole tree, which is why the general message appears
                  // and not one about a module.
                  m.setProperty ("grainBank1", juce::MemoryBlock (10, true), nullptr);
              }),
          "The rack in this patch file could not be read." },
    };
    for (auto& c : cases)
        EXPECT_EQ (load (fileWith (c.content)), c.message) << c.what;
}

TEST_F (PatchFile, FailedReadsLeaveThePayloadAndRackAlone)
{
    // A marker: it must come back unchanged, so a reader that cleared or partly filled its output
    // before failing would be caught.
    juce::MemoryBlock payload ("keep", 4);
    // The block is not initialised, and it need not be: 47 bytes is refused for its size before
    // the content matters.
    EXPECT_TRUE (readPatchFileContainer (fileWith (juce::MemoryBlock (47)), payload).isNotEmpty());
    EXPECT_EQ (payload, juce::MemoryBlock ("keep", 4));

    const auto missing = readPatchFileContainer (folder.getChildFile ("missing.vmopatch"), payload);
    EXPECT_TRUE (missing.startsWith ("Could not open the patch file: ")) << missing;
    // The rest of the message depends on the system, so the test asks just that some reason
    // follows the fixed prefix.
    EXPECT_GT (missing.length(), juce::String ("Could not open the patch file: ").length());

    RackState rack;
    // 99 differs from the default of 84 columns, so both an overwritten and a reset rack would
    // show.
    rack.columns = 99;
    EXPECT_EQ (readPatchFilePayload (streamOf (patchRootWithSchema (7)), rack),
               "The rack in this file requires an unsupported patch version.");
    EXPECT_EQ (rack.columns, 99);
}

TEST_F (PatchFile, HostStateAppliesAnySchemaThatAPatchFileRefuses)
{
    for (int schema : { 0, 7, 100 })
    {
        auto root = patchRootWithSchema (schema);
        // Proves that the tree was really read: a rack left at its defaults would have 84 columns.
        root.setProperty ("columns", 100, nullptr);
        const auto bytes = streamOf (root);
        const auto rack = readHostStateStream (bytes.getData(), bytes.getSize());
        ASSERT_TRUE (rack.has_value()) << schema;
        EXPECT_EQ (rack->columns, 100);
    }
    const auto other = streamOf (juce::ValueTree ("SOMETHING_ELSE"));
    EXPECT_FALSE (readHostStateStream (other.getData(), other.getSize()).has_value());
    // A null pointer with length 0 gives no rack, and so does another root type. The schema is the
    // one thing host state is lenient about here.
    EXPECT_FALSE (readHostStateStream (nullptr, 0).has_value());
}

TEST_F (PatchFile, WrittenFileIsHeaderAndPayloadExactly)
{
    const auto file = folder.getChildFile ("Untitled.vmopatch");
    ASSERT_EQ (writePatchFileContainer (file, validPayload()), "");

    juce::MemoryBlock content;
    ASSERT_TRUE (file.loadFileAsData (content));
    // Compares the whole file with bytes put together by the test helper, so a change in the order
    // or width of the header fields fails here even if reader and writer still agree with each
    // other.
    EXPECT_EQ (content, patchFileBytesOf (validPayload()));
    EXPECT_EQ (content.getSize(), 48 + validPayload().getSize());

    juce::MemoryBlock payload;
    EXPECT_EQ (readPatchFileContainer (file, payload), "");
    EXPECT_EQ (payload, validPayload());
}

TEST_F (PatchFile, WriterRefusesBadPayloadsAndTargetsAndWritesNothing)
{
    const auto target = folder.getChildFile ("a.vmopatch");
    struct Case
    {
        const char* what;
        juce::File file;
        juce::MemoryBlock payload;
        juce::String message;
    };
    const std::vector<Case> cases = {
        { "empty payload", target, juce::MemoryBlock(), "The patch is empty or exceeds the 8 MB patch-file limit." },
        { "payload over 8 MB", target, juce::MemoryBlock (8388609, true),
          "The patch is empty or exceeds the 8 MB patch-file limit." },
        { "no file name", juce::File(), validPayload(), "Choose a patch filename in a writable folder." },
        { "an existing folder", folder, validPayload(), "Choose a patch filename in a writable folder." },
    };
    for (auto& c : cases)
        EXPECT_EQ (writePatchFileContainer (c.file, c.payload), c.message) << c.what;

    // The parent folders do not exist and the writer must not create them; the entry count below
    // would show it if it did.
    const auto inMissingFolder =
        writePatchFileContainer (folder.getChildFile ("no/such/folder.vmopatch"), validPayload());
    EXPECT_TRUE (inMissingFolder.startsWith ("Could not create the patch file: ")) << inMissingFolder;

    // Must come before the successful write at the end. Zero entries means that the refused writes
    // left neither a target nor a temporary file behind.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_TRUE (folder.isDirectory());

    // The largest payload is written.
    EXPECT_EQ (writePatchFileContainer (target, juce::MemoryBlock (8388608, true)), "");
    // 8388608 is 8 * 1024 * 1024, so the limit itself is allowed and the refused case above is one
    // byte larger. The header does not count towards the limit.
    EXPECT_EQ (target.getSize(), 48 + 8388608);
}

TEST_F (PatchFile, SavingReplacesTheOldFileAndLeavesNoTemporaryFile)
{
    const auto file = fileWith (juce::MemoryBlock ("an older, longer file of some other kind", 40), "rack.vmopatch");
    const juce::MemoryBlock shortPayload ("x", 1);
    ASSERT_EQ (writePatchFileContainer (file, shortPayload), "");

    juce::MemoryBlock content;
    ASSERT_TRUE (file.loadFileAsData (content));
    // The new file is 49 bytes, 48 of header and 1 of payload, and nothing of the 40 old bytes may
    // remain.
    EXPECT_EQ (content, patchFileBytesOf (shortPayload));
    // The one entry is rack.vmopatch itself; a temporary file left beside it would make two.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST_F (PatchFile, NormalisedRackSurvivesSavingAndLoading)
{
    const auto original = normalisedRack (makeRichRack());
    const auto file = folder.getChildFile ("round trip.vmopatch");
    ASSERT_EQ (writePatchFileContainer (file, writePatchStream (original)), "");

    RackState loaded;
    ASSERT_EQ (load (file, &loaded), "");

    auto expected = original;
    // Binding generations are not stored in a patch and come back as 0, so the expected rack has
    // to be cleared to match.
    for (auto& slot : expected.hostControls)
        slot.bindingGeneration = 0;
    // Copies the bank out before changing it. The copied rack may share its bank with the
    // original, so the change goes into a new shared bank and not through the old pointer.
    auto bank = *expected.findPlacement (5)->sequencerBank;
    bank.fillMask = 0;
    expected.findPlacement (5)->sequencerBank = makeSharedSequencerBank (bank);
    // The loaded rack is normalised as well, so both sides are compared in the same form.
    expectSameRack (normalisedRack (loaded), expected);
}
