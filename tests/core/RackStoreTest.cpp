/*
 * Pins down what the rack store accepts, corrects and refuses, and when its revision moves. Most
 * tests follow one pattern: note the revision and a copy of the state, call a setter, then compare
 * both again, so that a refusal must leave no trace and an accepted change must count exactly
 * once. The fixtures start from the default patch, whose module ids 1 to 8 and revision 2 the
 * expected numbers build on. Some tests write the state directly under the store's mutex, which
 * prepares a situation without moving the revision.
 */
#include "core/RackStore.h"
#include "hosted/grain/GrainBank.h"
#include "support/GrainBankFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace vemla::orvek;

namespace
{
// A store holding the default patch plus a matrix sequencer (id 9) and a grain-citadel (id 10).
struct StoreWithSequencer
{
    StoreWithSequencer()
    {
        // The store member is built before this body runs, so the copy already holds the default
        // patch. Ids 9 and 10 follow its eight modules. Installing the larger rack moves the
        // revision on, which is why tests using this fixture compare against a revision they read
        // first.
        auto rack = store.copyState();
        addDefaultPatchModule (rack, sequencer, ModuleType::matrixSequencer, 0, 1);
        addDefaultPatchModule (rack, citadel, ModuleType::grainCitadel, 60, 0);
        store.replaceState (std::move (rack));
    }

    // Hands out the shared pointer itself, not a copy of the bank, so tests can tell by address
    // whether a setter published a new bank. The lock is needed because the state is read in
    // place. The sequencer must still be in the rack, and the result is null when it has no bank.
    std::shared_ptr<const SequencerBank> bank() const
    {
        const std::scoped_lock lock (store.mutex);
        return store.state.findPlacement (sequencer)->sequencerBank;
    }

    RackStore store;
    // The vco comes from the default patch and serves as a module that exists but has the wrong
    // type.
    static constexpr std::uint32_t sequencer = 9, citadel = 10, vco = 2;
};

} // namespace

TEST (RackDefaultPatch, ModulesCablesAndHostControls)
{
    RackStore store;
    // Construction alone ends at revision 2. The tables below rely on this: with a new store per
    // case, 3 means one accepted change and 2 means none.
    EXPECT_EQ (store.getRevision(), 2u);
    const auto rack = store.copyState();
    EXPECT_EQ (rack.columns, 56);
    EXPECT_EQ (rack.rows, 2);
    EXPECT_EQ (rack.nextModuleId, 9u);
    EXPECT_EQ (rack.nextCableId, 9u);

    struct Place
    {
        ModuleType type;
        int column, row;
    };
    // Listed in id order, as the loop expects id i + 1 at position i: the adsr in sixth place is
    // module 6.
    const Place places[] = { { ModuleType::midiCv, 0, 0 },      { ModuleType::vco, 10, 0 }, { ModuleType::vcf, 26, 0 },
                             { ModuleType::vca, 44, 0 },        { ModuleType::audioOutput, 40, 1 }, { ModuleType::adsr, 0, 1 },
                             { ModuleType::lfo, 12, 1 },        { ModuleType::mixer, 24, 1 } };
    ASSERT_EQ (rack.placements.size(), 8u);
    for (size_t i = 0; i < 8; ++i)
    {
        const auto& p = rack.placements[i];
        EXPECT_EQ (p.id, i + 1);
        EXPECT_EQ (p.type, places[i].type);
        EXPECT_EQ (p.column, places[i].column);
        EXPECT_EQ (p.row, places[i].row);
        const auto& parameters = getModuleDescriptor (p.type).parameters;
        // Entries past the type's own parameters must be exactly 0, so unused ones cannot carry
        // leftover values.
        for (size_t k = 0; k < (size_t) maxParameters; ++k)
            EXPECT_EQ (p.parameters[k], k < parameters.size() ? parameters[k].defaultValue : 0.0f) << "module " << p.id << " parameter " << k;
    }

    // The fields are id, source, source port, target, target port and colour. So { 4, 7, 0, 3, 1,
    // 2 } runs from output 0 of the lfo to input 1 of the vcf in colour 2, and the last two cables
    // feed both inputs of the audio output from one vca output.
    const std::vector<Cable> cables = { { 1, 1, 0, 2, 0, 3 }, { 2, 1, 1, 6, 0, 4 }, { 3, 2, 1, 3, 0, 0 }, { 4, 7, 0, 3, 1, 2 },
                                        { 5, 3, 0, 4, 0, 0 }, { 6, 6, 0, 4, 1, 1 }, { 7, 4, 0, 5, 0, 0 }, { 8, 4, 0, 5, 1, 0 } };
    EXPECT_EQ (rack.cables, cables);

    // Host values are positions from 0 to 1, not parameter values. The second belongs to the vcf's
    // first parameter, which runs from 20 to 20000 with default 1800: on a logarithmic scale that
    // is log (1800 / 20) / log (20000 / 20), about 0.651.
    const float values[] = { 0.5f, (float) (std::log (90.0) / std::log (1000.0)), 0.0f, 0.8f / 1.5f };
    for (int i = 0; i < numHostControls; ++i)
    {
        const auto& slot = rack.hostControls[(size_t) i];
        if (i >= 4)
        {
            EXPECT_EQ (slot, HostControlSlot {}) << "slot " << i;
            continue;
        }
        // Slots 0 to 3 belong to modules 2 to 5. A module's position is its id minus 1, hence i +
        // 1 on the next line.
        EXPECT_EQ (slot.module, (std::uint32_t) i + 2);
        EXPECT_EQ (slot.type, rack.placements[(size_t) i + 1].type);
        EXPECT_EQ (slot.parameter, 0);
        EXPECT_TRUE (slot.reserved);
        EXPECT_EQ (slot.bindingGeneration, 0u);
        EXPECT_NEAR (slot.value, values[i], 1.0e-5f) << "slot " << i;
    }
}

