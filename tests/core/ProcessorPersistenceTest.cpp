// The rack leaving and entering the processor: patch files (every message, a failed load that
// changes nothing, a load that is one undo step, saving that writes all or nothing) and host
// state (the tree alone, its round trip, and bytes that cannot be read).

#include "core/PatchFileContainer.h"
#include "core/PatchStream.h"
#include "core/PatchTree.h"
#include "core/ProcessorTestRig.h"
#include "core/RackStore.h"
#include "support/GrainBankFixtures.h"
#include "support/PatchFileFixtures.h"
#include "support/PatchFixtures.h"
#include "support/RackComparison.h"
#include "support/SampleFixtures.h"
#include "support/ValueTreeComparison.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
// The module and the parameter that giveHistory() edits to build up its undo entries.
constexpr std::uint32_t vcoId = 2;
constexpr std::uint8_t fineParameter = 1;

// The default patch with one more lfo and a wider rack, so that a loaded rack shows.
RackState fileRack()
{
    // The extra lfo makes nine modules and the width becomes 120 columns; the schema test below
    // checks both numbers.
    RackStore store;
    auto rack = store.copyState();
    addDefaultPatchModule (rack, rack.nextModuleId++, ModuleType::lfo, 60, 1);
    rack.columns = 120;
    return rack;
}

// What the patch does not store: the processor's binding generations and the sequencers' fill
// masks.
RackState withoutGenerations (RackState rack)
{
    // Works on a copy, so the caller's rack keeps its generations. They count bindings made in one
    // processor and would differ between two equal racks.
    for (auto& slot : rack.hostControls)
        slot.bindingGeneration = 0;
    for (auto& placement : rack.placements)
    {
        if (placement.sequencerBank == nullptr || placement.sequencerBank->fillMask == 0)
            continue;
        // The bank is shared with the rack this one was copied from. It is therefore copied,
        // cleared and wrapped anew; a change in place would reach the caller's rack as well.
        auto bank = *placement.sequencerBank;
        bank.fillMask = 0;
        placement.sequencerBank = makeSharedSequencerBank (bank);
    }
    return rack;
}

// A rack as installed: a bound parameter takes its host control's value, turned back into the
// parameter's units (which may move it in its last bits).
RackState installed (RackState rack)
{
    // Normalised first, so that the bindings followed below belong to the rack in its final form.
    rack = normalisedRack (std::move (rack));
    // Module 0 marks an unbound slot. For a bound one the host value wins over the stored
    // parameter, as it does when the processor installs a rack.
    for (const auto& slot : rack.hostControls)
        if (slot.module != 0)
            rack.findPlacement (slot.module)->parameters[slot.parameter] =
                getParameterDescriptor (slot.type, slot.parameter)->fromNormalisedClamped (slot.value);
    return withoutGenerations (rack);
}

// Takes the block by value, so the valid bytes stay intact for the next case that damages them.
juce::MemoryBlock edited (juce::MemoryBlock block, const std::function<void (juce::MemoryBlock&)>& edit)
{
    edit (block);
    return block;
}

juce::MemoryBlock fileWithModule (const std::function<void (juce::ValueTree&)>& edit)
{
    // The container and the schema are in order and the module has an id, so a failure comes from
    // what the edit puts into the module.
    auto root = patchRootWithSchema (6);
    juce::ValueTree module ("MODULE");
    module.setProperty ("id", (juce::int64) 1, nullptr);
    edit (module);
    root.appendChild (module, nullptr);
    return patchFileBytesOf (streamOf (root));
}

// A patch file whose one grain-citadel holds bytes as its bank with that index.
juce::MemoryBlock fileWithGrainBank (int bank, const juce::MemoryBlock& bytes)
{
    return fileWithModule (
        [&] (juce::ValueTree& m)
        {
            m.setProperty ("type", 90, nullptr);
            m.setProperty ("grainBank" + juce::String (bank), bytes, nullptr);
        });
}

// One NaN or infinity in any channel is enough to fail; an empty buffer passes.
bool allFinite (const juce::AudioBuffer<float>& audio)
{
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            if (! std::isfinite (audio.getSample (c, i)))
                return false;
    return true;
}

// What must not move when a load or a restore fails.
struct Untouched
{
    // Records the state at construction, so it has to be made directly before the call under test
    // and checked directly after it.
    explicit Untouched (OrvekProcessor& p)
        : processor (p), rack (p.rackStore.copyState()), revision (p.rackStore.getRevision()),
          undos (p.undoEntries().size()), redos (p.redoEntries().size()), token (p.documentToken),
          sequence (p.engine->publicationSequence)
    {
    }

