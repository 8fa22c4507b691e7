/*
 * Passes racks with broken or borderline content through a RackStore and compares what comes back
 * with the rules for accepted state. Most tests build a rack with rackOf, spoil it by hand, and
 * send it through installed, which replaces a store's state and returns a copy of it. Cables, host
 * control bindings and workshop entries are judged against the placements that were kept, so a
 * dropped module also affects the parts that refer to it. The last test uses one rich rack to
 * check that installing an already normalised rack changes nothing.
 */
#include "core/RackStore.h"
#include "hosted/grain/GrainBank.h"
#include "support/GrainBankFixtures.h"
#include "support/RackComparison.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vemla::orvek;

namespace
{
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// Each call makes its own store, so a result cannot depend on a rack installed earlier.
RackState installed (RackState rack)
{
    RackStore store;
    store.replaceState (std::move (rack));
    return store.copyState();
}

// Adds up the widths to set the modules side by side in row 0, so that no overlap moves them in
// tests about other rules. Ids are handed on as given, which lets a list hold 0 or a repeated id.
RackState rackOf (std::initializer_list<std::pair<std::uint32_t, ModuleType>> modules)
{
    RackState rack;
    int column = 0;
    for (auto [id, type] : modules)
    {
        addDefaultPatchModule (rack, id, type, column, 0);
        column += (int) getModuleDescriptor (type).widthHp;
    }
    return rack;
}

// The order is kept, so comparing with a list of expected ids checks the sequence of placements as
// well as which ones remain.
std::vector<std::uint32_t> idsOf (const RackState& rack)
{
    std::vector<std::uint32_t> ids;
    for (auto& p : rack.placements)
        ids.push_back (p.id);
    return ids;
}

std::vector<std::uint32_t> cableIdsOf (const RackState& rack)
{
    std::vector<std::uint32_t> ids;
    for (auto& c : rack.cables)
        ids.push_back (c.id);
    return ids;
}

// The value may be out of range or not finite, and reserved is not set here; HostControlBindings
// checks what the store makes of both.
HostControlSlot binding (std::uint32_t module, ModuleType type, std::uint8_t parameter, float value = 0.5f)
{
    HostControlSlot slot;
    slot.module = module;
    slot.type = type;
    slot.parameter = parameter;
    slot.value = value;
    return slot;
}

} // namespace

TEST (RackNormalisation, KeepsOnlyPlacementsThatFitTheLimits)
{
    struct Case
    {
        const char* name;
        RackState rack;
        std::vector<std::uint32_t> kept;
    };
    // Gives ids 1 to count, with a different type possible for the last one, so a case can place a
    // new type just past a limit. All modules share one position, which is harmless because only
    // ids are compared.
    auto many = [] (int count, ModuleType type, ModuleType last)
    {
        RackState rack;
        for (int i = 1; i <= count; ++i)
            addDefaultPatchModule (rack, (std::uint32_t) i, i == count ? last : type, 0, 0);
        return rack;
    };
    std::vector<std::uint32_t> first64 (64);
    for (std::uint32_t i = 0; i < 64; ++i)
        first64[i] = i + 1;

    auto badType = rackOf ({ { 1, ModuleType::vco }, { 2, ModuleType::vco } });
    // The type is spoiled only after rackOf has run, because rackOf looks up a descriptor for
    // every type it is given.
    badType.placements[1].type = (ModuleType) 97;

    // When a limit is reached, the earlier placements win. The total is 64 whatever the types:
    // with 64 noise modules and a vco as number 65, the vco goes. Some types have a lower limit of
    // their own, 2 for granularField and 4 for matrixSequencer.
    Case cases[] = {
        { "70 placements keep the first 64", many (70, ModuleType::noise, ModuleType::noise), first64 },
        { "a 65th vco with a new id", many (65, ModuleType::noise, ModuleType::vco), first64 },
        { "a third granular-field", rackOf ({ { 4, ModuleType::granularField }, { 5, ModuleType::granularField }, { 6, ModuleType::granularField } }), { 4, 5 } },
        { "a fifth matrix sequencer", many (5, ModuleType::matrixSequencer, ModuleType::matrixSequencer), { 1, 2, 3, 4 } },
        { "id 0", rackOf ({ { 0, ModuleType::vco }, { 3, ModuleType::vco } }), { 3 } },
        { "type 97", std::move (badType), { 1 } },
        { "a repeated id", rackOf ({ { 7, ModuleType::vco }, { 7, ModuleType::vcf }, { 8, ModuleType::vca } }), { 7, 8 } },
    };
    // The rack is moved out of its case, so the cases cannot be const and each can be installed
    // only once.
    for (auto& c : cases)
        EXPECT_EQ (idsOf (installed (std::move (c.rack))), c.kept) << c.name;
}