TEST (RackStore, ReplaceStateCountsTheRevision)
{
    RackStore store;
    // An empty rack is a valid state and counts like any other replacement, as does putting the
    // default patch back.
    store.replaceState (RackState {});
    EXPECT_EQ (store.getRevision(), 3u);
    store.installDefaultPatch();
    EXPECT_EQ (store.getRevision(), 4u);
    EXPECT_EQ (store.copyState().placements.size(), 8u);
}

TEST (RackStore, SetHostControl)
{
    struct Case
    {
        const char* name;
        int index;
        HostControlSlot slot;
        bool accepted;
    };
    // Leaves reserved at its default, so the test can see the store set it. The generation 77 is a
    // marker that has to come back unchanged.
    auto bind = [] (std::uint32_t module, ModuleType type, std::uint8_t parameter, float value = 0.5f)
    {
        HostControlSlot s;
        s.module = module;
        s.type = type;
        s.parameter = parameter;
        s.value = value;
        s.bindingGeneration = 77;
        return s;
    };
    // Slot 0 of the default patch already holds parameter 0 of the vco. The same binding is
    // therefore refused in slot 10 but accepted in slot 0, so the search for duplicates has to
    // pass over the slot being written.
    const Case cases[] = {
        { "index 64", 64, bind (2, ModuleType::vco, 1), false },
        { "index -1", -1, bind (2, ModuleType::vco, 1), false },
        { "missing module", 10, bind (99, ModuleType::vco, 1), false },
        { "wrong type", 10, bind (2, ModuleType::vcf, 1), false },
        { "no such parameter", 10, bind (2, ModuleType::vco, 5), false },
        { "bound in another slot", 10, bind (2, ModuleType::vco, 0), false },
        { "same binding in its own slot", 0, bind (2, ModuleType::vco, 0, 0.75f), true },
        { "new binding", 10, bind (2, ModuleType::vco, 1, 1.5f), true },
        { "unbinding", 1, HostControlSlot {}, true },
    };
    for (auto& c : cases)
    {
        RackStore store;
        const auto before = store.copyState().hostControls;
        // The setter writes its corrections back into its argument, so it gets a copy and c.slot
        // keeps the input to compare with. For the new binding, 1.5 goes in and both the copy and
        // the store end up with 1.0.
        auto slot = c.slot;
        EXPECT_EQ (store.setHostControl (c.index, slot), c.accepted) << c.name;
        EXPECT_EQ (store.getRevision(), c.accepted ? 3u : 2u) << c.name;
        const auto after = store.copyState().hostControls;
        if (! c.accepted)
        {
            EXPECT_EQ (after, before) << c.name;
            continue;
        }
        EXPECT_EQ (after[(size_t) c.index], slot) << c.name;
        // The store derives this flag from the binding: set when a module is named, cleared when
        // the slot is unbound with module 0.
        EXPECT_EQ (slot.reserved, c.slot.module != 0) << c.name;
        EXPECT_EQ (slot.value, std::clamp (c.slot.value, 0.0f, 1.0f)) << c.name;
        EXPECT_EQ (slot.bindingGeneration, c.slot.bindingGeneration) << c.name;
    }
}

