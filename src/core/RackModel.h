#pragma once
// The patch as plain data. A RackState holds everything a saved patch holds and is copied freely;
// only the const sequencer and grain banks behind shared pointers are ever shared, and those are
// replaced, never changed. The model's limits are enforced when a state enters the RackStore.

#include "core/ModuleCatalogue.h"
#include "core/SampleAssetReference.h"
#include "core/SequencerBank.h"
#include "workshop/WorkshopState.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace vemla::orvek
{

struct GrainBankSet;
struct PortRef;
struct AudioChain;

inline constexpr int maxRackModules = 64;
inline constexpr int maxRackCables = 256;
inline constexpr int numHostControls = 64;
inline constexpr int numSampleSlots = 8;
inline constexpr int numCableColours = 6;
inline constexpr int minRackColumns = 42;
inline constexpr int maxRackColumns = 240;
inline constexpr int maxRackRows = 8;

struct PatchGuide
{
    juce::String title; // the guide is stored with a patch only when the title is not empty
    juce::String route; // the signal path in words
    std::array<juce::String, 3> tips;
    std::uint64_t seed = 0; // variation seed of an inspired patch
    bool inspired = false;
    bool selfPlaying = false;

    bool operator== (const PatchGuide&) const = default;
};

struct ModulePlacement
{
    std::uint32_t id = 0; // 0 = no module
    ModuleType type = ModuleType::midiCv;
    std::int32_t column = 0; // left edge in HP
    std::int32_t row = 0;
    std::array<float, maxParameters> parameters{}; // own units; entries past the type's count are carried along
    std::array<SampleAssetReference, numSampleSlots> samples;
    std::shared_ptr<const SequencerBank> sequencerBank; // matrix sequencer only
    std::shared_ptr<const GrainBankSet> grainBanks;     // grain-citadel only

    // A matrix sequencer gets a clamped copy of its bank (the default bank when it has none);
    // any other type loses its bank.
    void sanitiseSequencerBank();
};

// The same module as far as anyone can tell: the same id, type and place. A rack loaded in the
// meantime may give a removed module's id to a module of another type or place.
bool isSameModule (const ModulePlacement& a, const ModulePlacement& b);

struct Cable
{
    std::uint32_t id = 0;        // 0 = no cable
    std::uint32_t source = 0;    // module owning the output
    std::uint8_t sourcePort = 0; // index among the source type's outputs
    std::uint32_t target = 0;    // module owning the input
    std::uint8_t targetPort = 0; // index among the target type's inputs
    std::uint8_t colour = 0;     // 0..5

    bool operator== (const Cable&) const = default;
};

struct HostControlSlot
{
    std::uint32_t module = 0; // 0 = unbound
    ModuleType type = ModuleType::midiCv;
    std::uint8_t parameter = 0;
    bool reserved = false; // set once a module was bound; stays set when the binding is dropped
    float value = 0.0f;    // normalised 0..1
    std::uint64_t bindingGeneration = 0;

    bool operator== (const HostControlSlot&) const = default;
};

// How a sample load ended, shared by every copy of the rack taken while it ran; only the sample
// store reads or writes it, under its request lock.
struct SampleLoadOutcome;

// A sample load asked for and not yet landed: the request that will fill the module's slot. A copy
// holding it keeps the load wanted (the decode of a load that no copy and no live request waits for
// stops; one only copies wait for is read once a copy comes back as the live rack) and learns from
// the outcome what the slot holds once it has ended.
struct SampleLoadInFlight
{
    std::uint32_t module = 0;
    std::uint8_t slot = 0;
    std::uint64_t requestId = 0;
    std::shared_ptr<SampleLoadOutcome> outcome;
};

// A slot of a rack about to be saved, or read from a saved one, whose named file was still being
// asked for when it was saved: what the slot falls back to, newest first, should that file fail
// to load; the last is what the slot held before any of them was asked for.
struct SampleFallbacks
{
    // A saved slot keeps at most this many when it is read: the newest ones and, last, what the slot
    // held before them. A file from outside cannot make an opening ask for thousands of files.
    static constexpr int maxRead = 16;

    std::uint32_t module = 0;
    std::uint8_t slot = 0;
    std::vector<SampleAssetReference> references;
};

struct RackState
{
    PatchGuide guide;
    WorkshopState workshop;
    std::int32_t columns = 84; // HP
    std::int32_t rows = 2;
    std::uint32_t nextModuleId = 1;
    std::uint32_t nextCableId = 1;
    std::vector<ModulePlacement> placements;                     // insertion order
    std::vector<Cable> cables;                                   // insertion order
    std::array<HostControlSlot, numHostControls> hostControls{}; // index 0 = "Rack Control 01"
    // The document of the live rack this is a copy of, as the store numbers them (RackStore); 0
    // for a rack that is no such copy (a file, an undo entry, an assistant's new rack). Never saved.
    std::uint64_t document = 0;
    // In an undo snapshot only: the sample loads asked for before it was taken that had not landed
    // yet. When the snapshot comes back as an undo or redo step, it gets the reference of each one
    // that has landed meanwhile, however long ago, and the others come back still loading: an undo
    // or redo gives the same rack whenever a decode finishes. Never saved; the live rack holds none.
    std::vector<SampleLoadInFlight> loadsInFlight;
    // In a rack about to be saved, or read from a saved one, only: the slots whose file was still
    // being asked for. Installing the rack asks for them again in turn (OrvekProcessor::replaceRack);
    // the live rack holds none.
    std::vector<SampleFallbacks> sampleFallbacks;

    // Brings the workshop in line with this rack's placements and host controls; never fails.
    void normaliseWorkshop();
    // Writes the current macro and morph results into the placements' parameters.
    void applyMacrosAndMorph (float morphCvVolts);

    // The first placement with this id, or nullptr.
    ModulePlacement* findPlacement (std::uint32_t moduleId);
    const ModulePlacement* findPlacement (std::uint32_t moduleId) const;
    // The same as a position in the placement list; the end when absent.
    std::vector<ModulePlacement>::iterator findPlacementOrEnd (std::uint32_t moduleId);
    std::vector<ModulePlacement>::const_iterator findPlacementOrEnd (std::uint32_t moduleId) const;

    // Wiring a private copy (workshop/RackWiring.h has PortRef and AudioChain).

    // Every placement sorted stably by row, column, then module id: the assistants' visiting order.
    std::vector<std::reference_wrapper<const ModulePlacement>> placementsInReadingOrder() const;
    // True when a cable enters this input, and for an invalid address.
    bool isInputOccupied (const PortRef& input) const;
    // True when exactly one cable enters the input and it comes from this output.
    bool isOnlyCableBetween (const PortRef& source, const PortRef& target) const;
    // Whether cables lead from one module to the other; a module reaches itself.
    bool reaches (std::uint32_t fromModule, std::uint32_t toModule) const;
    // Adds one cable from an output to an input, or refuses and changes nothing: an invalid or
    // missing end, a module wired to itself, an occupied input, 256 cables, exhausted cable ids,
    // or a loop.
    bool connect (const PortRef& source, const PortRef& target);
    // Makes the module the next stage of the chain; empty input ids mean the profile's audio
    // inputs. True only when every cable it needed was added. May rewrite the chain (a stereo
    // chain narrowing to its third output) even when it refuses, so callers pass a copy.
    bool insertIntoChain (AudioChain& chain, const ModulePlacement& module, std::string_view leftInputId,
                          std::string_view rightInputId);
    // Walks the existing audio cables from the chain to the end of the path, adding the missing
    // half of stereo pairs on the way; an empty chain when the path reaches a main output.
    AudioChain followAudioChain (AudioChain chain);
};

struct UndoEntry
{
    RackState state;
    std::uint64_t documentToken = 0;
};

struct AssistantResult
{
    RackState state; // the complete new rack
    std::uint64_t primaryCount = 0;
    std::uint64_t secondaryCount = 0;
    juce::String message; // shown to the user
    bool accepted = false;
};

} // namespace vemla::orvek