TEST (RackNormalisation, DroppedPlacementsTakeTheirCablesWithThem)
{
    // Module 2 is repeated as a vcf: the cable into "pitch" of id 2 fits the kept vco and stays;
    // the cable from the vcf's low-pass output (index 0) fits a vco's sine output too and stays.
    auto rack = rackOf ({ { 1, ModuleType::midiCv }, { 2, ModuleType::vco }, { 2, ModuleType::vcf }, { 0, ModuleType::vca },
                          { 5, ModuleType::vca } });
    // The fields are id, source module, output index, target module, input index and colour. Ends
    // refer to modules by id, so a cable cannot say which of the two placements with id 2 it
    // meant, and it is checked against the one that was kept.
    rack.cables = {
        { 1, 1, 0, 2, 0, 0 }, // midi-cv pitch -> vco pitch
        { 2, 2, 0, 5, 0, 0 }, // id 2 output 0 -> vca audio
        { 3, 2, 2, 5, 0, 0 }, // a vco's pulse output: fits the kept vco
        { 4, 0, 0, 5, 0, 0 }, // from the dropped id 0
        { 5, 1, 0, 0, 0, 0 }, // into the dropped id 0
        { 6, 2, 3, 5, 1, 0 }, // a vco's triangle: index 3 exists only on the kept vco
    };
    auto result = installed (std::move (rack));
    EXPECT_EQ (idsOf (result), (std::vector<std::uint32_t> { 1, 2, 5 }));
    // The id list alone cannot tell which of the two placements with id 2 survived, so the type is
    // checked too.
    EXPECT_EQ (result.placements[1].type, ModuleType::vco);
    EXPECT_EQ (cableIdsOf (result), (std::vector<std::uint32_t> { 1, 2, 3, 6 }));
}

TEST (RackNormalisation, CablesNeedAnOutputAndAnInput)
{
    auto rack = rackOf ({ { 1, ModuleType::vco }, { 2, ModuleType::vcf } });
    rack.cables = {
        { 1, 1, 1, 2, 0, 9 }, // saw -> audio, colour 9
        { 2, 1, 4, 2, 0, 0 }, // the vco has no output 4
        { 3, 1, 0, 2, 3, 0 }, // the vcf has no input 3
        { 4, 2, 0, 2, 0, 5 }, // a module into itself is allowed
        { 5, 1, 0, 2, 0, 0 }, // a second cable into the same input is allowed
        { 0, 1, 0, 2, 1, 0 }, // id 0
        { 4, 1, 0, 2, 2, 0 }, // repeated id
        { 8, 1, 0, 9, 0, 0 }, // missing target
    };
    auto result = installed (std::move (rack));
    EXPECT_EQ (cableIdsOf (result), (std::vector<std::uint32_t> { 1, 4, 5 }));
    // Colour 9 comes back as 3 while 5 stays 5, which fits a remainder by 6; limiting to a highest
    // value could not turn 9 into 3 and leave 5 alone.
    EXPECT_EQ (result.cables[0].colour, 3);
    EXPECT_EQ (result.cables[1].colour, 5);
    // Only kept cables count: the highest is 5, so the next id is 6, although a dropped cable had
    // id 8.
    EXPECT_EQ (result.nextCableId, 6u);
}

