#pragma once
// The matrix sequencer panel's editing state and operations: the selection, the clipboards, the
// private list of pattern edits to undo, and every edit of the bank. Each edit copies the panel's
// bank, changes the copy and shares it anew (a shared bank is never written in place), and sends
// the same change to the processor's live rack and engine, naming the module as the panel shows
// it (PanelEdits); once the store took it, the panel shows the store's bank. A write of a whole
// track or pattern, computed from the panel's bank, applies only while the live bank is still that
// bank. Message thread only.

#include "core/OrvekProcessor.h"
#include "editor/PanelEdits.h"
#include "editor/SequencerPatternTools.h"

#include <deque>
#include <functional>

namespace vemla::orvek
{

struct PatternUndoEntry
{
    int pattern = 0;
    SequencerPattern data;
};

// The newest 32 pattern edits; a push past that drops the oldest.
class PatternUndoList
{
public:
    static constexpr size_t capacity = 32;

    void push (int pattern, const SequencerPattern& data);
    bool empty() const noexcept { return entries.empty(); }
    size_t size() const noexcept { return entries.size(); }
    const PatternUndoEntry& newest() const { return entries.back(); }
    const PatternUndoEntry& oldest() const { return entries.front(); }
    void dropNewest() { entries.pop_back(); }

private:
    std::deque<PatternUndoEntry> entries;
};

enum class SelectedStepField
{
    note,
    gateLength,
    velocity,
    probability,
    ratchet,
    timingOffset
};

enum class SelectedTrackField
{
    length,
    start,
    division
};

enum class SequencerArrowKey
{
    left,
    right,
    up,
    down
};

class SequencerPanelEditor
{
public:
    // The placement is the panel's own copy, shown in a rack of that document; its bank is the
    // panel bank.
    SequencerPanelEditor (OrvekProcessor& processor, ModulePlacement& placement, std::uint64_t document);

    // The panel now shows its placement in a rack of this document. The pattern undo list holds
    // the edits of one document only: a new one starts it empty.
    void showDocument (std::uint64_t document);

    // Called where an edit rewrites the controls, and after every edit that changes what is shown.
    std::function<void()> refreshControls, repaint;

    // Reads (the default bank when the placement has none).
    const SequencerBank& bank() const;
    int currentPattern() const;
    SequencerStep getSelectedStep() const;
    SequencerTrackSettings getSelectedTrackSettings() const;
    SequencerTrackSteps getSelectedTrackSteps() const;
    int selectedTrackLength() const;

    // Writes of the current pattern (steps, track settings, lane values).
    void setSelectedStep (SequencerStep step);
    void setSelectedTrackSteps (const SequencerTrackSteps& steps);
    void setSelectedTrackSettings (SequencerTrackSettings settings);
    void setModLaneStep (int value);
    // A pattern edit: one pattern undo entry and one processor undo step; false when refused.
    bool editPattern (const std::function<void (SequencerPattern&)>& edit);

    // Bank header edits.
    void selectPattern (int pattern);
    void setPatternRepeats (int count);
    void setChainLength (int length, bool chainOn);
    void setChainEntry (int pattern);
    void toggleSceneMute();
    void setRecordArm (bool recordOn, bool replace);
    void setTrackFill (bool on);

    // The undo step and the pattern undo entry of the next edit, kept at its first write that applies.
    void pushPatternUndo();
    void undoPatternEdit();

    // Control handlers.
    void setSelectedStepField (SelectedStepField field, int value);
    void setSelectedTrackField (SelectedTrackField field, int value);
    void toggleStepGate();
    void toggleStepSlide();
    void toggleStepSkip();
    void cycleLoopCondition();
    void toggleTrackMute();
    void toggleTrackSolo();
    void toggleCvLink();
    void cycleTrackDirection();
    void cycleModLane();
    void toggleModLaneSlew();
    void cycleModLaneLength();
    void cycleModLaneDivision();
    void cycleModLaneCurve();
    void cycleModLaneDirection();
    void toggleRun();
    // CHAIN: the knob's length with the chain switched the other way.
    void toggleChain (int length);
    void toggleChainOrder();
    void nextScene();
    void cycleRecord();

    // Tools.
    void fillFour();
    void toggleLiveFill();
    void captureFill();
    void clearTrack();
    void copyTrack();
    void pasteTrack();
    void copyPattern();
    void pastePattern();
    void mutate();
    void shiftEarlier();
    void shiftLater();
    void fillModLane (LaneShape shape);
    void copyModLane();
    void pasteModLane();

    // Grid input.
    void selectCell (int track, int step, bool doubleClick);
    void toggleSelectedGate();
    void moveSelection (SequencerArrowKey key);

    bool liveFillOn() const;

    OrvekProcessor& processor;
    ModulePlacement& placement;
    // Every write into the module goes through here (the panel sets what a refusal does).
    PanelEdits edits;

    int selectedTrack = 0, selectedStep = 0, selectedModLane = 0;
    int chainCursor = 0, sceneIndex = 0;
    bool chainEditMode = false;
    PatternUndoList patternUndo;

    SequencerTrackSteps trackClipboardSteps{};
    SequencerTrackSettings trackClipboardSettings{};
    bool hasTrackClipboard = false;
    SequencerPattern patternClipboard{};
    bool hasPatternClipboard = false;
    SequencerLaneValues modLaneClipboardValues{};
    std::array<std::uint8_t, 5> modLaneClipboardSettings{}; // slew, length, division, curve, direction
    bool hasModLaneClipboard = false;

private:
    std::uint32_t moduleId() const noexcept { return placement.id; }
    ModuleTarget target() const { return edits.target(); }
    SequencerBank workingCopy() const;
    void share (const SequencerBank& copy);
    // A write through edits() that the store took: the panel shows the live bank from now on.
    bool wrote (bool applied);
    // The target of a write computed from the panel's whole bank (a track or a pattern).
    ModuleTarget fromShownBank() const { return target().fromBank (placement.sequencerBank.get()); }
    // Sends the store's bank header to the engine; false when the placement or its bank is gone.
    bool sendBankHeader();
    void snapshot();
    void changed (bool refresh);
};

} // namespace vemla::orvek
