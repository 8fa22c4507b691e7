/*
 * Keeps at most one undo snapshot waiting in pending and hands it to the processor when a write
 * applies. A knob's turn runs beginTurn, checkpoint, its writes and endTurn in that order, while a
 * click can use setParameterAsOneStep alone. Attempted writes are reported to wrote, which either
 * keeps the snapshot or drops it and asks for a refresh.
 */
#include "editor/PanelEdits.h"

#include "core/OrvekProcessor.h"

#include <juce_events/juce_events.h>

#include <utility>

namespace vemla::orvek
{

// Holds the processor and the placement by reference, so both must outlive this object; the
// destructor may still call the processor.
PanelEdits::PanelEdits (OrvekProcessor& orvekProcessor, const ModulePlacement& shownPlacement,
                        std::uint64_t shownDocument)
    : processor (orvekProcessor), shown (shownPlacement), document (shownDocument),
      pending (std::make_shared<Pending>()), refreshPending (std::make_shared<bool> (false))
{
}

void PanelEdits::showDocument (std::uint64_t shownDocument)
{
    document = shownDocument;
}

PanelEdits::~PanelEdits()
{
    endTurn();
}

ModuleTarget PanelEdits::target() const
{
    return turn.has_value() ? turn->module : ShownModule::of (shown, document);
}

void PanelEdits::beginTurn (std::optional<std::uint8_t> hostParameter)
{
    // Closes a turn left open, so its host gesture cannot stay open behind the new one.
    endTurn();
    turn = Turn{ ShownModule::of (shown, document), hostParameter, std::nullopt, false, false };
}

void PanelEdits::endTurn()
{
    if (! turn.has_value())
        return;
    const auto edit = processor.beginEdit();
    if (turn->hostGesture.has_value())
        processor.endHostControlGesture (*turn->hostGesture);
    turn.reset();
    dropCheckpoint();
}

void PanelEdits::dropCheckpoint()
{
    pending->undo.reset();
    pending->keep = {};
}

void PanelEdits::checkpoint (std::function<void()> keep)
{
    // The number tells a posted message whether its checkpoint is still the current one: after
    // checkpoints 1 and 2 in one handler, the first message finds 2 and leaves the newer snapshot
    // alone.
    const auto generation = pending->generation + 1;
    *pending = { processor.makeUndoSnapshot(), std::move (keep), generation };
    if (turn.has_value() || ! juce::MessageManager::existsAndIsCurrentThread())
        return;
    // A click's checkpoint that no write used must not become a later edit's undo step.
    juce::MessageManager::callAsync (
        [weak = std::weak_ptr<Pending> (pending), generation]
        {
            if (auto p = weak.lock(); p != nullptr && p->generation == generation)
            {
                p->undo.reset();
                p->keep = {};
            }
        });
}

bool PanelEdits::wrote (bool applied)
{
    if (! applied)
    {
        if (turn.has_value())
            turn->refused = true;
        dropCheckpoint();
        refused();
        return false;
    }
    if (turn.has_value())
        turn->applied = true;
    // Only the first applied write finds a snapshot, so a drag of 30 writes adds one undo step.
    if (pending->undo.has_value())
    {
        processor.pushUndoSnapshot (std::move (*pending->undo));
        pending->undo.reset();
        // keep is taken out before it runs, so a checkpoint it takes itself is not wiped
        // afterwards.
        if (auto keep = std::exchange (pending->keep, {}))
            keep();
    }
    return true;
}

bool PanelEdits::setParameter (std::uint8_t parameter, float value)
{
    // The gesture, the write, its undo step and what the host hears form one edit.
    const auto edit = processor.beginEdit();
    // Returns without calling wrote, so the rest of a refused turn asks for no further refresh.
    if (turn.has_value() && turn->refused)
        return false;

    const auto module = target();
    const bool opensGesture =
        turn.has_value() && turn->hostParameter == parameter && ! turn->applied && ! turn->hostGesture.has_value();
    if (opensGesture)
        turn->hostGesture = processor.beginParameterGesture (module, parameter);

    const bool applied = processor.setModuleParameter (module, parameter, value);
    if (! applied && opensGesture && turn->hostGesture.has_value())
    {
        processor.endHostControlGesture (*turn->hostGesture);
        turn->hostGesture.reset();
    }
    return wrote (applied);
}

bool PanelEdits::setParameterAsOneStep (std::uint8_t parameter, float value)
{
    const auto edit = processor.beginEdit();
    checkpoint();
    return setParameter (parameter, value);
}

void PanelEdits::refused()
{
    // The flag goes up here, so several refusals before the message runs post one refresh.
    if (! onRefused || std::exchange (*refreshPending, true))
        return;
    // Never inside the handler, and with nothing of this object touched once the callback runs:
    // the refresh may rebuild the panel that owns it.
    juce::MessageManager::callAsync (
        [pending = std::weak_ptr<bool> (refreshPending), callback = onRefused]
        {
            // The flag is lowered before the callback runs, so a refusal during the refresh can
            // post another.
            const auto flag = pending.lock();
            if (flag == nullptr)
                return;
            *flag = false;
            callback();
        });
}

} // namespace vemla::orvek