TEST (RackStore, SetParameter)
{
    struct Case
    {
        const char* name;
        std::uint32_t module;
        std::uint8_t index;
        float value;
        bool accepted;
        float stored;
    };
    // Finite values move to the nearest limit, but NaN and infinity are replaced by the default.
    // Negative infinity on parameter 1 therefore gives 0.25, that parameter's default, and is not
    // treated as a very low number. All of these count as accepted; only an unknown module or
    // index is refused.
    const Case cases[] = {
        { "missing module", 99, 0, 100.0f, false, 0 },
        { "past the parameter count", 3, 4, 100.0f, false, 0 },
        { "in range", 3, 0, 440.0f, true, 440.0f },
        { "above the maximum", 3, 0, 1.0e6f, true, 20000.0f },
        { "below the minimum", 3, 0, 1.0f, true, 20.0f },
        { "NaN gives the default", 3, 0, std::numeric_limits<float>::quiet_NaN(), true, 1800.0f },
        { "infinity gives the default", 3, 1, -std::numeric_limits<float>::infinity(), true, 0.25f },
    };
    for (auto& c : cases)
    {
        RackStore store;
        const auto before = store.copyState();
        EXPECT_EQ (store.setParameter (c.module, c.index, c.value), c.accepted) << c.name;
        EXPECT_EQ (store.getRevision(), c.accepted ? 3u : 2u) << c.name;
        const auto after = store.copyState();
        if (c.accepted)
        {
            EXPECT_EQ (after.findPlacement (c.module)->parameters[c.index], c.stored) << c.name;
            continue;
        }
        // Looks at every module, so a refused call cannot have written to a neighbour either.
        for (size_t i = 0; i < after.placements.size(); ++i)
            EXPECT_EQ (after.placements[i].parameters, before.placements[i].parameters) << c.name;
    }
}

TEST (RackStore, SetGrainBanks)
{
    StoreWithSequencer s;
    auto& store = s.store;
    auto valid = std::make_shared<GrainBankSet>();
    valid->banks[0] = makeGrainBankBlob();
    auto invalid = std::make_shared<GrainBankSet> (*valid);
    // A single byte is not a valid bank. Bank 0 of this set is still good, so the refusal shows
    // that one bad bank rejects the whole set.
    invalid->banks[3] = { 7 };

    const auto revision = store.getRevision();
    EXPECT_FALSE (store.setGrainBanks (s.vco, valid));
    EXPECT_FALSE (store.setGrainBanks (99, valid));
    EXPECT_FALSE (store.setGrainBanks (s.citadel, invalid));
    EXPECT_EQ (store.getRevision(), revision);

    EXPECT_TRUE (store.setGrainBanks (s.citadel, valid));
    EXPECT_EQ (store.getRevision(), revision + 1);
    // Compares the pointers: the store keeps the very set it was given, which is how it can
    // recognise the same set in the next call.
    EXPECT_EQ (store.copyState().findPlacement (s.citadel)->grainBanks, valid);

    EXPECT_TRUE (store.setGrainBanks (s.citadel, valid)); // the same set: nothing changes
    EXPECT_EQ (store.getRevision(), revision + 1);

    // A refused set leaves the earlier one in place instead of clearing it. Only a null pointer
    // clears it, and that counts as a change.
    EXPECT_FALSE (store.setGrainBanks (s.citadel, invalid));
    EXPECT_EQ (store.copyState().findPlacement (s.citadel)->grainBanks, valid);

    EXPECT_TRUE (store.setGrainBanks (s.citadel, nullptr));
    EXPECT_EQ (store.getRevision(), revision + 2);
    EXPECT_EQ (store.copyState().findPlacement (s.citadel)->grainBanks, nullptr);
}

