#pragma once
// Every write a module panel's controls make into its module passes through here. A write names
// the module as the panel shows it (id, type, place and document), and the store refuses it under
// its mutex once the live module with that id is another one: a host may set a state before the
// editor's tick sees it, giving the id to another module, moving the module or starting a new
// document in which the module looks the same. The undo step of an edit is
// taken before it and kept only at its first write that applies; the host gesture of a knob's turn
// begins only then too. A refused write keeps no undo step, leaves no host gesture open and asks
// for the panels to be shown again from the live rack, after the handler has returned.

#include "core/ModuleTarget.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace vemla::orvek
{

class OrvekProcessor;

class PanelEdits
{
public:
    // The placement is the panel's own copy, which the panel keeps up to date, shown in a rack of
    // that document.
    PanelEdits (OrvekProcessor& processor, const ModulePlacement& shown, std::uint64_t document);
    ~PanelEdits();

    // The panel now shows its placement in a rack of this document. A turn begun in another keeps
    // naming that one, so the rest of it is refused.
    void showDocument (std::uint64_t document);
    std::uint64_t shownDocument() const noexcept { return document; }

    // Called (at the next message) after a write was refused.
    std::function<void()> onRefused;

    // The module the writes name: as the panel shows it, or, during a turn, as it showed it when
    // the turn began.
    ModuleTarget target() const;

    // A turn: a knob's drag, wheel, typed value or reset, one undo step and, for a parameter knob,
    // one host gesture. Once a write of the turn was refused, the rest of it is refused too. The
    // turn's undo step is the checkpoint taken after it began.
    void beginTurn (std::optional<std::uint8_t> hostParameter = std::nullopt);
    void endTurn();

    // The undo step of the next write, taken now; keep runs along when it is kept (the matrix
    // sequencer's own pattern undo). Outside a turn it lasts until the current message is handled.
    void checkpoint (std::function<void()> keep = {});

    // Reports a write made through target(); true when it applied.
    bool wrote (bool applied);

    // A parameter write through target(), with the turn's host gesture when it is that parameter's.
    bool setParameter (std::uint8_t parameter, float value);
    // One click's parameter write: its own checkpoint, then the write.
    bool setParameterAsOneStep (std::uint8_t parameter, float value);

private:
    struct Pending
    {
        std::optional<RackState> undo;
        std::function<void()> keep;
        std::uint64_t generation = 0;
    };
    struct Turn
    {
        ShownModule module;
        std::optional<std::uint8_t> hostParameter;
        std::optional<int> hostGesture;
        bool applied = false;
        bool refused = false;
    };

    void dropCheckpoint();
    void refused();

    OrvekProcessor& processor;
    const ModulePlacement& shown;
    std::uint64_t document;
    std::optional<Turn> turn;
    // Shared with the message that drops a checkpoint its handler did not use.
    std::shared_ptr<Pending> pending;
    // Set while a refresh is posted; shared with that message, which runs only while this lives.
    std::shared_ptr<bool> refreshPending;
};

} // namespace vemla::orvek
