// The PATCH menu against a real processor: the items, the save and load dialogs through the
// chooser seam with files in a temporary folder, their alerts and status texts, one dialog at a
// time, and the default rack.
#include "editor/EditorFixtures.h"
#include "editor/EditorSeams.h"
#include "editor/OrvekEditor.h"
#include "editor/MenuCapture.h"
#include "editor/PatchMenu.h"
#include "support/PatchFileFixtures.h"
#include "support/RackComparison.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
// The editor on a processor, with every seam the menu reaches replaced: dialogs are recorded and
// answered by the test, alerts and menus recorded, and the clock set by hand.
struct PatchMenuRig
{
    // The rack goes in before the editor is built, so the first set of panels already shows it and
    // no refresh is needed.
    explicit PatchMenuRig (RackState rack = twoModulesAndCableRack())
    {
        rig.install (std::move (rack));
        editor = std::make_unique<OrvekEditor> (*rig.processor);
    }
    // The editor goes first, while the processor, the seams and the recording lists its code can
    // reach are still alive.
    ~PatchMenuRig() { editor.reset(); }

    OrvekEditor& e() { return *editor; }
    OrvekProcessor& p() { return *rig.processor; }

    // Answers the dialog that is open.
    void answer (const juce::File& chosen)
    {
        // A failed assertion here returns from this helper only, so the calling test runs on after
        // it.
        ASSERT_EQ (dialogs.size(), 1u);
        // The callback is moved out and the list emptied before the call. A dialog opened from
        // inside the callback would then be the only entry, and the next answer would still find
        // exactly one.
        auto done = std::move (dialogs.front().callback);
        dialogs.clear();
        done (chosen);
    }

    struct Dialog
    {
        int flags;
        // An empty file passed here stands for a cancelled dialog.
        std::function<void (const juce::File&)> callback;
    };
    struct Alert
    {
        juce::String title, message;
        // Kept only to compare its address with the editor's; the record does not own it.
        juce::Component* associated;
    };

    // In milliseconds, and above zero from the start, so a status limit of 0 already lies in the
    // past.
    double now = 1000.0;
    std::vector<Dialog> dialogs;
    std::vector<Alert> alerts;

    // The seam lambdas hold this, so a rig has to stay where it was built. Only the flags and the
    // callback are kept; no native dialog opens, and the test decides when the answer arrives.
    ScopedEditorSeam<FileChooserLauncher> chooserSeam{
        &EditorSeams::launchFileChooser,
        [this] (juce::FileChooser&, int flags, std::function<void (const juce::File&)> callback)
        { dialogs.push_back ({ flags, std::move (callback) }); }
    };
    ScopedEditorSeam<WarningAlertLauncher> alertSeam{
        &EditorSeams::showWarningAlert, [this] (const juce::String& title, const juce::String& message,
                                                juce::Component* associated) { alerts.push_back ({ title, message, associated }); }
    };
    // The lambda reads the member at each call, so raising now in a test moves the editor's time
    // at once.
    ScopedEditorSeam<MillisecondClock> clockSeam{ &EditorSeams::millisecondClock, [this] { return now; } };
    MenuCapture menus;

    // Declared before the editor, which is built on this processor: members are destroyed in
    // reverse order, so the processor outlives it.
    ProcessorRig rig;
    std::unique_ptr<OrvekEditor> editor;
};

// The binding generations count on with every new document; the rest must be the same.
void expectSameRackContent (RackState a, RackState b)
{
    // Both racks came in by value, so zeroing the generations leaves the caller's copies as they
    // were.
    for (auto* rack : { &a, &b })
        for (auto& slot : rack->hostControls)
            slot.bindingGeneration = 0;
    expectSameRack (a, b);
}

// One module with a changed parameter, so it cannot be mistaken for the default rack of eight, and
// an undo has to bring back the 0.25 as well as the module.
RackState otherRack()
{
    auto rack = oneModuleRack();
    rack.placements[0].parameters[0] = 0.25f;
    return rack;
}
} // namespace

