// The sample memory budget: shares up to the limit and not beyond, each returned when it goes
// (also after a move, and after the budget itself is gone).

#include "core/SampleMemoryBudget.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>

using namespace vemla::orvek;

TEST (SampleMemoryBudget, SharesFillTheLimitExactlyAndGoBackWhenReleased)
{
    SampleMemoryBudget budget (1000);
    auto a = budget.reserve (600);
    ASSERT_TRUE (a);
    EXPECT_FALSE (budget.reserve (401)) << "one byte over the limit";
    auto b = budget.reserve (400);
    ASSERT_TRUE (b);
    EXPECT_EQ (budget.usedBytes(), 1000);
    EXPECT_FALSE (budget.reserve (1));

    // A moved share is returned once, by its last holder.
    auto moved = std::move (a);
    EXPECT_FALSE (a);
    EXPECT_EQ (moved.bytes(), 600);
    a = SampleMemoryBudget::Share();
    EXPECT_EQ (budget.usedBytes(), 1000);
    moved = SampleMemoryBudget::Share();
    EXPECT_EQ (budget.usedBytes(), 400);
    EXPECT_TRUE (budget.reserve (600));
    EXPECT_EQ (budget.usedBytes(), 400) << "the share just taken went with its temporary";

    EXPECT_FALSE (budget.reserve (-1));
    EXPECT_EQ (SampleMemoryBudget().limitBytes(), std::int64_t{ 2 } * 1024 * 1024 * 1024);
}

TEST (SampleMemoryBudget, AShareMayOutliveItsBudget)
{
    std::optional<SampleMemoryBudget> budget (std::in_place, 100);
    auto share = budget->reserve (50);
    budget.reset();
    EXPECT_TRUE (share);
    share = SampleMemoryBudget::Share(); // returns its bytes to a ledger that is still there
    EXPECT_FALSE (share);
}
