// The sample files panel: rows built from the rack and the request map, status words and texts,
// which repairs a row allows, and relinking through the real processor with files in a temporary
// folder (LOCATE ORIGINAL... through the chooser seam, RETRY SAVED FILE).
#include "editor/ChooserCapture.h"
#include "editor/EditorFixtures.h"
#include "editor/EditorSeams.h"
#include "editor/OrvekEditor.h"
#include "editor/PatchMenu.h"
#include "editor/SampleAssetPanel.h"
#include "support/SampleFixtures.h"

#include <gtest/gtest.h>

#include <array>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
constexpr std::uint32_t clipId = 3, hitsId = 4;
// 64 hex digits, the length of a written SHA-256 digest.
const juce::String someDigest = juce::String::repeatedString ("ab", 32);

SampleAssetReference linked (const juce::String& location, const juce::String& hash = someDigest)
{
    SampleAssetReference reference;
    reference.location = location;
    reference.hash = hash;
    // Some tests pass relative or Windows paths, which the normal File constructor rejects with a
    // debug assertion.
    reference.name = juce::File::createFileWithoutCheckingPath (location).getFileName();
    reference.frames = 96000;
    reference.sampleRate = 48000;
    reference.channels = 2;
    return reference;
}

// A VCO, a CLIP CELL #3 and a HIT CONSTELLATION #4.
RackState playersRack()
{
    auto rack = oneModuleRack();
    addDefaultPatchModule (rack, clipId, ModuleType::clipCell, 20, 0);
    addDefaultPatchModule (rack, hitsId, ModuleType::hitConstellation, 20, 1);
    // Modules added later must not reuse id 4.
    rack.nextModuleId = hitsId + 1;
    return rack;
}

// Reduces rows to (module, slot) pairs so that one comparison covers both which slots are listed
// and in what order.
std::vector<std::pair<std::uint32_t, int>> keysOf (const std::vector<SampleAssetRow>& rows)
{
    std::vector<std::pair<std::uint32_t, int>> keys;
    for (const auto& row : rows)
        keys.emplace_back (row.moduleId, (int) row.slot);
    return keys;
}

// Members are initialised in declaration order: the folder comes first because the two file paths
// are made from it, and it is destroyed last, after the processor that reads those files.
struct PanelBench
{
    explicit PanelBench (RackState rack = playersRack())
    {
        rig.install (std::move (rack));
        writeBytes (original, makePcm16WavBytes (8000, { 0, 1000, -1000, 0, 500 }));
        // The samples differ from the original's, so this file has another content hash and can
        // play the wrong file in a relink.
        writeBytes (other, makePcm16WavBytes (8000, { 0, 1, 2, 3 }));
    }

    OrvekProcessor& p() { return *rig.processor; }

    // Loads the original file into a slot (it becomes the slot's saved reference) and waits.
    void load (std::uint32_t module, int slot)
    {
        // A failed ASSERT leaves this helper, not the calling test, which would then carry on with
        // an empty slot.
        ASSERT_TRUE (p().requestSampleLoad (module, slot, original, false));
        ASSERT_TRUE (waitForDecodes (p().sampleAssets));
    }

    void answerChooser (const juce::File& chosen) { chooser.answer (chosen); }

    TemporaryFolder folder;
    juce::File original = folder.file ("kick.wav"), other = folder.file ("snare.wav");
    ChooserCapture chooser;
    ProcessorRig rig;
};
} // namespace