TEST (RackStore, SetSampleSlot)
{
    // Backslashes and upper case hash digits are both valid input that sanitising rewrites, so the
    // stored reference differs from this one.
    SampleAssetReference good;
    good.location = "D:\\samples\\hat.wav";
    good.hash = juce::String::repeatedString ("C", 64);
    good.sampleRate = 96000;

    SampleAssetReference outside;
    // This location is not empty when it goes in, but sanitising empties it. The store has to
    // check for emptiness after sanitising, or it would accept a sample without a location.
    outside.storage = 1;
    outside.location = "../hat.wav";

    struct Case
    {
        const char* name;
        std::uint32_t module;
        int slot;
        SampleAssetReference reference;
        bool accepted;
    };
    const Case cases[] = {
        { "slot 8", 1, 8, good, false },
        { "slot -1", 1, -1, good, false },
        { "missing module", 99, 0, good, false },
        { "empty location", 1, 0, SampleAssetReference {}, false },
        { "location emptied by sanitising", 1, 0, outside, false },
        { "stored sanitised", 1, 7, good, true },
    };
    for (auto& c : cases)
    {
        RackStore store;
        {
            // Puts a known sample in slot 0 without moving the revision. Two of the refused cases
            // aim at that slot and must not erase it, and the accepted one writes slot 7 and must
            // leave it alone. The braces release the lock before the setter runs.
            const std::scoped_lock lock (store.mutex);
            store.state.placements[0].samples[0].location = "old.wav";
        }
        EXPECT_EQ (store.setSampleSlot (c.module, c.slot, c.reference), c.accepted) << c.name;
        EXPECT_EQ (store.getRevision(), c.accepted ? 3u : 2u) << c.name;
        const auto samples = store.copyState().placements[0].samples;
        EXPECT_EQ (samples[0].location, "old.wav") << c.name;
        if (c.accepted)
        {
            EXPECT_EQ (samples[(size_t) c.slot], sanitiseSampleAssetReference (c.reference)) << c.name;
        }
    }
    // The table compares with the sanitising function itself. These literals state the result
    // independently: forward slashes and a lower case hash.
    RackStore store;
    ASSERT_TRUE (store.setSampleSlot (1, 2, good));
    const auto stored = store.copyState().placements[0].samples[2];
    EXPECT_EQ (stored.location, "D:/samples/hat.wav");
    EXPECT_EQ (stored.hash, juce::String::repeatedString ("c", 64));
}

