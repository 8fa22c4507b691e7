/*
 * Builds the table of parameter property names once, on the first call, and hands out references
 * into it by index.
 */
#include "PatchTreeIds.h"

namespace vemla::orvek::patchTreeIds
{

const juce::Identifier& parameterValue (int index)
{
    static const auto names = []
    {
        std::array<juce::Identifier, maxParameters> made;
        for (int i = 0; i < maxParameters; ++i)
            made[(size_t) i] = juce::Identifier ("p" + juce::String (i));
        return made;
    }();
    // The index is not checked, so callers keep it within 0 to maxParameters - 1.
    return names[(size_t) index];
}

} // namespace vemla::orvek::patchTreeIds