TEST (SampleFilesPanel, RowsComeFromSavedLocationsAndRequests)
{
    auto rack = playersRack();
    rack.findPlacement (clipId)->samples[2] = linked ("/music/kick.wav");
    auto managed = linked ("kits/snare.wav");
    // Storage 1 marks a managed sample, whose location is relative to a folder and not a full
    // path.
    managed.storage = 1;
    rack.findPlacement (hitsId)->samples[0] = managed;
    rack.findPlacement (hitsId)->samples[7] = linked ("/music/hat.wav");
    rack.findPlacement (vcoId)->samples[0] = linked ("/music/not-a-player.wav"); // not a sample player

    // The first request is for a slot with no saved reference, the second for one that has a
    // reference as well; the second must still give a single row.
    const SampleRequestMap requests{
        { { clipId, 5 }, { 7, SampleLoadStatus::loading, {} } },  // no saved location yet: listed
        { { hitsId, 7 }, { 8, SampleLoadStatus::missing, "gone" } },
    };
    // The query reports audio for CLIP CELL slot 2 alone. That slot has no request, so its ready
    // status can come from nothing but the audio.
    const auto rows = buildSampleAssetRows (rack, requests, [] (std::uint32_t module, int slot)
                                            { return module == clipId && slot == 2; });

    // Rows follow the order of modules in the rack and then the slot number, and the VCO's
    // reference is left out.
    ASSERT_EQ (keysOf (rows), (std::vector<std::pair<std::uint32_t, int>>{ { clipId, 2 }, { clipId, 5 }, { hitsId, 0 }, { hitsId, 7 } }));
    // Slots count from 0 in the data and from 1 in headings, so slot 2 reads SLOT 3. A request's
    // own message is passed through, as with "gone"; a managed slot with neither request nor audio
    // gets a fixed hint instead.
    const struct
    {
        SampleLoadStatus status;
        const char* message;
        bool hasAudio;
        const char* heading;
    } expected[] = {
        { SampleLoadStatus::ready, "", true, "CLIP CELL #3 / SLOT 3" },
        { SampleLoadStatus::loading, "", false, "CLIP CELL #3 / SLOT 6" },
        { SampleLoadStatus::none, "Managed folder is not resolved. Locate the original sample.", false,
          "HIT CONSTELLATION #4 / SLOT 1" },
        { SampleLoadStatus::missing, "gone", false, "HIT CONSTELLATION #4 / SLOT 8" },
    };
    for (size_t i = 0; i < rows.size(); ++i)
    {
        EXPECT_EQ (rows[i].status, expected[i].status) << i;
        EXPECT_EQ (rows[i].message, expected[i].message) << i;
        EXPECT_EQ (rows[i].hasAudio, expected[i].hasAudio) << i;
        EXPECT_EQ (sampleRowHeading (rows[i]), expected[i].heading) << i;
    }
    EXPECT_EQ (rows[0].reference, rack.findPlacement (clipId)->samples[2]);
    EXPECT_EQ (rows[0].moduleName, "CLIP CELL");

    // A linked slot without a request or audio asks to be retried or located.
    rack.findPlacement (clipId)->samples[2] = linked ("/music/kick.wav");
    // With no requests and no audio, saved references are the sole source of rows, and the first
    // is again CLIP CELL slot 2.
    const auto plain = buildSampleAssetRows (rack, {}, [] (std::uint32_t, int) { return false; });
    EXPECT_EQ (plain[0].status, SampleLoadStatus::none);
    EXPECT_EQ (plain[0].message, "Sample is not loaded. Retry its saved location or locate the file.");
}

