/*
 * Binds slot numbers to engine members by address, then gives each distinct engine its arena
 * memory and a clean state.
 */
#include "hosted/spectrum/EngineSet.h"

namespace vemla::orvek::macro
{

EngineSet::EngineSet() noexcept
{
    // Position is the slot number: fmContinuousPair, for example, is slot 10.
    slots = {
        &vaFilter, &phaseDistortion, &fmIntegerPair,    &fmBellStack, &fmFallingBass, &terrain, &strings, &chip,
        &va,       &waveShaper,      &fmContinuousPair, &grain,       &additive,      &wavetable, &chord,  &speech,
        &swarm,    &noise,           &particle,         &string,      &modal,         &kick,    &snare,   &hiHat
    };
    // Slots 18..23 (PARTICLE .. HI-HAT) are the percussive ones.
    for (int slot = 18; slot < engineCount; ++slot)
        slotTraits[(size_t) slot].percussive = true;
}

void EngineSet::init (VoiceArena& arena) noexcept
{
    Engine* done[engineCount] = {};
    int count = 0;
    for (auto* engine : slots)
    {
        bool seen = false;
        for (int i = 0; i < count; ++i)
            seen = seen || done[i] == engine;
        // An engine serving two slots must not carve its buffers twice, since the arena takes
        // nothing back.
        if (seen)
            continue;
        done[count++] = engine;
        // Buffers must be carved before reset can clear them.
        engine->init (arena);
        engine->reset();
    }
}

} // namespace vemla::orvek::macro
