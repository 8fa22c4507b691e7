// Undo and redo through the processor: 64 entries each way with the oldest dropped, and the
// document tokens that decide whether a step keeps the engine's module state or starts afresh.

#include "core/PatchFileContainer.h"
#include "core/PatchStream.h"
#include "core/ProcessorTestRig.h"
#include "core/RackStore.h"
#include "support/SampleFixtures.h"

#include <gtest/gtest.h>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
constexpr std::uint32_t vcoId = 2;
constexpr std::uint8_t fineParameter = 1; // unbound in the default patch, -1..1

float fineAfterEdit (int edit)
{
    return 0.01f * (float) edit;
}

float liveFine (OrvekProcessor& p)
{
    return p.rackStore.copyState().findPlacement (vcoId)->parameters[fineParameter];
}

// One user action as the editor makes it: a checkpoint, then the edit.
void editFine (OrvekProcessor& p, int number)
{
    p.pushUndoCheckpoint();
    ASSERT_TRUE (p.setModuleParameter (vcoId, fineParameter, fineAfterEdit (number)));
}

// The default patch with extra lfos appended.
RackState defaultPatchWithLfos (int count)
{
    RackStore store;
    auto rack = store.copyState();
    for (int i = 0; i < count; ++i)
        addDefaultPatchModule (rack, rack.nextModuleId++, ModuleType::lfo, 60 + 12 * i, 0);
    return rack;
}
} // namespace

TEST (UndoRedo, SixtyFourStepsEachWayWithTheOldestDropped)
{
    struct Case
    {
        const char* name;
        int edits, undos, redos;
        int editHeard; // the edit whose value the rack holds afterwards, 0 = none
        size_t undoLeft, redoLeft;
    };
    const Case cases[] = {
        { "more undos than edits stop at the start", 3, 5, 0, 0, 0, 3 },
        { "64 edits undo all the way", 64, 64, 0, 0, 0, 64 },
        { "the 65th edit drops the oldest", 65, 64, 0, 1, 0, 64 },
        { "after 70 edits the 65th undo does nothing", 70, 65, 0, 6, 0, 64 },
        { "redo brings every step back", 70, 64, 64, 70, 64, 0 },
        { "a redo too many does nothing", 70, 64, 65, 70, 64, 0 },
        { "undos and redos move one step each", 70, 10, 4, 64, 58, 6 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ProcessorRig rig (2, 2, 48000.0, 64);
        auto& p = *rig.processor;
        for (int i = 1; i <= c.edits; ++i)
            editFine (p, i);
        EXPECT_EQ (p.undoEntries().size(), (size_t) std::min (c.edits, 64));

        for (int i = 0; i < c.undos; ++i)
            p.undo();
        for (int i = 0; i < c.redos; ++i)
            p.redo();

        EXPECT_FLOAT_EQ (liveFine (p), fineAfterEdit (c.editHeard));
        EXPECT_EQ (p.undoEntries().size(), c.undoLeft);
        EXPECT_EQ (p.redoEntries().size(), c.redoLeft);
        // Every entry stays within one document here.
        EXPECT_EQ (p.documentToken, 1u);

        rig.render (64, 64);
        EXPECT_FLOAT_EQ (rig.engineParameter (vcoId, fineParameter), fineAfterEdit (c.editHeard));
    }
}

TEST (UndoRedo, EmptyListsChangeNothing)
{
    ProcessorRig rig;
    auto& p = *rig.processor;
    // Restoring host state empties both lists.
    editFine (p, 1);
    p.undo();
    editFine (p, 2);
    ASSERT_EQ (p.undoEntries().size(), 1u);
    const auto state = writePatchStream (p.rackStore.copyState());
    p.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_TRUE (p.undoEntries().empty());
    EXPECT_TRUE (p.redoEntries().empty());

    const auto revision = p.rackStore.getRevision();
    const auto sequence = p.engine->publicationSequence;
    p.undo();
    p.redo();
    EXPECT_EQ (p.rackStore.getRevision(), revision);
    EXPECT_EQ (p.engine->publicationSequence, sequence);
}

TEST (UndoRedo, DocumentTokensDecideBetweenKeepingAndResettingTheEngine)
{
    enum class Step
    {
        edit,
        loadFile,
        restoreHostState,
        undo,
        redo,
    };
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        std::uint64_t token;
        bool lastStepResets; // a new epoch: every module starts from scratch
        size_t undos, redos;
        size_t modules; // 8 default, 9 the file's rack, 10 the host's
    };
    using enum Step;
    const Case cases[] = {
        { "a loaded file is a new document", { edit, loadFile }, 2, true, 2, 0, 9 },
        { "undo of a load brings the earlier rack back as a new document for the engine",
          { edit, loadFile, undo },
          1,
          true,
          1,
          1,
          8 },
        { "the next undo stays within that document and keeps state",
          { edit, loadFile, undo, undo },
          1,
          false,
          0,
          2,
          8 },
        { "redo into the loaded document starts afresh again", { edit, loadFile, undo, redo }, 2, true, 2, 0, 9 },
        { "redo within the earlier document keeps state", { edit, loadFile, undo, undo, redo }, 1, false, 1, 1, 8 },
        { "edits inside a loaded document undo with state kept", { loadFile, edit, undo }, 2, false, 1, 1, 9 },
        { "a new edit after an undo empties redo", { edit, edit, undo, edit }, 1, false, 2, 0, 8 },
        { "host state starts a new document with empty lists",
          { edit, loadFile, undo, restoreHostState },
          4,
          true,
          0,
          0,
          10 },
    };

    TemporaryFolder folder;
    const auto file = folder.file ("three lfos.vmopatch");
    ASSERT_EQ (writePatchFileContainer (file, writePatchStream (defaultPatchWithLfos (1))), "");
    const auto hostState = writePatchStream (defaultPatchWithLfos (2));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ProcessorRig rig (2, 2, 48000.0, 64);
        auto& p = *rig.processor;
        int edits = 0;
        std::uint64_t epochBefore = 0, sequenceBefore = 0;
        for (auto step : c.steps)
        {
            epochBefore = p.engine->epochCounter;
            sequenceBefore = p.engine->publicationSequence;
            switch (step)
            {
            case edit:
                editFine (p, ++edits);
                break;
            case loadFile:
                ASSERT_EQ (p.loadPatchFile (file), "");
                break;
            case restoreHostState:
                p.setStateInformation (hostState.getData(), (int) hostState.getSize());
                break;
            case undo:
                p.undo();
                break;
            case redo:
                p.redo();
                break;
            }
            rig.render (64, 64);
        }

        EXPECT_EQ (p.documentToken, c.token);
        EXPECT_GT (p.engine->publicationSequence, sequenceBefore);
        EXPECT_EQ (p.engine->epochCounter > epochBefore, c.lastStepResets);
        EXPECT_EQ (p.undoEntries().size(), c.undos);
        EXPECT_EQ (p.redoEntries().size(), c.redos);
        EXPECT_EQ (p.rackStore.copyState().placements.size(), c.modules);
        // The engine plays what the store holds.
        for (const auto& placement : p.rackStore.copyState().placements)
            EXPECT_GE (p.engine->findModuleSlot (placement.id), 0) << placement.id;
    }
}

