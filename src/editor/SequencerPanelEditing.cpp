/*
 * Applies the panel's gestures to a bank held twice: in the placement copy the panel draws from
 * and in the rack store. An edit typically opens a beginEdit scope, arranges an undo step, builds
 * a changed copy, writes it to the store or processor, and hands the result to wrote(), which
 * takes the store's bank back into the placement. Arrangement changes then reach the engine
 * through sendBankHeader(), and changed() updates the panel. Undo must be arranged before the
 * write, as the first applied write records it. Selection, scene, chain cursor and clipboards live
 * in the editor alone.
 */
#include "SequencerPanelEditing.h"

#include "core/SequencerPatternCommand.h"

#include <algorithm>

namespace vemla::orvek
{

// Drops the oldest entries until there is room for one more, so the list never ends above its
// capacity. The capacity must be above zero, or the loop would go on popping from an empty list.
void PatternUndoList::push (int pattern, const SequencerPattern& data)
{
    while (entries.size() >= capacity)
        entries.pop_front();
    entries.push_back ({ pattern, data });
}

SequencerPanelEditor::SequencerPanelEditor (OrvekProcessor& p, ModulePlacement& placementCopy, std::uint64_t document)
    : processor (p), placement (placementCopy), edits (p, placementCopy, document)
{
}

// Saved patterns belong to the document they came from, so a change of document empties the list.
// Showing the same document again keeps it. The clipboards and the selection are not touched here.
void SequencerPanelEditor::showDocument (std::uint64_t document)
{
    if (document == edits.shownDocument())
        return;
    edits.showDocument (document);
    patternUndo = {};
}

// Every write's result passes through here. After an applied write the placement takes the store's
// bank, so the panel goes on from what was really stored, including values the store adjusted. If
// the store has no bank for the target, the placement keeps its own.
bool SequencerPanelEditor::wrote (bool applied)
{
    if (! edits.wrote (applied))
        return false;
    if (auto live = processor.rackStore.getSequencerBank (target()))
        placement.sequencerBank = std::move (live);
    return true;
}

//==============================================================================
const SequencerBank& SequencerPanelEditor::bank() const
{
    return sequencerBankOrDefault (placement.sequencerBank);
}

int SequencerPanelEditor::currentPattern() const
{
    return editedSequencerPattern (bank());
}

SequencerStep SequencerPanelEditor::getSelectedStep() const
{
    return bank().patterns[(size_t) currentPattern()].steps[(size_t) selectedTrack][(size_t) selectedStep];
}

// Without a bank this gives plainly constructed settings instead of reading the default bank.
SequencerTrackSettings SequencerPanelEditor::getSelectedTrackSettings() const
{
    if (placement.sequencerBank == nullptr)
        return {};
    return bank().patterns[(size_t) currentPattern()].tracks[(size_t) selectedTrack];
}

SequencerTrackSteps SequencerPanelEditor::getSelectedTrackSteps() const
{
    return bank().patterns[(size_t) currentPattern()].steps[(size_t) selectedTrack];
}

int SequencerPanelEditor::selectedTrackLength() const
{
    return sequencerTrackLength (getSelectedTrackSettings());
}

// The mask has one bit per track, counted from zero: a mask of 4 means only track index 2 has its
// fill on.
bool SequencerPanelEditor::liveFillOn() const
{
    return ((bank().fillMask >> selectedTrack) & 1u) != 0;
}

SequencerBank SequencerPanelEditor::workingCopy() const
{
    return bank();
}

// Puts the changed copy in the placement as a new shared bank. Holders of the previous bank keep
// it unaltered, which the track edits below depend on.
void SequencerPanelEditor::share (const SequencerBank& copy)
{
    placement.sequencerBank = makeSharedSequencerBank (copy);
}

void SequencerPanelEditor::snapshot()
{
    edits.checkpoint();
}

// Callers pass false when a repaint is enough, as after a knob edit, where the knob already shows
// its value. Pass true when button texts, toggles or other knobs may have to follow. Both
// callbacks are optional.
void SequencerPanelEditor::changed (bool refresh)
{
    if (refresh && refreshControls)
        refreshControls();
    if (repaint)
        repaint();
}

// Builds the engine command from the store's bank, not the placement copy, so it must come after
// the store has accepted the change. Returns false and sends nothing when the module or its bank
// is absent.
bool SequencerPanelEditor::sendBankHeader()
{
    // The state is kept in a local because the placement pointer found below leads into it.
    const auto rack = processor.rackStore.copyState();
    const auto* live = rack.findPlacement (moduleId());
    if (live == nullptr || live->sequencerBank == nullptr)
        return false;
    processor.sendEngineCommand (makeSequencerPatternCommand (moduleId(), *live->sequencerBank));
    return true;
}

//==============================================================================
void SequencerPanelEditor::setSelectedStep (SequencerStep step)
{
    const auto edit = processor.beginEdit(); // one edit: no host state lands inside it
    auto copy = workingCopy();
    copy.patterns[(size_t) currentPattern()].steps[(size_t) selectedTrack][(size_t) selectedStep] = step;
    share (copy);
    wrote (
        processor.applySequencerStepEdit (target(), (std::uint8_t) selectedTrack, (std::uint8_t) selectedStep, step));
    changed (false);
}

// Writes the track as sixteen single step edits inside one scope and stops at the first that is
// refused. Each edit names the bank it started from, so the name has to move on after every write.
void SequencerPanelEditor::setSelectedTrackSteps (const SequencerTrackSteps& steps)
{
    const auto edit = processor.beginEdit();
    // The steps come from the bank the panel shows; held, so its address names it until the end.
    auto shownBank = placement.sequencerBank;
    auto copy = workingCopy();
    copy.patterns[(size_t) currentPattern()].steps[(size_t) selectedTrack] = steps;
    share (copy);
    for (int i = 0; i < sequencerSteps; ++i)
    {
        if (! wrote (processor.applySequencerStepEdit (target().fromBank (shownBank.get()),
                                                       (std::uint8_t) selectedTrack, (std::uint8_t) i,
                                                       steps[(size_t) i])))
            break;
        shownBank = placement.sequencerBank; // the store's bank with the steps written so far
    }
    changed (true);
}

// Stores the selected track's settings and, only if that applied, tells the engine.
void SequencerPanelEditor::setSelectedTrackSettings (SequencerTrackSettings settings)
{
    const auto edit = processor.beginEdit();
    // Taken before share() replaces the placement's bank: the store is told which bank the
    // settings were read from, and holding the pointer keeps that address alive.
    const auto shownBank = placement.sequencerBank;
    auto copy = workingCopy();
    copy.patterns[(size_t) currentPattern()].tracks[(size_t) selectedTrack] = settings;
    share (copy);

    if (wrote (processor.rackStore.setSequencerTrack (target().fromBank (shownBank.get()), selectedTrack, settings)))
    {
        EngineCommand command;
        command.type = EngineCommandType::setSequencerTrack;
        command.moduleId = moduleId();
        command.track = (std::uint8_t) selectedTrack;
        // The engine must get the same corrected values as the store, or what plays could differ
        // from what is shown.
        sanitiseSequencerTrack (settings); // as the store keeps them
        command.trackSettings = settings;
        command.pattern = processor.rackStore.getSequencerCurrentPattern (moduleId()).value_or (0);
        processor.sendEngineCommand (command);
    }
    changed (false);
}

// Writes one value of the selected lane at the selected step. No copy is shared first; the new
// value reaches the panel through wrote().
void SequencerPanelEditor::setModLaneStep (int value)
{
    const auto edit = processor.beginEdit();
    const auto v = (std::uint8_t) std::clamp (value, 0, 127);
    if (! wrote (processor.applySequencerLaneEdit (target(), (std::uint8_t) selectedModLane,
                                                   (std::uint8_t) selectedStep, v)))
        return;
    changed (false);
}

// The common path for edits of the current pattern as a whole. The function runs on a copy before
// this method returns, so callers may capture locals by reference. A refused write returns false
// with the placement's bank unshared and no refresh.
bool SequencerPanelEditor::editPattern (const std::function<void (SequencerPattern&)>& edit)
{
    const auto scope = processor.beginEdit();
    pushPatternUndo();
    auto copy = workingCopy();
    const auto c = currentPattern();
    edit (copy.patterns[(size_t) c]);
    if (! wrote (processor.applySequencerBankEdit (fromShownBank(), (std::uint8_t) c, copy.patterns[(size_t) c])))
        return false;
    changed (true);
    return true;
}

//==============================================================================
void SequencerPanelEditor::selectPattern (int pattern)
{
    const auto edit = processor.beginEdit();
    if (chainEditMode)
    {
        setChainEntry (pattern);
        return;
    }
    // The order of the two calls counts: the header is read back from the store, so it is sent
    // only once the store has taken the new pattern.
    if (! wrote (processor.rackStore.setSequencerCurrentPattern (target(), pattern)) || ! sendBankHeader())
        return;

    selectedTrack = std::min (selectedTrack, sequencerTracks - 1);
    selectedStep = std::min (selectedStep, sequencerSteps - 1);
    changed (true);
}

void SequencerPanelEditor::setPatternRepeats (int count)
{
    const auto edit = processor.beginEdit();
    const auto c = currentPattern();
    if (! wrote (processor.rackStore.setSequencerPatternRepeats (target(), c, count)) || ! sendBankHeader())
        return;
    changed (false);
}

void SequencerPanelEditor::setChainLength (int length, bool chainOn)
{
    const auto edit = processor.beginEdit();
    const auto limited = std::clamp (length, 1, sequencerChainPositions);
    auto copy = workingCopy();
    copy.chainLength = (std::uint8_t) limited;
    copy.chainOn = chainOn ? 1 : 0;
    // Keeps the scene inside a shortened chain: scene 5 with a length of 4 becomes scene 1.
    sceneIndex %= limited;
    share (copy);

    if (wrote (processor.rackStore.setSequencerChain (target(), limited, chainOn)))
        sendBankHeader();
    changed (true);
}

// Writes the pattern at the cursor and moves the cursor on, so successive clicks enter the chain
// from left to right.
void SequencerPanelEditor::setChainEntry (int pattern)
{
    const auto edit = processor.beginEdit();
    snapshot();
    const auto position = std::clamp (chainCursor, 0, sequencerChainPositions - 1);
    const auto k = std::clamp (pattern, 0, sequencerPatterns - 1);
    auto copy = workingCopy();
    copy.chain[(size_t) position] = (std::uint8_t) k;
    // Wraps at the chain's length, not at the last possible position: with a length of 4, position
    // 3 is followed by 0. The clamp keeps the divisor above zero.
    chainCursor = (position + 1) % std::clamp<int> (copy.chainLength, 1, sequencerChainPositions);
    share (copy);

    if (wrote (processor.rackStore.setSequencerChainEntry (target(), position, k)))
        sendBankHeader();
    changed (true);
}

void SequencerPanelEditor::toggleSceneMute()
{
    const auto edit = processor.beginEdit();
    snapshot();
    sceneIndex = std::clamp (sceneIndex, 0, sequencerChainPositions - 1);
    auto copy = workingCopy();
    // Flips only the selected track's bit, but the store gets the whole mask: mask 5 with track
    // index 2 gives 5 ^ 4 = 1.
    const auto mask = (std::uint16_t) (copy.sceneMasks[(size_t) sceneIndex] ^ (1u << selectedTrack));
    if (! wrote (processor.rackStore.setSequencerSceneMute (target(), sceneIndex, mask)) || ! sendBankHeader())
        return;
    changed (true);
}

// Arms the selected track. Replace counts only while recording is on, so switching recording off
// clears it as well.
void SequencerPanelEditor::setRecordArm (bool recordOn, bool replace)
{
    const auto edit = processor.beginEdit();
    auto copy = workingCopy();
    copy.recordOn = recordOn ? 1 : 0;
    copy.replace = recordOn && replace ? 1 : 0;
    copy.armedTrack = (std::uint8_t) selectedTrack;
    share (copy);

    if (wrote (processor.rackStore.setSequencerRecordArm (target(), recordOn, selectedTrack, recordOn && replace)))
        sendBankHeader();
    changed (true);
}

void SequencerPanelEditor::setTrackFill (bool on)
{
    const auto edit = processor.beginEdit();
    if (! wrote (processor.rackStore.setSequencerTrackFill (target(), selectedTrack, on)) || ! sendBankHeader())
        return;
    changed (true);
}

//==============================================================================
void SequencerPanelEditor::pushPatternUndo()
{
    const auto& current = bank();
    const auto c = editedSequencerPattern (current);
    // Kept with the undo step, at the edit's first write that applies.
    edits.checkpoint ([this, c, data = current.patterns[(size_t) c]] { patternUndo.push (c, data); });
}

// Each entry carries its own pattern number, so the undo goes to the pattern that was edited even
// if another one is current now.
void SequencerPanelEditor::undoPatternEdit()
{
    const auto edit = processor.beginEdit();
    if (patternUndo.empty())
        return;
    const auto entry = patternUndo.newest();
    if (! wrote (processor.applySequencerBankEdit (target(), (std::uint8_t) entry.pattern, entry.data)))
        return;
    // Dropped only after the write applied, so a refused undo can be tried again.
    patternUndo.dropNewest();
    changed (true);
}

//==============================================================================
void SequencerPanelEditor::setSelectedStepField (SelectedStepField field, int value)
{
    const auto edit = processor.beginEdit();
    auto step = getSelectedStep();
    switch (field)
    {
    case SelectedStepField::note:
        // Every field is clamped before the narrowing cast; without it a value of 300 would wrap
        // to 44 instead of stopping at 127.
        step.note = (std::uint8_t) std::clamp (value, 0, 127);
        break;
    case SelectedStepField::gateLength:
        step.gateLength = (std::uint8_t) std::clamp (value, 1, 100);
        break;
    case SelectedStepField::velocity:
        step.velocity = (std::uint8_t) std::clamp (value, 0, 127);
        break;
    case SelectedStepField::probability:
        step.probability = (std::uint8_t) std::clamp (value, 0, 100);
        break;
    case SelectedStepField::ratchet:
        step.ratchet = (std::uint8_t) std::clamp (value, 1, 8);
        break;
    case SelectedStepField::timingOffset:
        // The one signed field: timing can move a step either way from its place.
        step.timingOffset = (std::int8_t) std::clamp (value, -45, 45);
        break;
    }
    setSelectedStep (step);
}

// The track knobs' counterpart to setSelectedStepField(), with the same clamping before the casts.
// Length and division start at 1, while start is an index from 0 to 15.
void SequencerPanelEditor::setSelectedTrackField (SelectedTrackField field, int value)
{
    const auto edit = processor.beginEdit();
    auto settings = getSelectedTrackSettings();
    switch (field)
    {
    case SelectedTrackField::length:
        settings.length = (std::uint8_t) std::clamp (value, 1, 16);
        break;
    case SelectedTrackField::start:
        settings.start = (std::uint8_t) std::clamp (value, 0, 15);
        break;
    case SelectedTrackField::division:
        settings.divisor = (std::uint8_t) std::clamp (value, 1, 16);
        break;
    }
    setSelectedTrackSettings (settings);
}

namespace
{
// Any value other than zero counts as on and becomes 0, so the result is always 0 or 1.
std::uint8_t flipped (std::uint8_t flag)
{
    return flag == 0 ? 1 : 0;
}
} // namespace

// The outer scope joins the saved pattern and the write into one edit, with the scope in
// setSelectedStep() nested inside. The last refresh is needed because setSelectedStep() only
// repaints and the buttons show the step's state. The other step and track toggles follow the same
// pattern.
void SequencerPanelEditor::toggleStepGate()
{
    const auto edit = processor.beginEdit();
    pushPatternUndo();
    auto step = getSelectedStep();
    step.gate = flipped (step.gate);
    setSelectedStep (step);
    changed (true);
}

void SequencerPanelEditor::toggleStepSlide()
{
    const auto edit = processor.beginEdit();
    pushPatternUndo();
    auto step = getSelectedStep();
    step.slide = flipped (step.slide);
    setSelectedStep (step);
    changed (true);
}

void SequencerPanelEditor::toggleStepSkip()
{
    const auto edit = processor.beginEdit();
    pushPatternUndo();
    auto step = getSelectedStep();
    step.skip = flipped (step.skip);
    setSelectedStep (step);
    changed (true);
}

void SequencerPanelEditor::cycleLoopCondition()
{
    const auto edit = processor.beginEdit();
    pushPatternUndo();
    auto step = getSelectedStep();
    // Steps through conditions 0 to 7 and returns from 7 to 0.
    step.condition = (std::uint8_t) ((step.condition + 1) % 8);
    setSelectedStep (step);
    changed (true);
}

void SequencerPanelEditor::toggleTrackMute()
{
    const auto edit = processor.beginEdit();
    pushPatternUndo();
    auto settings = getSelectedTrackSettings();
    settings.mute = flipped (settings.mute);
    setSelectedTrackSettings (settings);
    changed (true);
}

void SequencerPanelEditor::toggleTrackSolo()
{
    const auto edit = processor.beginEdit();
    pushPatternUndo();
    auto settings = getSelectedTrackSettings();
    settings.solo = flipped (settings.solo);
    setSelectedTrackSettings (settings);
    changed (true);
}

void SequencerPanelEditor::toggleCvLink()
{
    const auto edit = processor.beginEdit();
    pushPatternUndo();
    auto settings = getSelectedTrackSettings();
    settings.cvLink = flipped (settings.cvLink);
    setSelectedTrackSettings (settings);
    changed (true);
}

void SequencerPanelEditor::cycleTrackDirection()
{
    pushPatternUndo();
    auto settings = getSelectedTrackSettings();
    // Four directions, 0 to 3, with 3 going back to 0.
    settings.direction = (std::uint8_t) ((settings.direction + 1) % 4);
    setSelectedTrackSettings (settings);
    changed (true);
}

// Only changes which lane the panel edits; the bank is not written and no undo step is needed.
void SequencerPanelEditor::cycleModLane()
{
    selectedModLane = (selectedModLane + 1) % sequencerLanes;
    changed (true);
}

void SequencerPanelEditor::toggleModLaneSlew()
{
    const auto lane = (size_t) selectedModLane;
    editPattern ([lane] (SequencerPattern& p) { p.laneSlew[lane] = p.laneSlew[lane] == 0 ? 1 : 0; });
}

// Counts from 1 to 16 and then starts again at 1. A stored 0 also moves to 1.
void SequencerPanelEditor::cycleModLaneLength()
{
    const auto lane = (size_t) selectedModLane;
    editPattern ([lane] (SequencerPattern& p)
                 { p.laneLength[lane] = p.laneLength[lane] < 16 ? (std::uint8_t) (p.laneLength[lane] + 1) : 1; });
}

void SequencerPanelEditor::cycleModLaneDivision()
{
    const auto lane = (size_t) selectedModLane;
    editPattern ([lane] (SequencerPattern& p)
                 { p.laneDivisor[lane] = p.laneDivisor[lane] < 16 ? (std::uint8_t) (p.laneDivisor[lane] + 1) : 1; });
}

void SequencerPanelEditor::cycleModLaneCurve()
{
    const auto lane = (size_t) selectedModLane;
    // Three curves: 0, 1, 2 and back to 0.
    editPattern ([lane] (SequencerPattern& p) { p.laneCurve[lane] = (std::uint8_t) ((p.laneCurve[lane] + 1) % 3); });
}

void SequencerPanelEditor::cycleModLaneDirection()
{
    const auto lane = (size_t) selectedModLane;
    editPattern ([lane] (SequencerPattern& p)
                 { p.laneDirection[lane] = (std::uint8_t) ((p.laneDirection[lane] + 1) % 4); });
}

void SequencerPanelEditor::toggleRun()
{
    // The parameter is a float used as a switch: below 0.5 it is off and becomes 1, otherwise it
    // becomes 0.
    const auto value = placement.parameters[2] < 0.5f ? 1.0f : 0.0f;
    // The placement copy follows only when the parameter was accepted, so the refresh below shows
    // the real state.
    if (edits.setParameterAsOneStep (2, value))
        placement.parameters[2] = value;
    changed (true);
}

// Writes the knob's length together with the flipped state. Without a bank the chain counts as
// off, so the first press switches it on.
void SequencerPanelEditor::toggleChain (int length)
{
    snapshot();
    setChainLength (length, ! (placement.sequencerBank != nullptr && bank().chainOn != 0));
}

// Entering or leaving the mode puts the cursor back to 0, so a new round of pattern clicks starts
// at the first chain position.
void SequencerPanelEditor::toggleChainOrder()
{
    chainEditMode = ! chainEditMode;
    chainCursor = 0;
    changed (true);
}

void SequencerPanelEditor::nextScene()
{
    // Scenes follow the chain positions: with a length of 4, scene 3 leads back to 0. Without a
    // bank the length is 1 and the scene stays 0.
    const auto length = placement.sequencerBank != nullptr ? std::clamp<int> (bank().chainLength, 1, 8) : 1;
    sceneIndex = (sceneIndex + 1) % length;
    changed (true);
}

// Goes from off to recording, then to recording with replace, then to off again. The flags are
// read before setRecordArm() puts another bank in the placement.
void SequencerPanelEditor::cycleRecord()
{
    snapshot();
    const auto& b = bank();
    if (b.recordOn != 0 && b.replace == 0)
        setRecordArm (true, true);
    else if (b.recordOn != 0)
        setRecordArm (false, false);
    else
        setRecordArm (true, false);
}

//==============================================================================
void SequencerPanelEditor::fillFour()
{
    pushPatternUndo();
    setSelectedTrackSteps (fillFourPulses (getSelectedTrackSteps(), selectedTrackLength()));
}

void SequencerPanelEditor::toggleLiveFill()
{
    setTrackFill (! liveFillOn());
}

void SequencerPanelEditor::captureFill()
{
    // There is nothing to capture unless the selected track's fill is on.
    if (! liveFillOn())
        return;
    pushPatternUndo();
    setSelectedTrackSteps (mergeFourPulses (getSelectedTrackSteps(), selectedTrackLength()));
    // The pulses are written into the steps first and the fill is switched off afterwards, so the
    // track's own steps take over from it.
    setTrackFill (false);
}

void SequencerPanelEditor::clearTrack()
{
    pushPatternUndo();
    setSelectedTrackSteps (clearTrackGates (getSelectedTrackSteps()));
}

void SequencerPanelEditor::copyTrack()
{
    trackClipboardSteps = getSelectedTrackSteps();
    trackClipboardSettings = getSelectedTrackSettings();
    hasTrackClipboard = true;
    changed (true);
}

// One undo push precedes both writes, so the saved pattern holds the track as it was before either
// its steps or its settings changed.
void SequencerPanelEditor::pasteTrack()
{
    if (! hasTrackClipboard)
        return;
    pushPatternUndo();
    setSelectedTrackSteps (trackClipboardSteps);
    setSelectedTrackSettings (trackClipboardSettings);
    changed (true);
}

// Without a bank nothing is copied, and an earlier clipboard stays as it was.
void SequencerPanelEditor::copyPattern()
{
    if (placement.sequencerBank == nullptr)
        return;
    patternClipboard = bank().patterns[(size_t) currentPattern()];
    hasPatternClipboard = true;
    changed (true);
}

void SequencerPanelEditor::pastePattern()
{
    if (! hasPatternClipboard)
        return;
    // Pasting replaces the whole current pattern, every track and lane included, with one undo
    // entry from editPattern().
    const auto pattern = patternClipboard;
    editPattern ([&pattern] (SequencerPattern& p) { p = pattern; });
}

// The steps and length are read before the undo push and the write, and the result depends on the
// module, the track and the pattern passed along.
void SequencerPanelEditor::mutate()
{
    const auto steps = getSelectedTrackSteps();
    const auto n = selectedTrackLength();
    pushPatternUndo();
    const auto pattern = placement.sequencerBank != nullptr ? currentPattern() : 0;
    setSelectedTrackSteps (mutateTrack (steps, n, moduleId(), selectedTrack, pattern));
}

void SequencerPanelEditor::shiftEarlier()
{
    const auto steps = getSelectedTrackSteps();
    pushPatternUndo();
    setSelectedTrackSteps (shiftTrackEarlier (steps, selectedTrackLength()));
}

void SequencerPanelEditor::shiftLater()
{
    const auto steps = getSelectedTrackSteps();
    pushPatternUndo();
    setSelectedTrackSteps (shiftTrackLater (steps, selectedTrackLength()));
}

void SequencerPanelEditor::fillModLane (LaneShape shape)
{
    // The shape is worked out before the edit starts; the lambda may refer to it because
    // editPattern() runs it at once.
    const auto values = makeLaneShape (shape, moduleId(), currentPattern(), selectedModLane);
    const auto lane = (size_t) selectedModLane;
    editPattern ([&values, lane] (SequencerPattern& p) { p.laneValues[lane] = values; });
}

void SequencerPanelEditor::copyModLane()
{
    const auto& pattern = bank().patterns[(size_t) currentPattern()];
    const auto lane = (size_t) selectedModLane;
    modLaneClipboardValues = pattern.laneValues[lane];
    // The order here is slew, length, divisor, curve, direction. pasteModLane() reads the entries
    // back by index, so the two must change together.
    modLaneClipboardSettings = { pattern.laneSlew[lane], pattern.laneLength[lane], pattern.laneDivisor[lane],
                                 pattern.laneCurve[lane], pattern.laneDirection[lane] };
    hasModLaneClipboard = true;
    changed (true);
}

void SequencerPanelEditor::pasteModLane()
{
    if (! hasModLaneClipboard)
        return;
    // Pastes into the lane selected now, which may differ from the copied one. Values and settings
    // go in as one pattern edit.
    const auto lane = (size_t) selectedModLane;
    const auto values = modLaneClipboardValues;
    const auto s = modLaneClipboardSettings;
    editPattern (
        [&] (SequencerPattern& p)
        {
            p.laneValues[lane] = values;
            p.laneSlew[lane] = s[0];
            p.laneLength[lane] = s[1];
            p.laneDivisor[lane] = s[2];
            p.laneCurve[lane] = s[3];
            p.laneDirection[lane] = s[4];
        });
}

//==============================================================================
void SequencerPanelEditor::toggleSelectedGate()
{
    pushPatternUndo();
    auto step = getSelectedStep();
    step.gate = flipped (step.gate);
    setSelectedStep (step);
}

void SequencerPanelEditor::selectCell (int track, int step, bool doubleClick)
{
    // The selection indexes the bank's arrays unchecked elsewhere, so it is limited here.
    selectedTrack = std::clamp (track, 0, sequencerTracks - 1);
    selectedStep = std::clamp (step, 0, sequencerSteps - 1);
    // While recording, the armed track follows the selection and the replace mode is kept. This
    // must come after the new track is set, since setRecordArm() arms selectedTrack.
    if (bank().recordOn != 0)
        setRecordArm (true, bank().replace != 0);
    if (doubleClick)
        toggleSelectedGate();
    changed (true);
}

void SequencerPanelEditor::moveSelection (SequencerArrowKey key)
{
    switch (key)
    {
    case SequencerArrowKey::left:
        // Adding 15 is one step back modulo 16 without a negative operand: 0 gives 15, and 5 gives
        // 20 % 16 = 4. The selection wraps at all four edges.
        selectedStep = (selectedStep + 15) % 16;
        break;
    case SequencerArrowKey::right:
        selectedStep = (selectedStep + 1) % 16;
        break;
    case SequencerArrowKey::up:
        selectedTrack = (selectedTrack + 15) % 16;
        break;
    case SequencerArrowKey::down:
        selectedTrack = (selectedTrack + 1) % 16;
        break;
    }
    changed (true);
}

} // namespace vemla::orvek