TEST (SampleFilesPanel, StatusWordsAndRowTexts)
{
    // The status is a plain int so that 9, a value with no status of its own, can be cast in; it
    // must read as not loaded. Loading and ready have their own colours and the remaining states
    // share one.
    const struct
    {
        int status;
        const char* word;
        juce::uint32 colour;
    } words[] = { { 0, "NOT LOADED", 0xffefbc85 },   { 1, "LOADING", 0xff97cce0 },    { 2, "READY", 0xff91d8bc },
                  { 3, "MISSING", 0xffefbc85 },      { 4, "DIFFERENT FILE", 0xffefbc85 }, { 5, "LOAD FAILED", 0xffefbc85 },
                  { 9, "NOT LOADED", 0xffefbc85 } };
    for (const auto& w : words)
    {
        const auto word = sampleStatusWord ((SampleLoadStatus) w.status);
        EXPECT_EQ (word.word, w.word) << w.status;
        EXPECT_EQ (word.colour, juce::Colour (w.colour)) << w.status;
    }

    SampleAssetRow row;
    row.reference = linked ("/music/kick.wav");
    // A ready row shows its format, a loading row a fixed text, and the failures their own
    // message. The note about retained audio is added when audio exists but the row is not ready,
    // so a ready row with audio goes without it.
    const struct
    {
        SampleLoadStatus status;
        const char* message;
        bool hasAudio;
        const char* detail;
    } details[] = {
        { SampleLoadStatus::ready, "", true, "2 ch / 48000 Hz / 96000 frames" },
        { SampleLoadStatus::loading, "", false, "Reading and verifying the sample in the background..." },
        { SampleLoadStatus::loading, "", true, "Reading and verifying the sample in the background...  Current audio is retained." },
        { SampleLoadStatus::failed, "Decoder said no", true, "Decoder said no  Current audio is retained." },
        { SampleLoadStatus::missing, "Sample file is missing or unavailable.", false, "Sample file is missing or unavailable." },
    };
    for (const auto& d : details)
    {
        row.status = d.status;
        row.message = d.message;
        row.hasAudio = d.hasAudio;
        EXPECT_EQ (sampleRowDetail (row), d.detail);
    }
    EXPECT_EQ (sampleRowFileLine (row), "kick.wav");
    // The location still ends in kick.wav, but the file line reads the name alone and falls back
    // to a general label.
    row.reference.name = {};
    EXPECT_EQ (sampleRowFileLine (row), "Sample file");
}

TEST (SampleFilesPanel, RepairsDependOnTheSavedIdentityAndLocation)
{
    auto managed = linked ("kits/snare.wav");
    managed.storage = 1;
    // Locating needs a saved hash, since the chosen file is checked against it. Retrying also
    // needs a linked sample with a location that is absolute here, which rules out managed,
    // relative, drive-letter and home-folder paths.
    const struct
    {
        const char* name;
        SampleAssetReference reference;
        bool locate, retry;
    } cases[] = {
        { "linked absolute", linked ("/music/kick.wav"), true, true },
        { "managed", managed, true, false },
        { "linked relative", linked ("music/kick.wav"), true, false },
        { "written on Windows", linked ("C:/Samples/kick.wav"), true, false },
        { "home folder", linked ("~/kick.wav"), true, false },
        { "no identity", linked ("/music/kick.wav", {}), false, false },
    };
    for (const auto& c : cases)
    {
        SampleAssetRow row;
        row.reference = c.reference;
        // The row is passed by pointer because null stands for no selection, tested after the
        // loop.
        const auto state = sampleRepairState (&row);
        EXPECT_EQ (state.locateEnabled, c.locate) << c.name;
        EXPECT_EQ (state.retryEnabled, c.retry) << c.name;
        EXPECT_EQ (state.listTooltip, c.reference.location) << c.name;
        // The text follows the same condition as the locate button: a row with an identity
        // explains the check, one without points to the player's own button.
        EXPECT_EQ (state.detail, c.locate ? "Relinking verifies the original content; a different file leaves the patch unchanged."
                                          : "No saved identity. Use the player's LOAD SAMPLE button to choose a replacement.")
            << c.name;
    }
    const auto none = sampleRepairState (nullptr);
    EXPECT_FALSE (none.locateEnabled || none.retryEnabled);
    EXPECT_EQ (none.detail, "Select a sample to inspect or repair its link.");
    EXPECT_TRUE (none.listTooltip.isEmpty());

    // A 12 px margin leaves 700 - 24 = 676 for the list. The buttons start at 500 - 12 - 32 = 456,
    // the 30 px detail line ends exactly there, and the list ends at 421, 5 px above the detail.
    const auto layout = layoutSamplePanel (700, 500);
    EXPECT_EQ (layout.locateButton, juce::Rectangle<int> (12, 456, 178, 32));
    EXPECT_EQ (layout.retryButton, juce::Rectangle<int> (202, 456, 166, 32));
    EXPECT_EQ (layout.detail, juce::Rectangle<int> (12, 426, 676, 30));
    EXPECT_EQ (layout.list, juce::Rectangle<int> (12, 64, 676, 357));
    // 20 px is less than the two margins together, so list and detail come out empty and the
    // button height must not turn negative.
    const auto tiny = layoutSamplePanel (20, 60);
    EXPECT_TRUE (tiny.list.isEmpty() && tiny.detail.isEmpty());
    EXPECT_GE (tiny.locateButton.getHeight(), 0);
}