    // The rack comparison finds changed content; the revision and the sequence also find a write
    // or a publication that left the content equal.
    void check() const
    {
        expectSameRack (processor.rackStore.copyState(), rack);
        EXPECT_EQ (processor.rackStore.getRevision(), revision);
        EXPECT_EQ (processor.undoEntries().size(), undos);
        EXPECT_EQ (processor.redoEntries().size(), redos);
        EXPECT_EQ (processor.documentToken, token);
        EXPECT_EQ (processor.engine->publicationSequence, sequence);
    }

    // A reference to the live processor, while the members below are copies from the time of
    // construction.
    OrvekProcessor& processor;
    RackState rack;
    std::uint64_t revision;
    size_t undos, redos;
    // The token would show a new document, the sequence a command or a publication sent to the
    // engine.
    std::uint64_t token, sequence;
};

// A processor with something to lose: its own rack, one undo and one redo entry.
void giveHistory (ProcessorRig& rig)
{
    auto& p = *rig.processor;
    rig.install (fileRack());
    // Each checkpoint is taken before its edit, so undoing returns to the value ahead of that
    // edit.
    for (float fine : { 0.1f, 0.2f })
    {
        p.pushUndoCheckpoint();
        p.setModuleParameter (vcoId, fineParameter, fine);
    }
    // Turns the second of two undo entries into a redo entry, which leaves one of each.
    p.undo();
    ASSERT_EQ (p.undoEntries().size(), 1u);
    ASSERT_EQ (p.redoEntries().size(), 1u);
}

// Goes through the same call the host uses to save, so the bytes are what a session would store.
juce::MemoryBlock stateOf (OrvekProcessor& p)
{
    juce::MemoryBlock state;
    p.getStateInformation (state);
    return state;
}
} // namespace

TEST (ProcessorPatchFiles, EveryFailedLoadGivesItsMessageAndChangesNothing)
{
    const auto valid = patchFileBytesOf (writePatchStream (fileRack()));
    // A bank that would otherwise be readable; one changed word makes its two statements of
    // quality disagree.
    auto mismatchedBank = makeGrainBankBlob (1, 1);
    mismatchedBank[8] = 0; // "stat" says stereo, the header mono
    struct Case
    {
        const char* what;
        std::optional<juce::MemoryBlock> content; // none: no file at all
        juce::String message;                     // a message ending in ": " is followed by the system's reason
    };
    // The first cases damage the container: 47 bytes is one short of the header, the version
    // stands at byte 8 and the payload length at byte 12. The later ones are wrapped in a correct
    // container, so length and checksum pass and the content itself must be refused. The bank
    // sizes 10 and 6 are not multiples of four; 131,076 is one, but exceeds the limit by 4.
    const Case cases[] = {
        { "no file", std::nullopt, "Could not open the patch file: " },
        { "47 bytes", juce::MemoryBlock (valid.getData(), 47),
          "The patch file is incomplete or exceeds the 8 MB limit." },
        { "48 bytes with a stored length of 0",
          edited (juce::MemoryBlock (valid.getData(), 48), [] (auto& b) { putLittleEndian32 (b, 12, 0); }),
          "The patch file has an invalid payload length." },
        { "one byte after the payload", edited (valid, [] (auto& b) { b.append ("", 1); }),
          "The patch file has an invalid payload length." },
        { "another magic", edited (valid, [] (auto& b) { b[0] = 'X'; }),
          "This is not a Vemla Modular Orvek patch file." },
        { "version 2", edited (valid, [] (auto& b) { putLittleEndian32 (b, 8, 2); }),
          "This patch-file version is not supported by this build." },
        { "one payload byte flipped", edited (valid, [] (auto& b) { b[60] ^= 0x04; }),
          "The patch file is damaged: its checksum does not match." },
        { "a payload that is no tree", patchFileBytesOf (juce::MemoryBlock ("not a tree", 10)),
          "The file does not contain a valid Orvek rack." },
        { "a tree of another type", patchFileBytesOf (streamOf (juce::ValueTree ("SOMETHING"))),
          "The file does not contain a valid Orvek rack." },
        { "a crafted deep tree", patchFileBytesOf (nestedTreeBytes (60000)),
          "The file does not contain a valid Orvek rack." },
        { "schema 7", patchFileBytesOf (streamOf (patchRootWithSchema (7))),
          "The rack in this file requires an unsupported patch version." },
        { "a module of type 120", fileWithModule ([] (auto& m) { m.setProperty ("type", 120, nullptr); }),
          "The patch contains a module unavailable in this build." },
        { "a matrix sequencer without its data", fileWithModule ([] (auto& m) { m.setProperty ("type", 18, nullptr); }),
          "The patch contains unsupported or damaged sequencer data." },
        { "a grain bank of 10 bytes", fileWithGrainBank (1, juce::MemoryBlock (10, true)),
          "The rack in this patch file could not be read." },
        { "a grain bank of 6 bytes as bank C", fileWithGrainBank (2, juce::MemoryBlock (6, true)),
          "The rack in this patch file could not be read." },
        { "a grain bank over 131,072 bytes", fileWithGrainBank (0, juce::MemoryBlock (131076, true)),
          "The rack in this patch file could not be read." },
        { "a grain bank whose stored quality disagrees", fileWithGrainBank (3, littleEndianWords (mismatchedBank)),
          "The rack in this patch file could not be read." },
    };

    TemporaryFolder folder;
    ProcessorRig rig (2, 2, 48000.0, 64);
    auto& p = *rig.processor;
    // Done once for all cases. Since each failed load must leave everything as it was, the history
    // is still there for the next one.
    giveHistory (rig);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = folder.file ("case.vmopatch");
        // Removes the previous case's file, so that the case without content really meets a
        // missing file.
        file.deleteFile();
        if (c.content)
        {
            const auto* bytes = static_cast<const std::uint8_t*> (c.content->getData());
            writeBytes (file, std::vector<std::uint8_t> (bytes, bytes + c.content->getSize()));
        }

        // Taken anew for each case, so a change is reported under the case that made it.
        const Untouched before (p);
        const auto message = p.loadPatchFile (file);
        if (c.message.endsWith (": "))
        {
            EXPECT_TRUE (message.startsWith (c.message)) << message;
            // The prefix alone is not enough; a reason from the system has to follow it.
            EXPECT_GT (message.length(), c.message.length());
        }
        else
        {
            EXPECT_EQ (message, c.message);
        }
        before.check();
    }

    // Still playing: a note through the default voice.
    const auto out = rig.render (4800, 64, { { 0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) } });
    EXPECT_TRUE (allFinite (out));
    // Measures the second half of the 4,800 samples, 50 ms after the start, so a click at the
    // note's onset cannot pass for sound.
    EXPECT_GT (out.getRMSLevel (0, 2400, 2400), 0.001f);
}