TEST (RackStore, SequencerSettersRefuseBadInput)
{
    using Setter = std::function<bool (RackStore&, std::uint32_t)>;
    struct Case
    {
        const char* name;
        Setter valid; // accepted on the sequencer
        Setter outOfRange; // refused on the sequencer
    };
    const SequencerStep step;
    const SequencerTrackSettings track;
    const SequencerPattern pattern;
    // The valid calls mostly use the highest index allowed, such as track 15 and step 15, and the
    // refused ones the next index up. Refused calls are joined with ||, so the result is false
    // only if each of them is refused. The chain has no refused call, as its length is clamped
    // instead.
    const Case cases[] = {
        { "step", [&] (auto& s, auto id) { return s.setSequencerStep (id, 15, 15, step); },
          [&] (auto& s, auto id) { return s.setSequencerStep (id, 16, 0, step) || s.setSequencerStep (id, 0, 16, step) || s.setSequencerStep (id, -1, 0, step); } },
        { "recorded step", [&] (auto& s, auto id) { return s.setRecordedSequencerStep (id, 7, 15, 15, step); },
          [&] (auto& s, auto id) { return s.setRecordedSequencerStep (id, 8, 0, 0, step) || s.setRecordedSequencerStep (id, 0, 16, 0, step) || s.setRecordedSequencerStep (id, 0, 0, 16, step); } },
        { "lane value", [] (auto& s, auto id) { return s.setSequencerModLaneValue (id, 3, 15, 10); },
          [] (auto& s, auto id) { return s.setSequencerModLaneValue (id, 4, 0, 10) || s.setSequencerModLaneValue (id, 0, 16, 10); } },
        { "track", [&] (auto& s, auto id) { return s.setSequencerTrack (id, 15, track); },
          [&] (auto& s, auto id) { return s.setSequencerTrack (id, 16, track); } },
        { "pattern", [&] (auto& s, auto id) { return s.setSequencerPattern (id, 7, pattern); },
          [&] (auto& s, auto id) { return s.setSequencerPattern (id, 8, pattern); } },
        { "current pattern", [] (auto& s, auto id) { return s.setSequencerCurrentPattern (id, 7); },
          [] (auto& s, auto id) { return s.setSequencerCurrentPattern (id, 8); } },
        { "chain", [] (auto& s, auto id) { return s.setSequencerChain (id, 3, true); }, nullptr },
        { "chain entry", [] (auto& s, auto id) { return s.setSequencerChainEntry (id, 7, 7); },
          [] (auto& s, auto id) { return s.setSequencerChainEntry (id, 8, 0) || s.setSequencerChainEntry (id, 0, 8); } },
        { "scene mute", [] (auto& s, auto id) { return s.setSequencerSceneMute (id, 7, 0xffff); },
          [] (auto& s, auto id) { return s.setSequencerSceneMute (id, 8, 1); } },
        { "repeats", [] (auto& s, auto id) { return s.setSequencerPatternRepeats (id, 7, 4); },
          [] (auto& s, auto id) { return s.setSequencerPatternRepeats (id, 8, 4); } },
        { "record arm", [] (auto& s, auto id) { return s.setSequencerRecordArm (id, true, 15, true); },
          [] (auto& s, auto id) { return s.setSequencerRecordArm (id, true, 16, true); } },
        { "fill", [] (auto& s, auto id) { return s.setSequencerTrackFill (id, 15, true); },
          [] (auto& s, auto id) { return s.setSequencerTrackFill (id, 16, true); } },
    };
    for (auto& c : cases)
    {
        StoreWithSequencer s;
        const auto revision = s.store.getRevision();
        // Holding this pointer keeps the old bank alive, so a new bank cannot land at the same
        // address and the comparison by pointer stays meaningful.
        const auto bank = s.bank();

        // The refused calls come first, so a single check of revision and bank afterwards covers
        // them all before the valid call changes both.
        EXPECT_FALSE (c.valid (s.store, 99)) << c.name << ": missing module";
        EXPECT_FALSE (c.valid (s.store, s.vco)) << c.name << ": not a matrix sequencer";
        if (c.outOfRange)
        {
            EXPECT_FALSE (c.outOfRange (s.store, s.sequencer)) << c.name << ": out of range";
        }
        EXPECT_EQ (s.store.getRevision(), revision) << c.name;
        EXPECT_EQ (s.bank(), bank) << c.name;

        EXPECT_TRUE (c.valid (s.store, s.sequencer)) << c.name;
        EXPECT_EQ (s.store.getRevision(), revision + 1) << c.name;
        EXPECT_NE (s.bank(), bank) << c.name << ": a new bank is shared";
        // Setters must edit a copy and swap the pointer. Writing into the shared bank would change
        // it under anyone still holding it, as this test does.
        EXPECT_TRUE (*bank == makeDefaultSequencerBank()) << c.name << ": the old bank is untouched";
    }
}