TEST (RackNormalisation, KeepsAtMost256Cables)
{
    auto rack = rackOf ({ { 1, ModuleType::vco }, { 2, ModuleType::mixer } });
    // The remainder by 4 keeps outputs and inputs within 0 to 3, which both modules have, so the
    // number of cables is the only reason to drop one. Ids 257 to 300 go, and the next id follows
    // the last kept cable, not 300.
    for (std::uint32_t id = 1; id <= 300; ++id)
        rack.cables.push_back ({ id, 1, (std::uint8_t) (id % 4), 2, (std::uint8_t) (id % 4), (std::uint8_t) id });
    auto result = installed (std::move (rack));
    ASSERT_EQ (result.cables.size(), 256u);
    EXPECT_EQ (result.cables.back().id, 256u);
    EXPECT_EQ (result.nextCableId, 257u);
}

TEST (RackNormalisation, GridAndPositions)
{
    struct Case
    {
        const char* name;
        int columns, rows;
        std::vector<std::tuple<ModuleType, int, int>> modules; // type, column, row
        int expectedColumns, expectedRows;
        std::vector<std::pair<int, int>> expectedPlaces; // column, row
    };
    // Widths come from the descriptors, so the expected columns follow if a module's width
    // changes.
    const int vco = (int) getModuleDescriptor (ModuleType::vco).widthHp;
    const int vcf = (int) getModuleDescriptor (ModuleType::vcf).widthHp;
    // The grid is first limited to 42 to 240 columns and 1 to 8 rows, then widened where a module
    // needs it: a vco at column 300 stays there and the grid becomes 300 + vco + 2, beyond 240. In
    // the chain case the vca asks for column 1, meets the vco and moves to its right edge, meets
    // the vcf there and ends at vco + vcf. The earlier placement keeps its position and the later
    // one moves.
    const Case cases[] = {
        { "narrow grid", 10, 0, {}, 42, 1, {} },
        { "too many rows", 84, 9, {}, 84, 8, {} },
        { "wide grid", 500, 2, {}, 240, 2, {} },
        { "row and column limited", 84, 2, { { ModuleType::vco, -5, 7 } }, 84, 2, { { 0, 1 } } },
        { "overlap moves right", 84, 2, { { ModuleType::vco, 10, 0 }, { ModuleType::vcf, 12, 0 } }, 84, 2, { { 10, 0 }, { 10 + vco, 0 } } },
        { "other rows do not collide", 84, 2, { { ModuleType::vco, 10, 0 }, { ModuleType::vcf, 12, 1 } }, 84, 2, { { 10, 0 }, { 12, 1 } } },
        { "chain of pushes", 84, 1,
          { { ModuleType::vco, 0, 0 }, { ModuleType::vcf, vco, 0 }, { ModuleType::vca, 1, 0 } }, 84, 1,
          { { 0, 0 }, { vco, 0 }, { vco + vcf, 0 } } },
        { "touching is no overlap", 84, 1, { { ModuleType::vco, 0, 0 }, { ModuleType::vco, vco, 0 } }, 84, 1, { { 0, 0 }, { vco, 0 } } },
        { "column 300 grows the grid", 500, 2, { { ModuleType::vco, 300, 0 } }, 300 + vco + 2, 2, { { 300, 0 } } },
        { "grid reaches 2 HP past the last module", 42, 1, { { ModuleType::vco, 30, 0 } }, 30 + vco + 2, 1, { { 30, 0 } } },
    };
    for (auto& c : cases)
    {
        RackState rack;
        rack.columns = c.columns;
        rack.rows = c.rows;
        std::uint32_t id = 1;
        for (auto [type, column, row] : c.modules)
            addDefaultPatchModule (rack, id++, type, column, row);

        auto result = installed (std::move (rack));
        SCOPED_TRACE (c.name);
        EXPECT_EQ (result.columns, c.expectedColumns);
        EXPECT_EQ (result.rows, c.expectedRows);
        // A wrong count has to end the test here, because the loop below indexes the result by the
        // expected number of places.
        ASSERT_EQ (result.placements.size(), c.expectedPlaces.size());
        for (size_t i = 0; i < c.expectedPlaces.size(); ++i)
        {
            EXPECT_EQ (result.placements[i].column, c.expectedPlaces[i].first) << "placement " << i;
            EXPECT_EQ (result.placements[i].row, c.expectedPlaces[i].second) << "placement " << i;
        }
    }
}