TEST (UndoRedo, AnUndoEntryNeverSharesABankWithTheLiveRack)
{
    ProcessorRig rig;
    auto& p = *rig.processor;
    auto rack = p.rackStore.copyState();
    addDefaultPatchModule (rack, 9, ModuleType::matrixSequencer, 60, 0);
    rig.install (rack);

    p.pushUndoCheckpoint();
    const auto live = p.rackStore.copyState().findPlacement (9)->sequencerBank;
    const auto saved = p.undoEntries().back().state.findPlacement (9)->sequencerBank;
    ASSERT_NE (saved, nullptr);
    EXPECT_NE (saved, live);
    EXPECT_EQ (*saved, *live);
}

// A rack computed from a copy of the live one (a workshop edit, a macro target, a duplicate) is
// applied only while the live rack is still of the copy's document: a state a host set meanwhile
// stays. Undo and redo replace the rack on purpose, also back in a document left and entered again.
TEST (UndoRedo, ARackComputedFromACopyNeverReplacesANewDocument)
{
    for (const bool newDocument : { false, true })
    {
        SCOPED_TRACE (newDocument ? "a host's state after the copy" : "no state after the copy");
        ProcessorRig rig;
        auto& p = *rig.processor;
        auto copy = p.getCurrentRack();
        copy.workshop.macros[0].name = "FROM THE COPY";
        if (newDocument)
            setStateAsHost (p, defaultPatchWithLfos (1));
        const auto live = p.rackStore.copyState();

        EXPECT_EQ (p.applyRackState (copy, true, false), ! newDocument);
        EXPECT_EQ (p.rackStore.copyState().workshop.macros[0].name == "FROM THE COPY", ! newDocument);
        EXPECT_EQ (p.rackStore.copyState().placements.size(), live.placements.size());

        // The processor's own whole-rack edits refuse the same way once their copy is older.
        ASSERT_EQ (p.rackStore.replaceState (copy, RackStore::Replace::ifDocumentUnchanged), ! newDocument);
    }

    // The same document left for a patch file and entered again by undo: a step within it still applies.
    TemporaryFolder folder;
    const auto file = folder.file ("lfo.vmopatch");
    ASSERT_EQ (writePatchFileContainer (file, writePatchStream (defaultPatchWithLfos (1))), "");
    ProcessorRig rig;
    auto& p = *rig.processor;
    const auto fineAtStart = liveFine (p);
    editFine (p, 1);
    ASSERT_EQ (p.loadPatchFile (file), "");
    const auto inFile = p.rackStore.copyState().document;
    p.undo(); // back into the first document, as a new one for the engine
    EXPECT_NE (p.rackStore.copyState().document, inFile);
    EXPECT_EQ (liveFine (p), fineAfterEdit (1));
    p.undo(); // the step within it
    EXPECT_EQ (liveFine (p), fineAtStart);
    p.redo();
    EXPECT_EQ (liveFine (p), fineAfterEdit (1));
}