TEST (RackStore, SequencerSettersClampAndWriteTheCurrentPattern)
{
    StoreWithSequencer s;
    auto& store = s.store;
    // Moves away from pattern 0 first. Steps, lane values and tracks name no pattern and must land
    // in pattern 3, while the recorded step names pattern 6 itself; pattern 0 has to stay at its
    // default.
    ASSERT_TRUE (store.setSequencerCurrentPattern (s.sequencer, 3));

    SequencerStep step;
    step.ratchet = 0;
    step.gateLength = 200;
    step.gate = 1;
    ASSERT_TRUE (store.setSequencerStep (s.sequencer, 1, 2, step));
    ASSERT_TRUE (store.setRecordedSequencerStep (s.sequencer, 6, 4, 5, step));
    ASSERT_TRUE (store.setSequencerModLaneValue (s.sequencer, 2, 9, 200));
    // The first three numbers move to the nearest limit, 20 to 15, 0 to 1 and 17 to 16. The fourth
    // goes from 9 to 0, not to a highest value, and so does the lane curve of 5 below.
    ASSERT_TRUE (store.setSequencerTrack (s.sequencer, 4, { 20, 0, 17, 9, 1, 0, 0 }));
    SequencerPattern pattern;
    pattern.laneCurve[1] = 5;
    pattern.tracks[0].length = 0;
    ASSERT_TRUE (store.setSequencerPattern (s.sequencer, 5, pattern));
    ASSERT_TRUE (store.setSequencerChain (s.sequencer, 0, true));
    ASSERT_TRUE (store.setSequencerChainEntry (s.sequencer, 2, 6));
    ASSERT_TRUE (store.setSequencerSceneMute (s.sequencer, 1, 0x8001));
    ASSERT_TRUE (store.setSequencerPatternRepeats (s.sequencer, 0, 0));
    ASSERT_TRUE (store.setSequencerPatternRepeats (s.sequencer, 1, 17));
    // Sets bits 3 and 5 and clears bit 3 again, so the mask must end as 32, with the other track's
    // bit untouched.
    ASSERT_TRUE (store.setSequencerTrackFill (s.sequencer, 3, true));
    ASSERT_TRUE (store.setSequencerTrackFill (s.sequencer, 5, true));
    ASSERT_TRUE (store.setSequencerTrackFill (s.sequencer, 3, false));

    auto bank = *s.bank();
    EXPECT_EQ (bank.currentPattern, 3);
    const auto& current = bank.patterns[3];
    EXPECT_EQ (current.steps[1][2].ratchet, 1);
    EXPECT_EQ (current.steps[1][2].gateLength, 100);
    EXPECT_EQ (bank.patterns[6].steps[4][5].gate, 1);
    EXPECT_EQ (bank.patterns[6].steps[4][5].ratchet, 1);
    EXPECT_EQ (current.laneValues[2][9], 127);
    EXPECT_EQ (current.tracks[4], (SequencerTrackSettings { 15, 1, 16, 0, 1, 0, 0 }));
    EXPECT_EQ (bank.patterns[5].laneCurve[1], 0);
    EXPECT_EQ (bank.patterns[5].tracks[0].length, 1);
    EXPECT_EQ (bank.chainLength, 1);
    EXPECT_EQ (bank.chainOn, 1);
    EXPECT_EQ (bank.chain[2], 6);
    EXPECT_EQ (bank.sceneMasks[1], 0x8001);
    EXPECT_EQ (bank.repeats[0], 1);
    EXPECT_EQ (bank.repeats[1], 16);
    EXPECT_EQ (bank.fillMask, 1 << 5);
    EXPECT_EQ (bank.patterns[0], makeDefaultSequencerBank().patterns[0]); // edits went to the current pattern

    ASSERT_TRUE (store.setSequencerChain (s.sequencer, 9, false));
    // Asks for replace without recording. The store drops the replace flag but still moves the
    // armed track to 7.
    ASSERT_TRUE (store.setSequencerRecordArm (s.sequencer, false, 7, true));
    bank = *s.bank();
    EXPECT_EQ (bank.chainLength, 8);
    EXPECT_EQ (bank.chainOn, 0);
    EXPECT_EQ (bank.recordOn, 0);
    EXPECT_EQ (bank.armedTrack, 7);
    EXPECT_EQ (bank.replace, 0); // replace only while recording
    ASSERT_TRUE (store.setSequencerRecordArm (s.sequencer, true, 2, true));
    EXPECT_EQ (s.bank()->replace, 1);
}

TEST (RackStore, CurrentPatternUnchangedKeepsTheRevision)
{
    StoreWithSequencer s;
    const auto revision = s.store.getRevision();
    const auto bank = s.bank();
    // Selecting the pattern that is already current succeeds without a new bank or revision, so
    // readers that watch the revision see no change.
    EXPECT_TRUE (s.store.setSequencerCurrentPattern (s.sequencer, 0));
    EXPECT_EQ (s.store.getRevision(), revision);
    EXPECT_EQ (s.bank(), bank);
    EXPECT_EQ (s.store.getSequencerCurrentPattern (s.sequencer), std::optional<std::uint8_t> (0));
    EXPECT_TRUE (s.store.setSequencerCurrentPattern (s.sequencer, 4));
    EXPECT_EQ (s.store.getSequencerCurrentPattern (s.sequencer), std::optional<std::uint8_t> (4));
    EXPECT_EQ (s.store.getRevision(), revision + 1);
}