TEST (RackNormalisation, ColumnsAtTheTopOfTheRangeDoNotOverflow)
{
    RackState rack;
    // A module's right edge plus the 2 spare columns would pass the largest 32-bit value here, and
    // signed overflow is undefined in C++. The grid width is expected to stop at that value.
    const int top = std::numeric_limits<std::int32_t>::max();
    addDefaultPatchModule (rack, 1, ModuleType::vco, top, 0);
    addDefaultPatchModule (rack, 2, ModuleType::vco, top - 1, 0);
    auto result = installed (std::move (rack));
    ASSERT_EQ (result.placements.size(), 2u);
    EXPECT_EQ (result.columns, top);
    // Module 2 overlaps module 1 at the very end of the range, with no room to move right. The
    // exact column is left open; it just must not turn negative.
    EXPECT_GE (result.placements[1].column, 0);
}

TEST (RackNormalisation, ResolvePlacementColumnMovesPastEveryOverlap)
{
    auto rack = rackOf ({ { 1, ModuleType::vco }, { 2, ModuleType::vcf } }); // side by side from column 0
    ModulePlacement moving;
    moving.type = ModuleType::vca;
    // Called directly, without a store. Column -3 counts as 0, which hits the vco; its right edge
    // is where the vcf starts, so the vca goes on to the right edge of the vcf.
    moving.column = -3;
    resolvePlacementColumn (moving, rack);
    EXPECT_EQ (moving.column, (int) (getModuleDescriptor (ModuleType::vco).widthHp + getModuleDescriptor (ModuleType::vcf).widthHp));

    // Row 1 is empty, so column 5 is free and stays as asked, although the same column in row 0 is
    // covered.
    moving.row = 1;
    moving.column = 5;
    resolvePlacementColumn (moving, rack);
    EXPECT_EQ (moving.column, 5);
}

TEST (RackNormalisation, ParametersAreDefaultedAndClamped)
{
    auto rack = rackOf ({ { 1, ModuleType::vcf } });
    // Finite values move to the nearest limit, while NaN and the infinities take the parameter's
    // default. So -inf in drive gives 0.15, not the lower limit.
    auto& p = rack.placements[0].parameters;
    p[0] = notANumber; // cutoff: default 1800
    p[1] = 5.0f; // resonance: above 0.98
    p[2] = -inf; // drive: default 0.15
    p[3] = -7.0f; // cvDepth: below -1
    p[4] = 1.0e9f; // past the vcf's four parameters: carried along
    p[31] = notANumber;

    auto result = installed (std::move (rack)).placements[0].parameters;
    EXPECT_EQ (result[0], 1800.0f);
    EXPECT_EQ (result[1], 0.98f);
    EXPECT_EQ (result[2], 0.15f);
    EXPECT_EQ (result[3], -1.0f);
    EXPECT_EQ (result[4], 1.0e9f);
    // NaN never equals itself, so EXPECT_EQ cannot be used. Entries past the module's own
    // parameters come back untouched, even when they are not finite.
    EXPECT_TRUE (std::isnan (result[31]));
}

