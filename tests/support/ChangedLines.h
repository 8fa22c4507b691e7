#pragma once
// What a test reads of a rack as named lines, and the lines that differ between two readings, for
// a failure message that says what moved.

#include <map>
#include <string>

namespace vemla::orvek::testing
{

using NamedLines = std::map<std::string, std::string>;

// One line "name: before -> after" per line that changed, appeared or went; empty when none.
inline std::string changedLines (const NamedLines& before, const NamedLines& after)
{
    std::string changed;
    for (const auto& [key, value] : after)
        if (auto found = before.find (key); found == before.end() || found->second != value)
            changed += key + ": " + (found == before.end() ? "(none)" : found->second) + " -> " + value + "\n";
    for (const auto& [key, value] : before)
        if (after.find (key) == after.end())
            changed += key + ": " + value + " -> (gone)\n";
    return changed;
}

} // namespace vemla::orvek::testing
