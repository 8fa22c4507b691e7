#pragma once
// For the sequence tests that follow a processor with a model rack: the model's UNDO and REDO lists,
// kept as the processor keeps its racks (at most maxUndoEntries each, a new step clearing REDO).

#include "core/OrvekProcessor.h"

#include <vector>

namespace vemla::orvek::testing
{

template <typename Model> struct ModelHistory
{
    std::vector<Model> undo, redo;

    // The model before a step, as the processor pushes its rack.
    void push (const Model& current)
    {
        if (undo.size() >= (size_t) maxUndoEntries)
            undo.erase (undo.begin());
        undo.push_back (current);
        redo.clear();
    }

    // UNDO (or REDO): the current model goes onto the other list and the newest entry comes back;
    // false when there is none.
    bool step (Model& current, bool backwards)
    {
        auto& from = backwards ? undo : redo;
        auto& to = backwards ? redo : undo;
        if (from.empty())
            return false;
        if (to.size() >= (size_t) maxUndoEntries)
            to.erase (to.begin());
        to.push_back (current);
        current = from.back();
        from.pop_back();
        return true;
    }

    void clear()
    {
        undo.clear();
        redo.clear();
    }
};

} // namespace vemla::orvek::testing