TEST (RackStore, SequencerWithoutABankStartsFromTheDefaultBank)
{
    StoreWithSequencer s;
    {
        const std::scoped_lock lock (s.store.mutex);
        // Takes the bank away directly. The getter then has no value to give, the same answer as
        // for a module of another type or a missing one.
        s.store.state.findPlacement (s.sequencer)->sequencerBank.reset();
    }
    EXPECT_EQ (s.store.getSequencerCurrentPattern (s.sequencer), std::nullopt);
    EXPECT_EQ (s.store.getSequencerCurrentPattern (s.vco), std::nullopt);
    EXPECT_EQ (s.store.getSequencerCurrentPattern (99), std::nullopt);

    SequencerStep step;
    step.gate = 1;
    step.note = 48;
    ASSERT_TRUE (s.store.setSequencerStep (s.sequencer, 0, 1, step));
    // The first edit has to create a full default bank and write into its pattern 0. The step's
    // gate and note lie within their ranges, so no clamping disturbs the comparison.
    auto expected = makeDefaultSequencerBank();
    expected.patterns[0].steps[0][1] = step;
    ASSERT_NE (s.bank(), nullptr);
    EXPECT_TRUE (*s.bank() == expected);
}

namespace
{
// Auto Patch's usual answer on the default patch: the free mixer gets the lfo's square wave.
struct AutoPatchCase
{
    // The basis is copied from the store, so the store must be declared first. The added cables
    // carry ids 9 and 10, as the default patch's next cable id is 9, and they go to two different
    // mixer inputs.
    RackStore store;
    RackState basis = store.copyState();
    std::vector<Cable> added { { 9, 7, 2, 8, 0, 0 }, { 10, 7, 3, 8, 1, 1 } };
    PatchGuide guide = []
    {
        PatchGuide g;
        g.title = "Patched";
        g.seed = 5;
        g.selfPlaying = true;
        return g;
    }();
};
} // namespace

TEST (RackStore, CommitAutoPatchAppendsCablesAndGuide)
{
    AutoPatchCase c;
    ASSERT_TRUE (c.store.commitAutoPatch (c.basis, c.added, c.guide));
    // Both cables and the guide arrive as one change, so the revision moves once, from 2 to 3.
    EXPECT_EQ (c.store.getRevision(), 3u);
    const auto rack = c.store.copyState();
    ASSERT_EQ (rack.cables.size(), 10u);
    EXPECT_EQ (rack.cables[8], c.added[0]);
    EXPECT_EQ (rack.cables[9], c.added[1]);
    EXPECT_EQ (rack.nextCableId, 11u);
    EXPECT_EQ (rack.guide, c.guide);
}