TEST (ProcessorPatchFiles, ALoadIsOneUndoStepOfANewDocument)
{
    TemporaryFolder folder;
    ProcessorRig rig (2, 2, 48000.0, 64);
    auto& p = *rig.processor;
    const auto file = folder.file ("loaded.vmopatch");
    ASSERT_EQ (writePatchFileContainer (file, writePatchStream (fileRack())), "");
    // The history comes before the load, so that the load has a redo entry to clear and an undo
    // entry to keep.
    giveHistory (rig);

    // The rack with the host controls' values folded in, which is what undoing the load should
    // bring back.
    const auto before = p.getCurrentRack();
    const auto epoch = p.engine->epochCounter;
    ASSERT_EQ (p.loadPatchFile (file), "");

    expectSameRack (withoutGenerations (p.rackStore.copyState()), installed (fileRack()));
    // The entry from before plus one for the load. Undoing must be possible across documents, so
    // the older entry is not dropped.
    EXPECT_EQ (p.undoEntries().size(), 2u);
    EXPECT_TRUE (p.redoEntries().empty());
    // One step means one publication as a new document; a load that published twice would restart
    // the engine twice.
    EXPECT_EQ (p.engine->epochCounter, epoch + 1);
    EXPECT_GT (p.documentToken, 1u);

    // One undo has to bring back the whole previous rack, not a part of it.
    p.undo();
    expectSameRack (withoutGenerations (p.rackStore.copyState()), withoutGenerations (before));
    EXPECT_TRUE (allFinite (rig.render (512, 64)));
}

