#pragma once
// Which module an edit writes into. A panel's control names its module as the panel showed it:
// its id, type and place, in the document the panel showed. A host may set a state before the
// editor sees it (its undo, a preset, a session recall), and that state may give the id to a
// module of another type, move the module, or keep it as it was in a new document; an edit made
// from the older panel must then land nowhere. Host automation, the engine's feedback and
// whole-rack work name a module by its id alone. The store resolves every module edit through
// ModuleTarget::find under its mutex, so the check is made where the write happens.

#include "core/RackModel.h"

#include <cstdint>
#include <optional>

namespace vemla::orvek
{

// A module as a panel, a menu or a list showed it, with the document of the rack it was shown in.
struct ShownModule
{
    std::uint32_t id = 0;
    ModuleType type = ModuleType::midiCv;
    std::int32_t column = 0;
    std::int32_t row = 0;
    std::uint64_t document = 0;

    static ShownModule of (const ModulePlacement& placement, std::uint64_t document)
    {
        return { placement.id, placement.type, placement.column, placement.row, document };
    }

    // The live placement, in a rack of that document, is still this module: the same id, type,
    // place and document.
    bool isShownBy (const ModulePlacement& live, std::uint64_t liveDocument) const
    {
        return of (live, liveDocument) == *this;
    }

    bool operator== (const ShownModule&) const = default;
};

// A write that names the document it was shown in applies only to a rack of that document; one
// that names none applies to any.
inline bool isOfDocument (const RackState& rack, std::optional<std::uint64_t> document)
{
    return ! document.has_value() || rack.document == *document;
}

class ModuleTarget
{
public:
    // Any module with this id.
    ModuleTarget (std::uint32_t moduleId) : id (moduleId) {}
    // Only the module shown, while the live module with its id is still that module.
    ModuleTarget (const ShownModule& module) : id (module.id), shown (module) {}

    // The same target, for a write computed from a sequencer bank the panel showed (a whole
    // track or pattern): it applies only while the live bank is still that bank. Shared banks are
    // never written in place, so the bank is known by its address.
    ModuleTarget fromBank (const SequencerBank* shownBank) const
    {
        auto target = *this;
        target.bank = shownBank;
        return target;
    }

    // The live placement the edit may write into; nullptr when there is none.
    ModulePlacement* find (RackState& live) const;
    const ModulePlacement* find (const RackState& live) const;

    std::uint32_t id;
    std::optional<ShownModule> shown;
    std::optional<const SequencerBank*> bank;
};

} // namespace vemla::orvek