TEST (SampleFilesPanel, AnEmptyRackShowsNoList)
{
    // The rack does hold two sample players, but no slot has a saved location or a request, so
    // there is nothing to list.
    PanelBench bench;
    SampleAssetPanel panel (bench.p());
    EXPECT_EQ (panel.getWidth(), 700);
    EXPECT_EQ (panel.getHeight(), 500);
    EXPECT_EQ (panel.list.getName(), "Sample files");
    EXPECT_EQ (panel.list.getRowHeight(), 86);
    EXPECT_TRUE (panel.rows.empty());
    EXPECT_FALSE (panel.list.isVisible());
    EXPECT_FALSE (panel.locateButton.isEnabled());
    EXPECT_FALSE (panel.retryButton.isEnabled());
    EXPECT_EQ (panel.detailLabel.getText(), "Select a sample to inspect or repair its link.");
    EXPECT_EQ (panel.locateButton.getTooltip(), "Find the original file. Its saved SHA-256 identity must match.");
    EXPECT_EQ (panel.retryButton.getTooltip(),
               "Try loading the saved linked location again, with identity verification.");
    panel.locateSelected(); // nothing to locate
    // With no row selected, the call must return before a dialog is made.
    EXPECT_TRUE (bench.chooser.dialogs.empty());
}

TEST (SampleFilesPanel, RetryAndLocateRelinkOnlyTheOriginalContent)
{
    PanelBench bench;
    bench.load (clipId, 0);
    bench.load (hitsId, 2);
    SampleAssetPanel panel (bench.p());
    // Both slots were loaded from the same file, yet each gets its own row, because rows are keyed
    // by module and slot.
    ASSERT_EQ (keysOf (panel.rows), (std::vector<std::pair<std::uint32_t, int>>{ { clipId, 0 }, { hitsId, 2 } }));
    EXPECT_EQ (panel.list.getSelectedRow(), 0); // the first row is selected
    EXPECT_EQ (panel.rows[0].status, SampleLoadStatus::ready);
    EXPECT_EQ (panel.rows[0].reference.name, "kick.wav");
    EXPECT_TRUE (panel.locateButton.isEnabled());
    EXPECT_TRUE (panel.retryButton.isEnabled());
    EXPECT_EQ (panel.list.getTooltip(), panel.rows[0].reference.location);

    // The selection follows its (module, slot) across refreshes.
    panel.list.selectRow (1);
    // The rows are built anew here, so the selected index has to be found again from the key and
    // not simply left alone.
    panel.refreshRows();
    EXPECT_EQ (panel.list.getSelectedRow(), 1);

    // The file moved away: a retry reports it missing; the audio already decoded stays.
    const auto moved = bench.folder.file ("moved").getChildFile ("kick.wav");
    moved.getParentDirectory().createDirectory();
    // The file keeps its name and changes folder, so the saved location is now wrong while the
    // hash still fits.
    ASSERT_TRUE (bench.original.moveFileTo (moved));
    // Calling the handler directly runs the retry at once, without a message loop. It acts on the
    // selected row, HIT CONSTELLATION slot 2.
    panel.retryButton.onClick();
    ASSERT_TRUE (waitForDecodes (bench.p().sampleAssets));
    // The row keeps its old status until it is rebuilt, so the refresh has to come after the
    // decode has finished.
    panel.refreshRows();
    EXPECT_EQ (panel.rows[1].status, SampleLoadStatus::missing);
    EXPECT_EQ (sampleRowDetail (panel.rows[1]), "Sample file is missing or unavailable.  Current audio is retained.");

    // Locating a file with other content is refused and leaves the patch as it was.
    const auto savedReference = panel.rows[1].reference;
    panel.locateButton.onClick();
    ASSERT_EQ (bench.chooser.dialogs.size(), 1u);
    // One existing file can be picked; folders and multiple selection are not offered.
    EXPECT_EQ (bench.chooser.flags[0],
               juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles);
    // While the dialog is open both repairs are off, so a second one cannot start for the same
    // panel.
    EXPECT_TRUE (panel.chooserOpen);
    EXPECT_FALSE (panel.locateButton.isEnabled());
    EXPECT_FALSE (panel.retryButton.isEnabled());
    panel.locateSelected(); // a second press while open
    EXPECT_EQ (bench.chooser.dialogs.size(), 1u);
    panel.refreshRows(); // a tick while the dialog is open keeps the selection
    EXPECT_EQ (panel.list.getSelectedRow(), 1);
    bench.answerChooser (bench.other);
    // The flag drops as soon as the dialog is answered, before the check of the chosen file is
    // done.
    EXPECT_FALSE (panel.chooserOpen);
    ASSERT_TRUE (waitForDecodes (bench.p().sampleAssets));
    panel.refreshRows();
    EXPECT_EQ (panel.rows[1].status, SampleLoadStatus::differentFile);
    EXPECT_EQ (panel.rows[1].message, sampleMessages::contentDiffers);
    // The whole reference is compared, hash and location included, since the next attempt is
    // checked against that same hash.
    EXPECT_EQ (panel.rows[1].reference, savedReference);

    // The original content at its new place relinks the slot.
    panel.locateSelected();
    bench.answerChooser (moved);
    ASSERT_TRUE (waitForDecodes (bench.p().sampleAssets));
    panel.refreshRows();
    EXPECT_EQ (panel.rows[1].status, SampleLoadStatus::ready);
    // Relinking changes where the sample is found, not what it is: the hash stays and the location
    // becomes the new path.
    EXPECT_EQ (panel.rows[1].reference.hash, savedReference.hash);
    EXPECT_EQ (juce::File (panel.rows[1].reference.location), moved);

    // Cancelling changes nothing but brings the buttons back.
    panel.locateSelected();
    // An empty File is how a cancelled dialog is reported.
    bench.answerChooser ({});
    EXPECT_TRUE (panel.locateButton.isEnabled());
    EXPECT_EQ (panel.rows[1].status, SampleLoadStatus::ready);
}