TEST (ProcessorPatchFiles, SavingWritesTheRackAsHeardOrNothing)
{
    TemporaryFolder folder;
    ProcessorRig rig (2, 2, 48000.0, 64);
    auto& p = *rig.processor;
    // Moves the host control and leaves the rack's own parameter to be brought up to date by the
    // save.
    p.hostControls[1]->setValueNotifyingHost (0.9f); // the vcf's cutoff

    const auto target = folder.file ("rack.vmopatch");
    // If the save wrote over the old bytes without shortening the file, the rest of them would
    // remain at the end and the comparison of the content would fail.
    writeBytes (target, std::vector<std::uint8_t> (20000, 0x55)); // an older, longer file
    ASSERT_EQ (p.savePatchFile (target), "");

    // The file is the container around exactly the host state's bytes.
    juce::MemoryBlock content, payload;
    ASSERT_TRUE (target.loadFileAsData (content));
    ASSERT_EQ (readPatchFileContainer (target, payload), "");
    EXPECT_EQ (content, patchFileBytesOf (payload));
    EXPECT_EQ (payload, stateOf (p));
    const auto saved = readHostStateStream (payload.getData(), payload.getSize());
    ASSERT_TRUE (saved.has_value());
    // The saved cutoff is the host's 0.9 turned into the parameter's units, not the value the rack
    // was built with.
    EXPECT_FLOAT_EQ (saved->findPlacement (3)->parameters[0],
                     getParameterDescriptor (ModuleType::vcf, 0)->fromNormalisedClamped (0.9f));
    // The target is the one entry in the folder, so saving leaves no temporary file beside it.
    EXPECT_EQ (folder.path().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

    // Places that cannot take a file: the message, and nothing written anywhere.
    const auto aFile = folder.file ("plain.txt");
    // A file of one byte that serves as a false folder below. It raises the number of entries to
    // two, the count each failed save must preserve.
    writeBytes (aFile, { 'x' });
    struct Case
    {
        const char* what;
        juce::File file;
        juce::String message;
    };
    const Case cases[] = {
        { "no name", juce::File(), "Choose a patch filename in a writable folder." },
        { "a folder", folder.path(), "Choose a patch filename in a writable folder." },
        { "inside a plain file", aFile.getChildFile ("rack.vmopatch"), "Could not create the patch file: " },
        { "in a folder that does not exist", folder.file ("none/rack.vmopatch"), "Could not create the patch file: " },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto message = p.savePatchFile (c.file);
        // A message ending in a colon and a space is compared as a prefix, since the system's
        // reason follows it; the others must match in full.
        EXPECT_TRUE (message == c.message || (c.message.endsWith (": ") && message.startsWith (c.message))) << message;
        EXPECT_EQ (folder.path().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);
        EXPECT_EQ (aFile.getSize(), 1);
    }
    // The earlier save must survive the failed ones byte for byte.
    juce::MemoryBlock unchanged;
    ASSERT_TRUE (target.loadFileAsData (unchanged));
    EXPECT_EQ (unchanged, content);
}

//==============================================================================
TEST (ProcessorHostState, AFreshInstanceSavesTheDefaultPatchTree)
{
    ProcessorRig rig;
    const auto state = stateOf (*rig.processor);
    // Host state is the tree's own stream without the patch file's header, so JUCE can read it
    // directly.
    const auto saved = juce::ValueTree::readFromData (state.getData(), state.getSize());

    RackStore store;
    // Numbers within 1.0e-6 are accepted but listed in nearlyEqual, which lets the loop below
    // check where they occur.
    const auto comparison = compareTrees (saved, writePatchTree (store.copyState()), 1.0e-6);
    EXPECT_TRUE (comparison.matches()) << comparison.differences.joinIntoString ("\n");
    // Only a bound parameter, turned into its host value and back, may move in its last bits.
    for (const auto& where : comparison.nearlyEqual)
        EXPECT_TRUE (where.endsWith (".p0")) << where;
}

TEST (ProcessorHostState, RestoringItsOwnStateGivesTheSameRackAndTheSameBytes)
{
    ProcessorRig rig (2, 2, 48000.0, 64);
    auto& p = *rig.processor;
    // Normalised beforehand, so that differences after the restore are not just the installation
    // tidying the rack.
    rig.install (normalisedRack (makeRichRack()));
    p.hostControls[0]->setValueNotifyingHost (0.37f);  // bound
    // An unbound control moves no parameter, so its value survives only if the state stores it
    // separately.
    p.hostControls[20]->setValueNotifyingHost (0.61f); // unbound
    rig.render (512, 64);

    const auto first = stateOf (p);
    const auto heard = p.getCurrentRack();
    // Gives the history an entry, without which the check for an empty undo list after the restore
    // would prove nothing.
    p.pushUndoCheckpoint();

    p.setStateInformation (first.getData(), (int) first.getSize());
    expectSameRack (withoutGenerations (p.rackStore.copyState()), withoutGenerations (heard));
    EXPECT_FLOAT_EQ (p.hostControls[0]->getValue(), 0.37f);
    EXPECT_FLOAT_EQ (p.hostControls[20]->getValue(), 0.61f);
    // Unlike a patch file, which adds an undo step, restored host state starts with an empty
    // history.
    EXPECT_TRUE (p.undoEntries().empty());

    rig.render (512, 64);
    const auto second = stateOf (p);
    if (second != first)
    {
        // Bytes may differ only where a bound parameter went through its host value again.
        const auto comparison = compareTrees (juce::ValueTree::readFromData (second.getData(), second.getSize()),
                                              juce::ValueTree::readFromData (first.getData(), first.getSize()), 1.0e-6);
        EXPECT_TRUE (comparison.matches()) << comparison.differences.joinIntoString ("\n");
        // If the bytes differ, the comparison has to name the number that moved; a difference it
        // cannot place is a failure.
        EXPECT_FALSE (comparison.nearlyEqual.isEmpty());
    }
}

TEST (ProcessorHostState, BytesThatCannotBeReadLeaveTheRackPlaying)
{
    const auto valid = writePatchStream (fileRack());
    // Readable as a tree and of the right type and schema, so the refusal has to come from the
    // bank of 10 bytes.
    auto withBadBank = patchRootWithSchema (6);
    {
        juce::ValueTree module ("MODULE");
        module.setProperty ("id", (juce::int64) 1, nullptr);
        module.setProperty ("type", 90, nullptr);
        module.setProperty ("grainBank0", juce::MemoryBlock (10, true), nullptr);
        withBadBank.appendChild (module, nullptr);
    }
    // The fixed seed gives the same garbage in each run, so a failure can be repeated.
    juce::Random random (7);
    juce::MemoryBlock garbage (4096);
    random.fillBitsRandomly (garbage.getData(), garbage.getSize());

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
    };
    // The cases go from bytes that are no tree to trees that are no rack. The one with the
    // property count gives its length of 7 because the literal contains a zero byte: two bytes of
    // name, one that says the count takes four bytes, then the count. A reader that reserved room
    // for that many properties would run out of memory.
    const Case cases[] = {
        { "nothing", juce::MemoryBlock() },
        { "garbage", garbage },
        { "the first half of a state", juce::MemoryBlock (valid.getData(), valid.getSize() / 2) },
        { "all but the last byte", juce::MemoryBlock (valid.getData(), valid.getSize() - 1) },
        { "60,000 nested nodes", nestedTreeBytes (60000) },
        { "a property count of 2^31 - 1", juce::MemoryBlock ("A\0\x04\xff\xff\xff\x7f", 7) },
        { "a tree of another type", streamOf (juce::ValueTree ("SOMETHING")) },
        { "a grain bank of 10 bytes", streamOf (withBadBank) },
    };

    ProcessorRig rig (2, 2, 48000.0, 64);
    auto& p = *rig.processor;
    giveHistory (rig);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A refusal must also leave undo, redo and token alone, although a successful restore
        // clears the history.
        const Untouched before (p);
        // Refused, so the host hears that nothing was restored.
        EXPECT_FALSE (p.restoreHostState (c.bytes.getData(), (int) c.bytes.getSize()));
        before.check();
    }

    // Still playing: a note through the default voice.
    const auto out = rig.render (4800, 64, { { 0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) } });
    EXPECT_TRUE (allFinite (out));
    EXPECT_GT (out.getRMSLevel (0, 2400, 2400), 0.001f);
}

TEST (ProcessorHostState, AnySchemaOfThePatchTypeIsApplied)
{
    // Two values on either side of 6. Host state with schema 7 is applied, while a patch file with
    // the same schema is refused.
    for (int schema : { 0, 5, 7, 100 })
    {
        SCOPED_TRACE (schema);
        // A new processor for each schema, so the bindings and columns of the previous round
        // cannot satisfy the checks.
        ProcessorRig rig;
        auto& p = *rig.processor;
        // The tree is written in the current form and then relabelled, so the number is the one
        // thing that differs between the rounds.
        auto root = writePatchTree (fileRack());
        root.setProperty ("schema", schema, nullptr);
        const auto bytes = streamOf (root);
        EXPECT_TRUE (p.restoreHostState (bytes.getData(), (int) bytes.getSize()));
        const auto live = p.rackStore.copyState();
        EXPECT_EQ (live.columns, 120);
        // The eight modules of the default patch and the added lfo.
        EXPECT_EQ (live.placements.size(), 9u);
        // Below schema 6 the host-control bindings are not read.
        EXPECT_EQ (live.hostControls[0].module, schema >= 6 ? 2u : 0u);
    }
}
