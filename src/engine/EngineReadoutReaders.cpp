// The editor's readers (message thread). A module is found through the published ids, never the
// slot records; multi-word records are copied under their sequence counter, three attempts at most.

#include "engine/RackEngine.h"

namespace vemla::orvek
{
namespace
{
// The limit keeps the message thread from spinning while the audio thread keeps writing; a reader
// that runs out of attempts reports not ready and can ask again later.
constexpr int readAttempts = 3;

// A consistent copy, the defaults for an absent module (or a slot that a module carrying its id
// in the record has taken over meanwhile), or not ready after three attempts met the writer.
template <typename Record, int Words, typename Unpack>
SnapshotReading<Record> readFamilyRecord (const SequenceLockedRecord<Words>& family, std::uint32_t moduleId,
                                          const Record& defaults, Unpack unpack) noexcept
{
    SnapshotWords<Words> words{};
    // This is the one outcome flagged false. The defaults returned with it are filler, and the
    // flag lets a caller keep its last good picture instead of drawing them.
    if (! family.read (words, readAttempts))
        return { defaults, false };
    // Starts out equal to the requested id. An unpacker whose record carries an id overwrites it,
    // while one wrapped by withoutModuleId leaves it alone, so the test below then passes.
    std::uint32_t recordedId = moduleId;
    const Record record = unpack (words, recordedId);
    // The slot can change hands between the lookup and the copy. If module 12 was asked for and
    // the record says 15, the caller gets defaults marked ready, just as for an absent module.
    if (recordedId != moduleId)
        return { defaults, true };
    return { record, true };
}

// Gives a one-argument unpacker the two-argument shape that readFamilyRecord calls. The id
// argument is ignored, so records of these families are matched to a module by the slot lookup
// alone. Record must be named by the caller because it cannot be deduced.
template <typename Record, typename Unpack> auto withoutModuleId (Unpack unpack) noexcept
{
    return [unpack] (const auto& words, std::uint32_t&) -> Record { return unpack (words); };
}

// Takes the whole table by reference, so the compiler deduces the record's word count and insists
// on one entry per slot. A negative slot means that no such module is published, which is a
// finished answer and hence ready.
template <typename Record, int Words, typename Unpack>
SnapshotReading<Record> readFamily (int slotIndex, const SequenceLockedRecord<Words> (&family)[maxModuleSlots],
                                    std::uint32_t moduleId, const Record& defaults, Unpack unpack) noexcept
{
    if (slotIndex < 0)
        return { defaults, true };
    return readFamilyRecord (family[slotIndex], moduleId, defaults, unpack);
}
} // namespace

// Works on a record handed in directly, so the unpacking and id check can be used without an
// engine or a slot lookup.
SnapshotReading<MemorySnapshot> readMemorySnapshotRecord (const SequenceLockedRecord<memoryWords>& record,
                                                          std::uint32_t moduleId) noexcept
{
    return readFamilyRecord (record, moduleId, MemorySnapshot{}, unpackMemorySnapshot);
}

// Scans up to 64 published ids and returns the slot, or -1. The answer holds for the moment of the
// scan only: the audio thread may remove the module right after, which is why records that carry
// an id are checked again.
int RackEngine::findPublishedSlot (std::uint32_t moduleId) const noexcept
{
    // Empty slots publish 0, so without this test a search for id 0 would return the first empty
    // slot.
    if (moduleId == 0)
        return -1;
    for (int k = 0; k < maxModuleSlots; ++k)
        if (readouts.publishedModuleId[k].load (std::memory_order_acquire) == (std::int32_t) moduleId)
            return k;
    return -1;
}

// Voltage and channel count share one atomic word, so they come from the same publication. An
// absent module or a port outside 0 to 37 gives a default reading.
OutputReading RackEngine::readOutput (std::uint32_t moduleId, int outputPort) const noexcept
{
    const int k = findPublishedSlot (moduleId);
    if (k < 0 || outputPort < 0 || outputPort >= maxPortsPerDirection)
        return {};
    return decodeOutputReading (readouts.outputReadings[k][outputPort].load (std::memory_order_relaxed));
}

// An absent module and a silent output both read 0, so this value cannot tell them apart.
float RackEngine::readPortMeter (std::uint32_t moduleId, int outputPort) const noexcept
{
    const int k = findPublishedSlot (moduleId);
    if (k < 0 || outputPort < 0 || outputPort >= maxPortsPerDirection)
        return 0.0f;
    return readouts.meters[k][outputPort].load (std::memory_order_relaxed);
}

float RackEngine::readModuleReadout (std::uint32_t moduleId) const noexcept
{
    const int k = findPublishedSlot (moduleId);
    return k < 0 ? 0.0f : readouts.readouts[k].load (std::memory_order_relaxed);
}

// The track is checked before the scan because it indexes the table directly. The result is -1 for
// a stopped track, a bad track number and an absent module alike.
std::int32_t RackEngine::readSequencerTrackStep (std::uint32_t moduleId, int track) const noexcept
{
    if (track < 0 || track >= sequencerTracks)
        return -1;
    const int k = findPublishedSlot (moduleId);
    return k < 0 ? -1 : readouts.trackStep[k][track].load (std::memory_order_relaxed);
}

std::int32_t RackEngine::readSequencerPlayingPattern (std::uint32_t moduleId) const noexcept
{
    const int k = findPublishedSlot (moduleId);
    return k < 0 ? -1 : readouts.playingPattern[k].load (std::memory_order_relaxed);
}

// An absent module counts as having no reset pending.
bool RackEngine::readResetPending (std::uint32_t moduleId) const noexcept
{
    const int k = findPublishedSlot (moduleId);
    return k >= 0 && readouts.resetPending[k].load (std::memory_order_relaxed) != 0;
}

FilterDisplay RackEngine::readFilterDisplay (std::uint32_t moduleId) const noexcept
{
    const int k = findPublishedSlot (moduleId);
    return k < 0 ? FilterDisplay{} : decodeFilterDisplayWord (readouts.filterDisplay[k].load());
}

// How many of the four words carry data depends on the type: adsr publishes word 0, impulseTerrain
// words 0 and 1, and transientQuartet and contourBank all four.
EnvelopeDisplay RackEngine::readEnvelopeDisplay (std::uint32_t moduleId, int word) const noexcept
{
    const int k = findPublishedSlot (moduleId);
    if (k < 0 || word < 0 || word >= 4)
        return {};
    return decodeEnvelopeDisplayWord (readouts.envelopeDisplay[k][word].load());
}

// Lane 0 holds the amp values and lane 1 the tone values, as publishEnvelopeWords stores them.
TerrainDisplay RackEngine::readTerrainDisplay (std::uint32_t moduleId, int lane) const noexcept
{
    const int k = findPublishedSlot (moduleId);
    if (k < 0 || lane < 0 || lane >= 2)
        return {};
    return decodeTerrainDisplayWord (readouts.terrainDisplay[k][lane].load());
}

// This record carries its module id, so a slot taken over after the lookup yields defaults instead
// of another module's picture.
SnapshotReading<CarouselSnapshot> RackEngine::readCarouselSnapshot (std::uint32_t moduleId) const noexcept
{
    return readFamily (findPublishedSlot (moduleId), readouts.carousel, moduleId, CarouselSnapshot{},
                       unpackCarouselSnapshot);
}

SnapshotReading<SaturatingFilterSnapshot> RackEngine::readLadderFilterSnapshot (std::uint32_t moduleId) const noexcept
{
    return readFamily (findPublishedSlot (moduleId), readouts.ladderFilter, moduleId, SaturatingFilterSnapshot{},
                       withoutModuleId<SaturatingFilterSnapshot> (unpackSaturatingFilterSnapshot));
}

// Shares its snapshot type with the ladder filter but has its own table. The module's type is not
// checked here; the call returns whatever this table holds for the slot.
SnapshotReading<SaturatingFilterSnapshot> RackEngine::readDiodeFilterSnapshot (std::uint32_t moduleId) const noexcept
{
    return readFamily (findPublishedSlot (moduleId), readouts.diodeFilter, moduleId, SaturatingFilterSnapshot{},
                       withoutModuleId<SaturatingFilterSnapshot> (unpackSaturatingFilterSnapshot));
}

SnapshotReading<TwinFilterSnapshot> RackEngine::readTwinFilterSnapshot (std::uint32_t moduleId) const noexcept
{
    return readFamily (findPublishedSlot (moduleId), readouts.twinFilter, moduleId, TwinFilterSnapshot{},
                       withoutModuleId<TwinFilterSnapshot> (unpackTwinFilterSnapshot));
}

SnapshotReading<RidgeFilterSnapshot> RackEngine::readFormantFilterSnapshot (std::uint32_t moduleId) const noexcept
{
    return readFamily (findPublishedSlot (moduleId), readouts.formantChamberFilter, moduleId, RidgeFilterSnapshot{},
                       withoutModuleId<RidgeFilterSnapshot> (unpackRidgeFilterSnapshot));
}

// Uses the same ridge format as the formant reader, again from a separate table.
SnapshotReading<RidgeFilterSnapshot> RackEngine::readSpectralFilterSnapshot (std::uint32_t moduleId) const noexcept
{
    return readFamily (findPublishedSlot (moduleId), readouts.spectralDeltaFilter, moduleId, RidgeFilterSnapshot{},
                       withoutModuleId<RidgeFilterSnapshot> (unpackRidgeFilterSnapshot));
}

SnapshotReading<ToneFilterSnapshot> RackEngine::readToneFilterSnapshot (std::uint32_t moduleId) const noexcept
{
    return readFamily (findPublishedSlot (moduleId), readouts.toneFilter, moduleId, ToneFilterSnapshot{},
                       withoutModuleId<ToneFilterSnapshot> (unpackToneFilterSnapshot));
}

SnapshotReading<PhaseCanopySnapshot> RackEngine::readPhaseCanopySnapshot (std::uint32_t moduleId) const noexcept
{
    return readFamily (findPublishedSlot (moduleId), readouts.phaseCanopy, moduleId, PhaseCanopySnapshot{},
                       withoutModuleId<PhaseCanopySnapshot> (unpackPhaseCanopySnapshot));
}

// Needs no wrapper: unpackHarmonicSnapshot also reports the id, as do the prism, sideband and
// memory unpackers.
SnapshotReading<HarmonicSnapshot> RackEngine::readHarmonicSnapshot (std::uint32_t moduleId) const noexcept
{
    return readFamily (findPublishedSlot (moduleId), readouts.harmonic, moduleId, HarmonicSnapshot{},
                       unpackHarmonicSnapshot);
}

SnapshotReading<PrismSnapshot> RackEngine::readPrismSnapshot (std::uint32_t moduleId) const noexcept
{
    return readFamily (findPublishedSlot (moduleId), readouts.prism, moduleId, PrismSnapshot{}, unpackPrismSnapshot);
}

SnapshotReading<SidebandSnapshot> RackEngine::readSidebandSnapshot (std::uint32_t moduleId) const noexcept
{
    return readFamily (findPublishedSlot (moduleId), readouts.sideband, moduleId, SidebandSnapshot{},
                       unpackSidebandSnapshot);
}

// Goes through the shared record reader rather than readFamily. For an absent module the ready
// flag is therefore whatever SnapshotReading defaults to, not an explicit true.
SnapshotReading<MemorySnapshot> RackEngine::readMemorySnapshot (std::uint32_t moduleId) const noexcept
{
    const int k = findPublishedSlot (moduleId);
    if (k < 0)
        return {};
    return readMemorySnapshotRecord (readouts.memory[k], moduleId);
}

} // namespace vemla::orvek