TEST (RackNormalisation, HostControlBindings)
{
    auto rack = rackOf ({ { 1, ModuleType::vco }, { 2, ModuleType::vcf } });
    // A parameter can be bound once, and the lowest slot wins. Slots 3 and 5 sit on either side of
    // the index limit: with 4 parameters, index 3 is the last valid one.
    auto& slots = rack.hostControls;
    slots[0] = binding (1, ModuleType::vco, 0, 1.7f); // kept, value limited
    slots[1] = binding (9, ModuleType::vco, 0, 0.25f); // module gone
    slots[2] = binding (2, ModuleType::vco, 0); // wrong type
    slots[3] = binding (2, ModuleType::vcf, 4); // the vcf has 4 parameters
    slots[4] = binding (1, ModuleType::vco, 0); // repeats slot 0
    slots[5] = binding (2, ModuleType::vcf, 3, notANumber); // kept, NaN value
    slots[6] = binding (2, ModuleType::vcf, 3, -inf); // repeats slot 5
    slots[7].value = 0.3f; // never bound
    slots[8] = binding (1, ModuleType::vco, 1, inf);

    auto result = installed (std::move (rack)).hostControls;
    struct Expect
    {
        std::uint32_t module;
        bool reserved;
        float value;
    };
    // The columns are module, reserved and value. A slot that loses its binding gets module 0 but
    // is still reserved, whereas slot 7, which never had one, is not. Values are treated even in
    // unbound slots: 1.7 becomes 1, and NaN and both infinities become 0, so +inf does not end at
    // the upper limit.
    const Expect expected[] = { { 1, true, 1.0f }, { 0, true, 0.25f }, { 0, true, 0.5f }, { 0, true, 0.5f }, { 0, true, 0.5f },
                                { 2, true, 0.0f }, { 0, true, 0.0f }, { 0, false, 0.3f }, { 1, true, 0.0f } };
    for (size_t i = 0; i < std::size (expected); ++i)
    {
        EXPECT_EQ (result[i].module, expected[i].module) << "slot " << i;
        EXPECT_EQ (result[i].reserved, expected[i].reserved) << "slot " << i;
        EXPECT_EQ (result[i].value, expected[i].value) << "slot " << i;
    }
    EXPECT_EQ (result[1].type, ModuleType::vco); // the rest of an unbound slot stays
}

TEST (RackNormalisation, NextIdsPassEveryIdInUse)
{
    struct Case
    {
        std::uint32_t nextModule, nextCable, expectedModule, expectedCable;
    };
    // The next id is the larger of the given counter and the highest id in use plus one. Modules 3
    // and 7 give 8, cables 40 and 12 give 41; counters of 100 and 200 are already past those and
    // stay, as does a counter that is exactly right.
    const Case cases[] = { { 1, 1, 8, 41 }, { 100, 200, 100, 200 }, { 8, 41, 8, 41 } };
    for (auto& c : cases)
    {
        auto rack = rackOf ({ { 3, ModuleType::vco }, { 7, ModuleType::vcf } });
        // The higher id comes first, so taking the last cable's id plus one would give 13 and
        // fail.
        rack.cables = { { 40, 3, 0, 7, 0, 0 }, { 12, 3, 1, 7, 0, 0 } };
        rack.nextModuleId = c.nextModule;
        rack.nextCableId = c.nextCable;
        auto result = installed (std::move (rack));
        EXPECT_EQ (result.nextModuleId, c.expectedModule);
        EXPECT_EQ (result.nextCableId, c.expectedCable);
    }
}

// The last 32-bit id in use leaves the next id on it (taken), instead of wrapping to 0 or below.
TEST (RackNormalisation, NextIdsStayOnTheLastIdOnceItIsInUse)
{
    constexpr auto lastId = std::numeric_limits<std::uint32_t>::max();
    auto rack = rackOf ({ { 3, ModuleType::vco }, { lastId, ModuleType::vcf } });
    rack.cables = { { lastId, 3, 0, lastId, 0, 0 } };
    // Starting both counters at 5 shows that they are raised to the last id, not just left as they
    // were.
    rack.nextModuleId = 5;
    rack.nextCableId = 5;
    const auto result = installed (std::move (rack));
    EXPECT_EQ (result.nextModuleId, lastId);
    EXPECT_EQ (result.nextCableId, lastId);
}