TEST (PatchMenu, OffersItsItemsAtThePatchButtonAndRunsTheChosenOne)
{
    // The numbers are item ids, not rows: "Default patch" is shown last but has id 3. The choose
    // calls below pass these ids, and 0 means dismissed.
    const MenuModel expected{ MenuEntry::makeItem (1, "Save patch..."), MenuEntry::makeItem (2, "Load patch..."),
                              MenuEntry::makeItem (4, "DAW automation map..."), MenuEntry::makeItem (5, "Sample files..."),
                              MenuEntry::makeSeparator(), MenuEntry::makeItem (3, "Default patch") };
    EXPECT_EQ (patchMenuModel(), expected);

    PatchMenuRig r (otherRack());
    r.e().patchButton.onClick();
    ASSERT_EQ (r.menus.shown.size(), 1u);
    EXPECT_EQ (r.menus.shown[0].model, expected); // what the framework's menu holds
    EXPECT_EQ (r.menus.shown[0].target, &r.e().patchButton);

    // Dismissed: nothing; "Save patch...": the save dialog.
    r.menus.shown[0].choose (0);
    EXPECT_TRUE (r.dialogs.empty());
    r.menus.shown[0].choose (1);
    ASSERT_EQ (r.dialogs.size(), 1u);
    // The flags depend on save or load alone, not on the files, so empty files are enough for the
    // comparison.
    EXPECT_EQ (r.dialogs[0].flags, patchDialogSettings (true, {}, {}).flags);
    r.answer ({});

    // A choice that arrives after the window closed does nothing.
    r.e().patchButton.onClick();
    // The choice is taken out before the editor goes and called afterwards, as a menu answering
    // late would do.
    auto late = std::move (r.menus.shown.back().choose);
    r.editor.reset();
    late (3);
    // Id 3 would have brought in the eight modules of the default rack; one module shows that it
    // did not run.
    EXPECT_EQ (r.p().getCurrentRack().placements.size(), 1u);
}

TEST (PatchMenu, DialogSettingsStartAtTheLastFileOrUntitledInDocuments)
{
    using B = juce::FileBrowserComponent;
    const juce::File documents ("/home/someone/Documents"), last ("/tmp/songs/verse.vmopatch");
    const struct
    {
        bool save;
        juce::File last;
        const char* title;
        juce::File start;
        int flags;
    } cases[] = {
        { true, {}, "Save Orvek patch", documents.getChildFile ("Untitled.vmopatch"),
          B::saveMode | B::canSelectFiles | B::warnAboutOverwriting },
        { false, {}, "Load Orvek patch", documents.getChildFile ("Untitled.vmopatch"), B::openMode | B::canSelectFiles },
        { true, last, "Save Orvek patch", last, B::saveMode | B::canSelectFiles | B::warnAboutOverwriting },
        { false, last, "Load Orvek patch", last, B::openMode | B::canSelectFiles },
    };
    for (const auto& c : cases)
    {
        // The documents folder is passed in, so the expected start file does not depend on the
        // machine running the test.
        const auto s = patchDialogSettings (c.save, c.last, documents);
        EXPECT_EQ (s.title, c.title);
        EXPECT_EQ (s.startFile, c.start);
        EXPECT_EQ (s.pattern, "*.vmopatch");
        EXPECT_EQ (s.flags, c.flags);
    }
    // Only the file name goes into the text, after two spaces; the full path belongs in the
    // tooltip.
    EXPECT_EQ (patchFileStatusText (true, last), "SAVED  verse.vmopatch");
    EXPECT_EQ (patchFileStatusText (false, last), "LOADED  verse.vmopatch");
}