TEST (SampleFilesPanel, ALoadInProgressIsListedAndAGoneRowMovesTheSelection)
{
    PanelBench bench;
    bench.load (clipId, 0);
    SampleAssetPanel panel (bench.p());
    {
        // The gate holds the decode back so that the loading state can be seen without a race. It
        // lives in this block and must be gone before the wait below, which needs the decode to
        // finish.
        DecodeGate gate (bench.p().sampleAssets);
        ASSERT_TRUE (bench.p().requestSampleLoad (hitsId, 6, bench.other, false));
        panel.refreshRows();
        ASSERT_EQ (panel.rows.size(), 2u);
        EXPECT_EQ (panel.rows[1].status, SampleLoadStatus::loading);
        // A first load writes its reference when it succeeds, so until then the row exists through
        // its request alone.
        EXPECT_TRUE (panel.rows[1].reference.location.isEmpty());
        EXPECT_EQ (sampleRowDetail (panel.rows[1]), "Reading and verifying the sample in the background...");
        // No saved identity yet: nothing to repair.
        panel.list.selectRow (1);
        // The row is selected, but without a hash there is nothing a located file could be checked
        // against.
        EXPECT_FALSE (panel.locateButton.isEnabled());
        EXPECT_EQ (panel.detailLabel.getText(),
                   "No saved identity. Use the player's LOAD SAMPLE button to choose a replacement.");
    }
    ASSERT_TRUE (waitForDecodes (bench.p().sampleAssets));

    // The selected module goes: the first row becomes selected.
    panel.refreshRows();
    // Finishing the load rebuilt the row with the same module and slot, so it is still selected.
    EXPECT_EQ (panel.list.getSelectedRow(), 1);
    ASSERT_TRUE (bench.p().removeModule (hitsId));
    // The timer tick is called by hand and refreshes the rows as a running editor would, so the
    // removal is noticed without any direct notice to the panel.
    panel.timerCallback();
    EXPECT_EQ (keysOf (panel.rows), (std::vector<std::pair<std::uint32_t, int>>{ { clipId, 0 } }));
    EXPECT_EQ (panel.list.getSelectedRow(), 0);
}

