#pragma once
// The engine command that carries a sequencer bank's selection settings (pattern, chain, repeats,
// scene mutes, recording and fills), sent after each bank-level edit. The patterns travel apart.

#include "core/SequencerBank.h"
#include "engine/EngineCommand.h"

namespace vemla::orvek
{

EngineCommand makeSequencerPatternCommand (std::uint32_t moduleId, const SequencerBank& bank);

} // namespace vemla::orvek