TEST (PatchMenu, SaveThenLoadRoundTripsWithStatusForFiveSeconds)
{
    TemporaryFolder folder;
    const auto file = folder.file ("first take.vmopatch");
    PatchMenuRig r;
    auto& e = r.e();
    const auto saved = r.p().getCurrentRack();

    // The call returns while the dialog is still open, so the state in between can be checked: the
    // flag is set and the button disabled until the answer comes.
    e.choosePatchFile (true);
    EXPECT_TRUE (e.chooserOpen);
    EXPECT_FALSE (e.patchButton.isEnabled());
    e.choosePatchFile (true); // a second Ctrl+S while the dialog is open
    e.choosePatchFile (false);
    // Neither of the two further calls reached the launcher, whether for saving or for loading.
    EXPECT_EQ (r.dialogs.size(), 1u);
    r.answer (file);
    EXPECT_FALSE (e.chooserOpen);
    EXPECT_TRUE (e.patchButton.isEnabled());
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_TRUE (r.alerts.empty());
    EXPECT_EQ (e.lastPatchFile, file);
    EXPECT_EQ (e.statsLabel.getText(), "SAVED  first take.vmopatch");
    EXPECT_EQ (e.statsLabel.getTooltip(), file.getFullPathName());
    // The limit is a point in time, not a duration: 1000 + 5000 = 6000.
    EXPECT_EQ (e.statusUntilMs, r.now + 5000.0);
    // Saving leaves the rack alone, so it must not add an undo step.
    EXPECT_TRUE (r.p().undoEntries().empty());

    // The statistics come back after 5 s; the tooltip keeps the path.
    r.now += 4999.0;
    // The clock stands at 5999, one millisecond before the limit, so the status has to stay.
    e.timerCallback();
    EXPECT_EQ (e.statsLabel.getText(), "SAVED  first take.vmopatch");
    r.now += 1.0;
    // At exactly 6000 the status is over: the limit itself no longer counts as within it.
    e.timerCallback();
    EXPECT_EQ (e.statsLabel.getText(), rackStatisticsText (saved));
    EXPECT_EQ (e.statsLabel.getTooltip(), file.getFullPathName());

    // Change the rack, then load the file back: one undo step, the canvas follows at once.
    e.restoreDefaultPatch();
    // Eight panels here and two in the saved rack, so the load below has to change the canvas
    // visibly.
    ASSERT_EQ (e.canvas.panels.size(), 8u);
    // Read after the default patch went in, so the difference below counts the load alone.
    const auto undoBefore = r.p().undoEntries().size();
    // Cleared so that the later check shows the load itself setting the file, not a value left
    // from the save.
    e.lastPatchFile = juce::File();
    e.choosePatchFile (false);
    r.answer (file);
    EXPECT_TRUE (r.alerts.empty());
    expectSameRackContent (r.p().getCurrentRack(), saved);
    // No timer call comes before this, so the load has to update the canvas on its own.
    EXPECT_EQ (e.canvas.panels.size(), saved.placements.size());
    EXPECT_EQ (r.p().undoEntries().size(), undoBefore + 1);
    EXPECT_EQ (e.lastPatchFile, file);
    EXPECT_EQ (e.statsLabel.getText(), "LOADED  first take.vmopatch");
}

TEST (PatchMenu, AFailedLoadOrSaveSaysWhyAndChangesNothing)
{
    TemporaryFolder folder;
    const auto notAPatch = folder.file ("notes.vmopatch");
    notAPatch.replaceWithText ("just some words, not a patch");
    const auto damaged = folder.file ("damaged.vmopatch");
    {
        auto bytes = patchFileBytesOf (juce::MemoryBlock ("0123456789abcdef", 16));
        // XOR with a nonzero value changes the byte whatever it held, so the damage does not
        // depend on the contents.
        static_cast<char*> (bytes.getData())[50] ^= 0x5a; // the digest no longer matches
        damaged.replaceWithData (bytes.getData(), bytes.getSize());
    }
    const auto truncated = folder.file ("short.vmopatch");
    // Only these eight bytes are written, with nothing after them, so the reader runs out of data
    // early.
    truncated.replaceWithData ("VMOPATCH", 8);
    const auto missing = folder.file ("gone.vmopatch");
    const auto blockedFolder = folder.file ("a file");
    // An ordinary file where the save case needs a folder: nothing can be created below it, so the
    // write fails.
    blockedFolder.replaceWithText ("x");

    const struct
    {
        bool save;
        juce::File file;
    } cases[] = { { false, notAPatch }, { false, damaged }, { false, truncated }, { false, missing },
                  { false, folder.path() }, { true, blockedFolder.getChildFile ("x.vmopatch") } };

    PatchMenuRig r;
    auto& e = r.e();
    const auto before = r.p().getCurrentRack();
    const auto previousFile = folder.file ("earlier.vmopatch");
    // A known file is set first, so a failed attempt that cleared or replaced it would show.
    e.lastPatchFile = previousFile;
    const auto stats = e.statsLabel.getText();
    const auto panels = e.canvas.panels.size();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFullPathName());
        e.choosePatchFile (c.save);
        r.answer (c.file);
        ASSERT_EQ (r.alerts.size(), 1u);
        EXPECT_EQ (r.alerts[0].title, c.save ? "Patch not saved" : "Patch not loaded");
        // The processor's own text, unchanged.
        EXPECT_EQ (r.alerts[0].message, c.save ? r.p().savePatchFile (c.file) : r.p().loadPatchFile (c.file));
        EXPECT_FALSE (r.alerts[0].message.isEmpty());
        EXPECT_EQ (r.alerts[0].associated, &e);
        // The message check has just run the same failing operation a second time, directly on the
        // processor, so the checks below cover both attempts. The list is emptied so that the next
        // case again finds exactly one alert.
        r.alerts.clear();

        EXPECT_FALSE (e.chooserOpen);
        EXPECT_TRUE (e.patchButton.isEnabled());
        // The strict comparison is meant: it includes the binding generations, so a failed load
        // must not count as a new document either.
        expectSameRack (r.p().getCurrentRack(), before);
        EXPECT_TRUE (r.p().undoEntries().empty());
        EXPECT_EQ (e.lastPatchFile, previousFile);
        EXPECT_EQ (e.statsLabel.getText(), stats);
        EXPECT_EQ (e.canvas.panels.size(), panels);
    }

    // Cancelled: nothing but the button coming back.
    e.choosePatchFile (false);
    r.answer ({});
    EXPECT_TRUE (r.alerts.empty());
    EXPECT_TRUE (e.patchButton.isEnabled());
    EXPECT_EQ (e.lastPatchFile, previousFile);
}

