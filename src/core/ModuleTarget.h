#pragma once
// Which module an edit writes into. A panel's control names its module as the panel showed it:
// its id, type and place. A host may set a state before the editor sees it (its undo, a preset, a
// session recall), and that state may give the id to a module of another type or move the module;
// an edit made from the older panel must then land nowhere. Host automation, the engine's feedback
// and whole-rack work name a module by its id alone. The store resolves every module edit through
// ModuleTarget::find under its mutex, so the check is made where the write happens.

#include "core/RackModel.h"

#include <cstdint>
#include <optional>

namespace vemla::orvek
{

// A module as a panel, a menu or a list showed it.
struct ShownModule
{
    std::uint32_t id = 0;
    ModuleType type = ModuleType::midiCv;
    std::int32_t column = 0;
    std::int32_t row = 0;

    static ShownModule of (const ModulePlacement& placement)
    {
        return { placement.id, placement.type, placement.column, placement.row };
    }

    // The live placement is still this module: the same id, type and place.
    bool isShownBy (const ModulePlacement& live) const { return of (live) == *this; }

    bool operator== (const ShownModule&) const = default;
};

class ModuleTarget
{
public:
    // Any module with this id.
    ModuleTarget (std::uint32_t moduleId) : id (moduleId) {}
    // Only the module shown, while the live module with its id is still that module.
    ModuleTarget (const ShownModule& module) : id (module.id), shown (module) {}

    // The live placement the edit may write into; nullptr when there is none.
    ModulePlacement* find (RackState& live) const;
    const ModulePlacement* find (const RackState& live) const;

    std::uint32_t id;
    std::optional<ShownModule> shown;
};

} // namespace vemla::orvek
