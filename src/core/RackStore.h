#pragma once
// The one live copy of the rack, behind one mutex, with a revision that grows with every accepted
// change. Every edit takes the mutex, checks and clamps its input, changes the rack or refuses
// (false, nothing changed, revision included) and counts the revision up. A whole new rack goes
// through replaceState, which first brings it within every limit of the model.

#include "core/RackModel.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace vemla::orvek
{

class RackStore
{
public:
    // Starts from the default patch: the revision is 2 afterwards.
    RackStore();

    // Normalises the state outside the lock, then installs it. Never refused.
    void replaceState (RackState newState);
    void installDefaultPatch();

    // Binding a module needs that module with the slot's type, an existing parameter and no other
    // slot on the same (module, parameter); the slot's reserved flag and clamped value are written back.
    bool setHostControl (int index, HostControlSlot& slot);

    // Appends Auto Patch's cables and guide only while the live rack is still the basis it worked on.
    bool commitAutoPatch (const RackState& basis, const std::vector<Cable>& addedCables, const PatchGuide& guide);

    bool setParameter (std::uint32_t moduleId, std::uint8_t parameterIndex, float value);
    bool setGrainBanks (std::uint32_t moduleId, std::shared_ptr<const GrainBankSet> banks);
    bool setSampleSlot (std::uint32_t moduleId, int slot, const SampleAssetReference& reference);

    // Matrix sequencer edits: each copies the bank, edits the copy and shares it anew. All refuse a
    // missing module or one that is not a matrix sequencer.
    bool setSequencerStep (std::uint32_t moduleId, int track, int step, SequencerStep value);
    bool setRecordedSequencerStep (std::uint32_t moduleId, int pattern, int track, int step, SequencerStep value);
    bool setSequencerModLaneValue (std::uint32_t moduleId, int lane, int step, std::uint8_t value);
    bool setSequencerTrack (std::uint32_t moduleId, int track, SequencerTrackSettings settings);
    bool setSequencerPattern (std::uint32_t moduleId, int pattern, SequencerPattern value);
    bool setSequencerCurrentPattern (std::uint32_t moduleId, int pattern);
    bool setSequencerChain (std::uint32_t moduleId, int length, bool on);
    bool setSequencerChainEntry (std::uint32_t moduleId, int position, int pattern);
    bool setSequencerSceneMute (std::uint32_t moduleId, int scene, std::uint16_t mask);
    bool setSequencerPatternRepeats (std::uint32_t moduleId, int pattern, int count);
    bool setSequencerRecordArm (std::uint32_t moduleId, bool recordOn, int track, bool replace);
    bool setSequencerTrackFill (std::uint32_t moduleId, int track, bool on);
    std::optional<std::uint8_t> getSequencerCurrentPattern (std::uint32_t moduleId) const;

    // A copy of the live rack, taken under the mutex.
    RackState copyState() const;
    std::uint64_t getRevision() const { return revision.load(); }

    // Callers that edit the live rack directly hold the mutex and count the revision up themselves.
    mutable std::mutex mutex;
    RackState state;
    std::atomic<std::uint64_t> revision { 1 };

private:
    template <typename Edit>
    bool editSequencerBank (std::uint32_t moduleId, Edit&& edit);
};

// True when the source type has an output and the target type an input with these indices.
bool isValidCableDirection (ModuleType sourceType, int sourcePort, ModuleType targetType, int targetPort);

// Moves the placement right until it overlaps no placement of its row in the state; the placement
// itself must not be in the state's list.
void resolvePlacementColumn (ModulePlacement& placement, const RackState& state);

// Appends a placement with the catalogue's default parameters (a matrix sequencer gets the default
// bank); the state is not normalised here.
void addDefaultPatchModule (RackState& state, std::uint32_t moduleId, ModuleType type, int column, int row);

} // namespace vemla::orvek