TEST (RackStore, CommitAutoPatchRefusesAChangedRackOrBadCables)
{
    struct Case
    {
        const char* name;
        std::function<void (AutoPatchCase&)> change;
    };
    // Each case spoils one thing, either the live rack after the basis was copied or the arguments
    // of the call. Even a new colour on an existing cable makes the basis out of date. Input
    // conflicts are checked against the live cables and also among the added ones.
    const Case cases[] = {
        { "no cables", [] (auto& c) { c.added.clear(); } },
        { "a module moved", [] (auto& c) { std::scoped_lock l (c.store.mutex); c.store.state.placements[7].column += 1; } },
        { "a module changed row", [] (auto& c) { std::scoped_lock l (c.store.mutex); c.store.state.placements[0].row = 1; } },
        { "a module added", [] (auto& c) { std::scoped_lock l (c.store.mutex); addDefaultPatchModule (c.store.state, 9, ModuleType::noise, 60, 0); } },
        { "a cable removed", [] (auto& c) { std::scoped_lock l (c.store.mutex); c.store.state.cables.pop_back(); } },
        { "a cable recoloured", [] (auto& c) { std::scoped_lock l (c.store.mutex); c.store.state.cables[0].colour = 5; } },
        { "next cable id moved", [] (auto& c) { std::scoped_lock l (c.store.mutex); c.store.state.nextCableId = 20; } },
        { "ids not consecutive", [] (auto& c) { c.added[1].id = 11; } },
        { "first id not the next", [] (auto& c) { c.added[0].id = 8; } },
        { "a module into itself", [] (auto& c) { c.added[0] = { 9, 8, 0, 8, 0, 0 }; } },
        { "missing source", [] (auto& c) { c.added[0].source = 42; } },
        { "missing target", [] (auto& c) { c.added[1].target = 42; } },
        { "no such output", [] (auto& c) { c.added[0].sourcePort = 4; } },
        { "no such input", [] (auto& c) { c.added[0].targetPort = 4; } },
        { "input fed by a live cable", [] (auto& c) { c.added[0] = { 9, 7, 2, 3, 0, 0 }; } },
        { "input fed by an earlier added cable", [] (auto& c) { c.added[1].targetPort = 0; } },
        { "more than 256 cables", [] (auto& c)
          {
              std::scoped_lock l (c.store.mutex);
              auto& s = c.store.state;
              // Fills up to 255 cables, so the two added ones would make 257. The basis and the
              // new ids are brought up to date afterwards, 256 and 257 here, so that only the
              // cable limit can cause the refusal.
              while (s.cables.size() < 255)
                  s.cables.push_back ({ s.nextCableId++, 7, 0, 3, 1, 0 });
              c.basis = s;
              c.added[0].id = s.nextCableId;
              c.added[1].id = s.nextCableId + 1;
          } },
        { "ids past 2^32 - 1", [] (auto& c)
          {
              std::scoped_lock l (c.store.mutex);
              // Both ids fit in 32 bits and follow each other, but the next id after 0xffffffff
              // would wrap to 0. Live rack and basis agree, which leaves the overflow as the only
              // reason to refuse.
              c.store.state.nextCableId = 0xfffffffe;
              c.basis.nextCableId = 0xfffffffe;
              c.added[0].id = 0xfffffffe;
              c.added[1].id = 0xffffffff;
          } },
    };
    for (auto& test : cases)
    {
        AutoPatchCase c;
        test.change (c);
        // Read after the change, because the change itself may edit the live rack.
        const auto revision = c.store.getRevision();
        const auto before = c.store.copyState();
        EXPECT_FALSE (c.store.commitAutoPatch (c.basis, c.added, c.guide)) << test.name;
        EXPECT_EQ (c.store.getRevision(), revision) << test.name;
        const auto after = c.store.copyState();
        // The commit is all or nothing: a bad second cable must not leave the first one behind.
        EXPECT_EQ (after.cables, before.cables) << test.name;
        EXPECT_EQ (after.guide, before.guide) << test.name;
        EXPECT_EQ (after.nextCableId, before.nextCableId) << test.name;
    }
}

TEST (RackStore, CableDirectionNeedsAnOutputThenAnInput)
{
    struct Case
    {
        ModuleType source;
        int sourcePort;
        ModuleType target;
        int targetPort;
        bool valid;
    };
    // Ports count from 0, so 3 is the vco's last output and 2 the vcf's last input. Numbers that
    // name no module type, 97 and 200, must be refused on either end.
    const Case cases[] = {
        { ModuleType::vco, 1, ModuleType::vcf, 0, true },
        { ModuleType::vco, 3, ModuleType::vcf, 2, true },
        { ModuleType::vco, 4, ModuleType::vcf, 0, false }, // the vco has four outputs
        { ModuleType::vco, 0, ModuleType::vcf, 3, false }, // the vcf has three inputs
        { ModuleType::audioOutput, 0, ModuleType::vcf, 0, false }, // no outputs at all
        { ModuleType::vco, 0, ModuleType::midiCv, 0, false }, // no inputs at all
        { ModuleType::vco, -1, ModuleType::vcf, 0, false },
        { (ModuleType) 97, 0, ModuleType::vcf, 0, false },
        { ModuleType::vco, 0, (ModuleType) 200, 0, false },
    };
    for (auto& c : cases)
        EXPECT_EQ (isValidCableDirection (c.source, c.sourcePort, c.target, c.targetPort), c.valid)
            << (int) c.source << ":" << c.sourcePort << " -> " << (int) c.target << ":" << c.targetPort;
}
