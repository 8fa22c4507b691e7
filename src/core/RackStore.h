#pragma once
// The one live copy of the rack, behind one mutex, with a revision that grows with every accepted
// change. Every edit takes the mutex, checks and clamps its input, changes the rack or refuses
// (false, nothing changed, revision included) and counts the revision up. A module edit finds its
// module through its ModuleTarget under the mutex: one that names the module a panel showed is
// refused once the live module with that id is another one. A whole new rack goes
// through replaceState, which first brings it within every limit of the model.

#include "core/ModuleTarget.h"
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

    // How a whole new rack relates to the live one.
    enum class Replace
    {
        keepDocument,       // another state of the live document (an undo step)
        newDocument,        // a document of its own: every copy taken before belongs to an older one
        ifDocumentUnchanged // computed from a copy of the live rack: refused once the live rack
                            // belongs to another document than the copy's
    };

    // Normalises the state outside the lock, then installs it, numbering its document. Refused
    // (false, nothing changed) only as the third kind says.
    bool replaceState (RackState newState, Replace how = Replace::keepDocument);
    void installDefaultPatch();

    // Binding a module needs that module with the slot's type, an existing parameter and no other
    // slot on the same (module, parameter); the slot's reserved flag and clamped value are written back.
    // With a document, only while the live rack is of that document.
    bool setHostControl (int index, HostControlSlot& slot, std::optional<std::uint64_t> document = std::nullopt);

    // Appends Auto Patch's cables and guide only while the live rack is still the basis it worked on.
    bool commitAutoPatch (const RackState& basis, const std::vector<Cable>& addedCables, const PatchGuide& guide);

    bool setParameter (const ModuleTarget& module, std::uint8_t parameterIndex, float value);
    bool setGrainBanks (const ModuleTarget& module, std::shared_ptr<const GrainBankSet> banks);
    bool setSampleSlot (const ModuleTarget& module, int slot, const SampleAssetReference& reference);

    // Matrix sequencer edits: each copies the bank, edits the copy and shares it anew. All refuse a
    // missing module or one that is not a matrix sequencer.
    bool setSequencerStep (const ModuleTarget& module, int track, int step, SequencerStep value);
    bool setRecordedSequencerStep (const ModuleTarget& module, int pattern, int track, int step, SequencerStep value);
    bool setSequencerModLaneValue (const ModuleTarget& module, int lane, int step, std::uint8_t value);
    bool setSequencerTrack (const ModuleTarget& module, int track, SequencerTrackSettings settings);
    bool setSequencerPattern (const ModuleTarget& module, int pattern, SequencerPattern value);
    bool setSequencerCurrentPattern (const ModuleTarget& module, int pattern);
    bool setSequencerChain (const ModuleTarget& module, int length, bool on);
    bool setSequencerChainEntry (const ModuleTarget& module, int position, int pattern);
    bool setSequencerSceneMute (const ModuleTarget& module, int scene, std::uint16_t mask);
    bool setSequencerPatternRepeats (const ModuleTarget& module, int pattern, int count);
    bool setSequencerRecordArm (const ModuleTarget& module, bool recordOn, int track, bool replace);
    bool setSequencerTrackFill (const ModuleTarget& module, int track, bool on);
    // The live rack has the module (a shown one only while it is still that module).
    bool holds (const ModuleTarget& module) const;
    std::optional<std::uint8_t> getSequencerCurrentPattern (std::uint32_t moduleId) const;
    // The live sequencer bank of the module; none when the target finds no module.
    std::shared_ptr<const SequencerBank> getSequencerBank (const ModuleTarget& module) const;

    // A copy of the live rack, taken under the mutex.
    RackState copyState() const;
    // The live rack's document.
    std::uint64_t currentDocument() const;
    // The live rack is of that document (any, when none is named).
    bool holdsDocument (std::optional<std::uint64_t> document) const;
    std::uint64_t getRevision() const { return revision.load(); }

    // Callers that edit the live rack directly hold the mutex and count the revision up themselves.
    mutable std::mutex mutex;
    RackState state;
    std::atomic<std::uint64_t> revision { 1 };

private:
    std::uint64_t lastDocument = 0; // documents are numbered from 1 and never again

    template <typename Edit>
    bool editSequencerBank (const ModuleTarget& module, Edit&& edit);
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