TEST (SampleFilesPanel, ASlotWhoseAudioWaitsForRoomShowsLoadingUntilItPlays)
{
    // An audio block stays in the plug-in while the clip-cell is removed and brought back by UNDO
    // until every publication is a removed module's: the clip-cell's audio then waits for room.
    PanelBench bench;
    auto& p = bench.p();
    bench.load (clipId, 0);
    std::array<SampleSlotView, numSamplePublications * numSampleSlots> views{};
    // Building the views is what opens the audio block; it stays open until endAudioBlock further
    // down, and publications in use cannot be freed meanwhile.
    p.sampleAssets.buildSampleSlotViews (views);
    // Each round can use up one more publication, so their number bounds the loop, which stops as
    // soon as the slot has to wait.
    for (int i = 0; i < numSamplePublications && ! p.sampleAssets.isWaitingForRoom (clipId, 0); ++i)
    {
        {
            // The edit ends with this inner block, so it is closed before undo is called. The
            // snapshot is taken ahead of the removal, which is what lets undo bring the module
            // back.
            const auto edit = p.beginEdit();
            auto snapshot = p.makeUndoSnapshot();
            ASSERT_TRUE (p.removeModule (clipId));
            p.pushUndoSnapshot (std::move (snapshot));
        }
        p.undo();
        ASSERT_TRUE (waitForDecodes (p.sampleAssets));
    }
    // Confirms that the loop ended because the slot is waiting and not because it ran out of
    // rounds.
    ASSERT_TRUE (p.sampleAssets.isWaitingForRoom (clipId, 0));

    SampleAssetPanel panel (p);
    ASSERT_EQ (panel.rows.size(), 1u);
    // The decode is already finished at this point; loading here means that the audio has no
    // publication yet.
    EXPECT_EQ (panel.rows[0].status, SampleLoadStatus::loading);
    EXPECT_FALSE (panel.rows[0].hasAudio) << "nothing of the slot plays yet";
    EXPECT_EQ (sampleRowDetail (panel.rows[0]), "Reading and verifying the sample in the background...");
    EXPECT_EQ (panel.rows[0].reference.location, bench.original.getFullPathName());

    // The block ends; the passes give the audio a publication and the row is ready.
    p.sampleAssets.endAudioBlock();
    // A pass returns false once nothing is left to do. The limit of 8 keeps a fault from hanging
    // the test.
    for (int pass = 0; pass < 8 && p.sampleAssets.updateSamplePublications(); ++pass)
        ;
    panel.refreshRows();
    ASSERT_EQ (panel.rows.size(), 1u);
    EXPECT_EQ (panel.rows[0].status, SampleLoadStatus::ready);
    EXPECT_TRUE (panel.rows[0].hasAudio);
}

TEST (SampleFilesPanel, ADialogAnsweredAfterThePanelClosedIsIgnored)
{
    PanelBench bench;
    bench.load (clipId, 0);
    // Held by pointer so that the panel can be destroyed while its dialog is still pending.
    auto panel = std::make_unique<SampleAssetPanel> (bench.p());
    panel->locateSelected();
    panel.reset();
    const auto requestBefore = bench.p().sampleAssets.getSampleRequest (clipId, 0);
    // The file is the right one, so a callback that still acted would start a load and change the
    // request compared below.
    bench.answerChooser (bench.original);
    EXPECT_EQ (bench.p().sampleAssets.getSampleRequest (clipId, 0), requestBefore);
}

TEST (SampleFilesPanel, ThePatchMenuOpensThePanelInACallOut)
{
    PanelBench bench;
    OrvekEditor editor (bench.p());
    // The menu item is run by its id, so no popup menu has to be shown.
    editor.runPatchMenuItem (patchMenuSampleFiles);
    EXPECT_EQ (editor.numOpenCallOuts(), 1);
}