TEST (RackNormalisation, SampleReferencesAreSanitised)
{
    auto rack = rackOf ({ { 1, ModuleType::clipCell } });
    auto& samples = rack.placements[0].samples;
    // An absolute path is accepted with the default storage value; only its backslashes become
    // forward slashes. The hash below keeps its 64 characters and is turned to lower case.
    samples[0].location = "C:\\kits\\kick.wav";
    samples[0].hash = juce::String::repeatedString ("AB", 32);
    // With storage 1, a location that climbs out through ".." resets the whole reference, so the
    // name set below is lost too.
    samples[1].storage = 1;
    samples[1].location = "../outside.wav";
    samples[1].name = "outside";

    auto result = installed (std::move (rack)).placements[0].samples;
    EXPECT_EQ (result[0].location, "C:/kits/kick.wav");
    EXPECT_EQ (result[0].hash, juce::String::repeatedString ("ab", 32));
    EXPECT_EQ (result[1], SampleAssetReference {});
}

TEST (RackNormalisation, GrainBanksStayOnlyOnAGrainCitadelWithValidBanks)
{
    auto valid = std::make_shared<GrainBankSet>();
    valid->banks[2] = makeGrainBankBlob();
    // Copies the set itself, not the pointer, so that spoiling banks[0] below leaves the valid set
    // as it was.
    auto invalid = std::make_shared<GrainBankSet> (*valid);
    // One unusable bank costs the placement its whole set, although banks[2] in it is still good.
    invalid->banks[0] = { 1, 2, 3 };

    auto rack = rackOf ({ { 1, ModuleType::grainCitadel }, { 2, ModuleType::grainCitadel }, { 3, ModuleType::granularField } });
    rack.placements[0].grainBanks = valid;
    rack.placements[1].grainBanks = invalid;
    rack.placements[2].grainBanks = valid;

    auto result = installed (std::move (rack));
    EXPECT_EQ (result.placements[0].grainBanks, valid); // the same shared set
    EXPECT_EQ (result.placements[1].grainBanks, nullptr);
    EXPECT_EQ (result.placements[2].grainBanks, nullptr);
}

TEST (RackNormalisation, SequencerBanksAreGivenClampedOrDropped)
{
    auto bank = makeDefaultSequencerBank();
    // Ratchet 0 and gate length 200 lie outside their ranges and are expected back as 1 and 100.
    // Replace is expected back as 0 while recordOn is 0, and the fill mask passes unchanged.
    bank.patterns[0].steps[0][0].ratchet = 0;
    bank.patterns[0].steps[0][0].gateLength = 200;
    bank.recordOn = 0;
    bank.replace = 1;
    bank.fillMask = 0x0101;

    auto rack = rackOf ({ { 1, ModuleType::matrixSequencer }, { 2, ModuleType::matrixSequencer }, { 3, ModuleType::vco } });
    rack.placements[0].sequencerBank = makeSharedSequencerBank (bank);
    // A matrix sequencer without a bank is given the default one, while the vco in the next line
    // loses the bank it was handed.
    rack.placements[1].sequencerBank.reset();
    rack.placements[2].sequencerBank = makeSharedSequencerBank (bank);

    auto result = installed (std::move (rack));
    const auto& clamped = *result.placements[0].sequencerBank;
    EXPECT_EQ (clamped.patterns[0].steps[0][0].ratchet, 1);
    EXPECT_EQ (clamped.patterns[0].steps[0][0].gateLength, 100);
    EXPECT_EQ (clamped.replace, 0);
    EXPECT_EQ (clamped.fillMask, 0x0101);
    ASSERT_NE (result.placements[1].sequencerBank, nullptr);
    EXPECT_TRUE (*result.placements[1].sequencerBank == makeDefaultSequencerBank());
    EXPECT_EQ (result.placements[2].sequencerBank, nullptr);
}

