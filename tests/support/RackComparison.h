/*
 * Reports differences between two racks as GoogleTest failures. expectSameRack checks the
 * top-level fields, then pairs placements by index, so the same modules in another order count as
 * different; expectSamePlacement labels its failures with the module id.
 */
#pragma once
// Field-by-field comparison of two racks for round-trip tests. Shared banks compare by content.

#include "core/RackModel.h"
#include "hosted/grain/GrainBank.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vemla::orvek
{

// Parameters compare bit for bit, so a NaN that survived would show.
inline bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; }

// Two nulls match, and a null never matches a bank. Callers spell out T because a lambda converts
// to the function pointer only when T need not be deduced from it.
template <typename T>
bool sameShared (const std::shared_ptr<const T>& a, const std::shared_ptr<const T>& b, bool (*same) (const T&, const T&))
{
    if (a == nullptr || b == nullptr)
        return a == b;
    return a == b || same (*a, *b);
}

inline void expectSamePlacement (const ModulePlacement& a, const ModulePlacement& b)
{
    SCOPED_TRACE (::testing::Message() << "module " << a.id);
    EXPECT_EQ (a.id, b.id);
    EXPECT_EQ (a.type, b.type);
    EXPECT_EQ (a.column, b.column);
    EXPECT_EQ (a.row, b.row);
    for (size_t i = 0; i < a.parameters.size(); ++i)
        EXPECT_TRUE (sameBits (a.parameters[i], b.parameters[i])) << "parameter " << i << ": " << a.parameters[i] << " vs " << b.parameters[i];
    EXPECT_EQ (a.samples, b.samples);
    EXPECT_TRUE (sameShared<SequencerBank> (a.sequencerBank, b.sequencerBank, [] (auto& x, auto& y) { return x == y; }));
    EXPECT_TRUE (sameShared<GrainBankSet> (a.grainBanks, b.grainBanks, [] (auto& x, auto& y) { return x.banks == y.banks; }));
}

inline void expectSameRack (const RackState& a, const RackState& b)
{
    EXPECT_EQ (a.guide, b.guide);
    EXPECT_EQ (a.workshop, b.workshop);
    EXPECT_EQ (a.columns, b.columns);
    EXPECT_EQ (a.rows, b.rows);
    EXPECT_EQ (a.nextModuleId, b.nextModuleId);
    EXPECT_EQ (a.nextCableId, b.nextCableId);
    // ASSERT leaves the function here on unequal counts, before the loop could index past the end
    // of b; cables and host controls then go uncompared.
    ASSERT_EQ (a.placements.size(), b.placements.size());
    for (size_t i = 0; i < a.placements.size(); ++i)
        expectSamePlacement (a.placements[i], b.placements[i]);
    EXPECT_EQ (a.cables, b.cables);
    EXPECT_EQ (a.hostControls, b.hostControls);
}

} // namespace vemla::orvek
