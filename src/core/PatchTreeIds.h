#pragma once
// The node types and property names of the patch tree, shared by its reader, its writer and the
// patch-file loader's checks.

#include "core/ModuleCatalogue.h"
#include "hosted/grain/GrainBank.h"

#include <juce_data_structures/juce_data_structures.h>

namespace vemla::orvek::patchTreeIds
{

inline const juce::Identifier root{ "VEMLA_MODULAR_ORVEK_PATCH" };
inline const juce::Identifier guide{ "PATCH_GUIDE" };
inline const juce::Identifier module{ "MODULE" };
inline const juce::Identifier sampleAsset{ "SAMPLE_ASSET" };
inline const juce::Identifier sampleFallback{ "SAMPLE_FALLBACK" }; // a child of a sample asset
inline const juce::Identifier hostControl{ "HOST_CONTROL" };
inline const juce::Identifier cable{ "CABLE" };

// Root.
inline const juce::Identifier schema{ "schema" }, columns{ "columns" }, rows{ "rows" }, nextModuleId{ "nextModuleId" },
    nextCableId{ "nextCableId" };

// Guide.
inline const juce::Identifier title{ "title" }, route{ "route" }, inspired{ "inspired" }, selfPlaying{ "selfPlaying" },
    seed{ "seed" };
inline const juce::Identifier tips[3]{ "tip0", "tip1", "tip2" };

// Module, sample asset, host control and cable.
inline const juce::Identifier id{ "id" }, type{ "type" }, xHp{ "xHp" }, row{ "row" }, sequence{ "sequence" };
inline const juce::Identifier grainBanks[numGrainBanks]{ "grainBank0", "grainBank1", "grainBank2", "grainBank3" };
inline const juce::Identifier slot{ "slot" }, storage{ "storage" }, location{ "location" }, hash{ "hash" },
    name{ "name" }, frames{ "frames" }, sampleRate{ "sampleRate" }, channels{ "channels" };
inline const juce::Identifier hostModule{ "module" }, parameter{ "parameter" }, reserved{ "reserved" },
    value{ "value" };
inline const juce::Identifier source{ "source" }, sourcePort{ "sourcePort" }, target{ "target" },
    targetPort{ "targetPort" }, colour{ "colour" };

// "p" followed by the parameter index.
const juce::Identifier& parameterValue (int index);

} // namespace vemla::orvek::patchTreeIds
