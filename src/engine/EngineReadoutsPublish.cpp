// After each block the audio thread publishes, for every active slot, what the editor shows:
// the reset-pending flag, its type's display words or family record, and one reading per output.

#include "engine/RackEngine.h"

#include "modules/CoreVoices.h"

#include <algorithm>
#include <bit>

namespace vemla::orvek
{
namespace
{
// Displays follow the first voice; the other channels show up merely as a channel count.
float channelZero (const PortValue& port) noexcept
{
    return port.voltages[0];
}
} // namespace

void RackEngine::publishReadouts() noexcept
{
    // Inactive slots are skipped, so they keep the cleared values that removeModule left there.
    for (int k = 0; k < maxModuleSlots; ++k)
        if (slots[(size_t) k].active)
            publishSlotReadouts (k);
}

void RackEngine::publishSlotReadouts (int k) noexcept
{
    const auto& slot = slots[(size_t) k];
    const auto id = slot.moduleId;
    // Published for every type, since the flag belongs to the slot and not to a display family.
    readouts.resetPending[k].store (slot.resetPending, std::memory_order_relaxed);

    switch (slot.type)
    {
    case ModuleType::voltageCarousel:
        // The id is packed into the record itself so that the reader can notice when the slot has
        // changed hands since its lookup. Families packed without an id lack that second check.
        readouts.carousel[k].write (packCarouselSnapshot (slot.display<CarouselSnapshot>(), id));
        break;
    case ModuleType::vcf:
    {
        // The filter display fits in one atomic word, so it needs no sequence counter. Its values
        // come from the module's processing state, not from a display record as in the
        // neighbouring cases.
        const auto& record = slot.state<VcfDisplayRecord>();
        readouts.filterDisplay[k].store (encodeFilterDisplayWord (record.cutoffHz, record.resonanceFactor,
                                                                  record.driveFactor, record.sampleRate,
                                                                  record.channelCount, record.valid != 0),
                                         std::memory_order_relaxed);
        break;
    }
    case ModuleType::ladderOrvek:
        readouts.ladderFilter[k].write (packSaturatingFilterSnapshot (slot.display<SaturatingFilterSnapshot>()));
        break;
    case ModuleType::diodeRidge:
        readouts.diodeFilter[k].write (packSaturatingFilterSnapshot (slot.display<SaturatingFilterSnapshot>()));
        break;
    case ModuleType::twinMorph:
        readouts.twinFilter[k].write (packTwinFilterSnapshot (slot.display<TwinFilterSnapshot>()));
        break;
    case ModuleType::formantChamber:
        readouts.formantChamberFilter[k].write (packRidgeFilterSnapshot (slot.display<RidgeFilterSnapshot>()));
        break;
    case ModuleType::spectralDelta:
        readouts.spectralDeltaFilter[k].write (packRidgeFilterSnapshot (slot.display<RidgeFilterSnapshot>()));
        break;
    case ModuleType::toneHorizon:
        readouts.toneFilter[k].write (packToneFilterSnapshot (slot.display<ToneFilterSnapshot>()));
        break;
    case ModuleType::phaseCanopy:
        readouts.phaseCanopy[k].write (packPhaseCanopySnapshot (slot.display<PhaseCanopySnapshot>()));
        break;
    case ModuleType::harmonicBasin:
        readouts.harmonic[k].write (packHarmonicSnapshot (slot.display<HarmonicSnapshot>(), id));
        break;
    case ModuleType::prismTable:
        readouts.prism[k].write (packPrismSnapshot (slot.display<PrismSnapshot>(), id));
        break;
    case ModuleType::sidebandWeave:
    {
        const auto& display = slot.display<SidebandDisplay>();
        // Works on a copy so that the module's own record stays as it is. The peaks gathered so
        // far replace those in the copy, and the spare field is zeroed so that no stale value is
        // published.
        auto record = display.record;
        record.blockPeaks = display.runningPeaks;
        record.spare = 0.0f;
        readouts.sideband[k].write (packSidebandSnapshot (record, id));
        break;
    }
    case ModuleType::memoryTerrace:
        readouts.memory[k].write (packMemorySnapshot (slot.display<MemorySnapshot>(), id));
        break;
    case ModuleType::adsr:
    case ModuleType::transientQuartet:
    case ModuleType::contourBank:
    case ModuleType::impulseTerrain:
        publishEnvelopeWords (k);
        break;
    default:
        break;
    }

    const auto& outputs = currentPortsOf (k);
    // Walks the descriptor's ports rather than the whole table, so entries for ports the type does
    // not have are left alone. The index bound protects the fixed row of 38 readings.
    for (auto& port : getModuleDescriptor (slot.type).ports)
        if (port.direction == PortDirection::output && port.index < maxPortsPerDirection)
        {
            const auto& value = outputs[(size_t) port.index];
            readouts.outputReadings[k][port.index].store (encodeOutputReading (channelZero (value), value.channels),
                                                          std::memory_order_relaxed);
        }
}

// Envelope word n shows output A (level), output B and a stage; impulse-terrain adds its two
// terrain words, all from voice 0.
void RackEngine::publishEnvelopeWords (int k) noexcept
{
    const auto& slot = slots[(size_t) k];
    const auto& outputs = currentPortsOf (k);
    auto& words = readouts.envelopeDisplay[k];
    // Packs one envelope word from two output ports. The channel count comes from the first of
    // them, so port a should be the one that carries the level.
    const auto word = [&outputs] (int a, int b, int stage)
    {
        const auto& out = outputs[(size_t) a];
        return encodeEnvelopeDisplayWord (channelZero (out), channelZero (outputs[(size_t) b]), out.channels, stage);
    };

    switch (slot.type)
    {
    case ModuleType::adsr:
        words[0].store (word (0, 1, slot.channels[0].stage), std::memory_order_relaxed);
        break;

    case ModuleType::transientQuartet:
        for (int n = 0; n < 4; ++n)
        {
            // The four stages sit in one field, two bits each, with envelope 0 lowest. A bit value
            // of 228 (binary 11100100) gives stages 0, 1, 2 and 3. Envelope n uses outputs 2n and
            // 2n + 1, so envelope 3 reads ports 6 and 7.
            const auto stage = (int) ((slot.channels[0].auxF.asUint() >> (2 * n)) & 3u);
            words[n].store (word (2 * n, 2 * n + 1, stage), std::memory_order_relaxed);
        }
        break;

    case ModuleType::contourBank:
    {
        // The output pairing is the same as for transientQuartet, but here the stages arrive as
        // separate entries and need no unpacking.
        const auto& stages = slot.display<EnvelopeStages>().stages;
        for (int n = 0; n < 4; ++n)
            words[n].store (word (2 * n, 2 * n + 1, stages[(size_t) n]), std::memory_order_relaxed);
        break;
    }

    case ModuleType::impulseTerrain:
    {
        const auto& source = slot.display<TerrainDisplaySource>();
        for (int n = 0; n < 2; ++n)
        {
            // The level outputs are ports 3 and 4, and ports 0 and 1 supply the second value: word
            // 0 pairs 3 with 0, word 1 pairs 4 with 1.
            const float outputA = channelZero (outputs[(size_t) n + 3]);
            int stage = n == 0 ? source.ampStage : source.toneStage;
            // Choking overrides the envelope's own stage only while its level is above zero, so an
            // envelope that has already run out is not shown as choking.
            if (source.chokeCountdown > 0 && outputA > 0.0f)
                stage = 4; // choking
            words[n].store (word (n + 3, n, stage), std::memory_order_relaxed);
        }
        const float ampEnv = channelZero (outputs[3]);
        const float toneEnv = channelZero (outputs[4]);
        // The level is scaled by 0.1, which turns an output of 10 into 1. Accent and choke gain
        // are multiplied into a single factor for this lane.
        readouts.terrainDisplay[k][0].store (
            encodeTerrainDisplayWord (source.ampPosition, source.ampRise, source.ampCurve,
                                      source.smoothedAccent * source.chokeGain, ampEnv * 0.1f),
            std::memory_order_relaxed);
        // The tone lane derives its rise from motion: 0.5 gives 0.12 + 0.04 = 0.16. Accent plays
        // no part here, so the choke gain stands alone.
        readouts.terrainDisplay[k][1].store (
            encodeTerrainDisplayWord (source.tonePosition, 0.12f + 0.08f * source.smoothedMotion, source.toneCurve,
                                      source.chokeGain, toneEnv * 0.1f),
            std::memory_order_relaxed);
        break;
    }

    default:
        break;
    }
}

} // namespace vemla::orvek