TEST (PatchMenu, ADialogAnsweredAfterTheWindowClosedIsIgnored)
{
    TemporaryFolder folder;
    PatchMenuRig r;
    r.e().choosePatchFile (true);
    // The recorded dialog belongs to the rig, not to the editor, so its callback can still be
    // called once the window is gone.
    r.editor.reset();
    r.answer (folder.file ("late.vmopatch"));
    // Asking the folder for a name creates nothing, so the file could only exist if the late
    // answer had saved it.
    EXPECT_FALSE (folder.file ("late.vmopatch").exists());
    EXPECT_TRUE (r.alerts.empty());
}

TEST (PatchMenu, StandaloneKeysOpenTheDialogs)
{
    PatchMenuRig r;
    // This has to stay in scope until the last key press, since the shortcuts are tried as in the
    // standalone program.
    const ScopedEditorSeam standalone (&EditorSeams::isStandalone, StandaloneFlag ([] { return true; }));
    const auto ctrl = juce::ModifierKeys (juce::ModifierKeys::commandModifier);
    EXPECT_TRUE (r.e().keyPressed (juce::KeyPress ('O', ctrl, 0)));
    ASSERT_EQ (r.dialogs.size(), 1u);
    EXPECT_EQ (r.dialogs[0].flags, patchDialogSettings (false, {}, {}).flags);
    // True means the key was used up. It is returned even though no dialog opens, so the key press
    // does not travel on to a parent component.
    EXPECT_TRUE (r.e().keyPressed (juce::KeyPress ('S', ctrl, 0))); // ignored while the first is open
    EXPECT_EQ (r.dialogs.size(), 1u);
}

TEST (PatchMenu, DefaultPatchIsTheNewProcessorRackAndCanBeUndone)
{
    PatchMenuRig r (otherRack());
    auto& e = r.e();
    const auto before = r.p().getCurrentRack();
    // The file, the tooltip and a running status are all filled in first, so the checks below can
    // see each of them being reset.
    e.lastPatchFile = juce::File ("/tmp/whatever.vmopatch");
    e.statsLabel.setTooltip ("/tmp/whatever.vmopatch");
    e.statusUntilMs = r.now + 3000.0;

    e.runPatchMenuItem (patchMenuDefault);
    // A new processor supplies the reference, so the menu item and the start-up rack cannot drift
    // apart unnoticed; the counts of eight below pin the size itself.
    const OrvekProcessor fresh;
    expectSameRackContent (r.p().getCurrentRack(), fresh.rackStore.copyState());
    EXPECT_EQ (r.p().getCurrentRack().placements.size(), 8u);
    EXPECT_EQ (r.p().getCurrentRack().cables.size(), 8u);
    EXPECT_EQ (e.canvas.panels.size(), 8u);
    EXPECT_EQ (e.lastPatchFile, juce::File());
    EXPECT_TRUE (e.statsLabel.getTooltip().isEmpty());
    // The old status would have run until 4000 with the clock at 1000. At 0 the next timer call
    // shows the statistics straight away.
    EXPECT_EQ (e.statusUntilMs, 0.0);
    e.timerCallback();
    EXPECT_EQ (e.statsLabel.getText(), rackStatisticsText (r.p().getCurrentRack()));

    // The next save proposes Untitled again.
    EXPECT_EQ (patchDialogSettings (true, e.lastPatchFile, juce::File ("/d")).startFile,
               juce::File ("/d/Untitled.vmopatch"));

    // Exactly one step, so a single undo has to bring back the whole earlier rack, and the canvas
    // with it.
    ASSERT_EQ (r.p().undoEntries().size(), 1u);
    e.undoButton.onClick();
    expectSameRackContent (r.p().getCurrentRack(), before);
    EXPECT_EQ (e.canvas.panels.size(), 1u);
}