TEST (RackNormalisation, WorkshopFollowsTheKeptModules)
{
    auto rack = rackOf ({ { 3, ModuleType::vco }, { 0, ModuleType::vcf }, { 9, ModuleType::vcf } });
    // The list comes back sorted, without the second 3, without 0 and without 42, which no module
    // has: { 3, 9 }.
    rack.workshop.lockedModules = { 9, 3, 0, 3, 42 };
    rack.workshop.macros[0].targets = { { 3, ModuleType::vco, 0, 0.0f, 1.0f, 1.0f } };
    rack.hostControls[0] = binding (3, ModuleType::vco, 0); // the macro's parameter is taken by a host control
    auto result = installed (std::move (rack));
    EXPECT_EQ (result.workshop.lockedModules, (std::vector<std::uint32_t> { 3, 9 }));
    EXPECT_TRUE (result.workshop.macros[0].targets.empty());
}

TEST (RackNormalisation, NormalisedRackSurvivesCopyAndInstall)
{
    RackStore store;
    // Starts from the state of a new store, which already holds 8 modules and 8 cables. The
    // additions below bring these to the 11 and 9 asserted further down.
    auto rack = store.copyState();
    addDefaultPatchModule (rack, 20, ModuleType::matrixSequencer, 0, 1);
    addDefaultPatchModule (rack, 21, ModuleType::grainCitadel, 3, 0);
    addDefaultPatchModule (rack, 22, ModuleType::clipCell, 0, 1);
    // The clip cell was added in row 1 and goes to row 2 next; without a third row it would be
    // limited back to row 1.
    rack.rows = 3;
    rack.placements.back().row = 2;
    auto grain = std::make_shared<GrainBankSet>();
    grain->banks[1] = makeGrainBankBlob();
    // Index 9 is the grain citadel and index 10 the clip cell, because the three new placements
    // follow the 8 already there.
    rack.placements[9].grainBanks = grain;
    rack.placements[10].samples[4].location = "kits/snare.wav";
    rack.placements[10].samples[4].storage = 1;
    rack.placements[10].samples[4].sampleRate = 44100;
    // Left for the first install to replace with a default; a NaN that stayed in would not equal
    // itself when the racks are compared.
    rack.placements[1].parameters[2] = notANumber;
    rack.cables.push_back ({ 30, 7, 1, 8, 0, 11 }); // lfo triangle -> mixer in 1
    // The literal is split because a hex escape takes in every hex digit that follows, so the c of
    // "ck" would become part of it.
    rack.guide.title = juce::String::fromUTF8 ("R\xc3\xa4" "ck");
    rack.guide.tips[2] = "Play low notes.";
    rack.guide.seed = 0x123456789abcdefull;
    rack.workshop.macros[2].name = "Bright";
    rack.workshop.macros[2].targets = { { 3, ModuleType::vcf, 1, 0.2f, 0.9f, 2.0f } };
    rack.workshop.scenes[0].controls = { { 3, ModuleType::vcf, 1, 0.5f } };
    rack.workshop.scenes[1].controls = { { 3, ModuleType::vcf, 1, 0.8f } };
    rack.workshop.morphEnabled = true;
    // Out of order on purpose, since locked modules come back sorted: the first install has
    // something to change and the second should not.
    rack.workshop.lockedModules = { 4, 2 };

    store.replaceState (std::move (rack));
    const auto normalised = store.copyState();
    // These checks make sure the added content was kept. If it had been dropped, the comparisons
    // below could pass on a much poorer rack.
    ASSERT_EQ (normalised.placements.size(), 11u);
    ASSERT_EQ (normalised.cables.size(), 9u);
    ASSERT_TRUE (normalised.workshop.morphEnabled);

    RackStore other;
    other.replaceState (normalised);
    // Normalising a second time must give the same rack; otherwise a state would drift each time
    // it was copied out and installed again.
    expectSameRack (other.copyState(), normalised);
    // The first store must be unaffected by its copy being installed in another one.
    expectSameRack (store.copyState(), normalised);
}
