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

TEST (SampleMemoryBudget, SharesTakenInStepsJoinAndGiveBackWhatIsNotKept)
{
    SampleMemoryBudget budget (1000);
    SampleMemoryBudget::Share whole;
    for (int step = 0; step < 3; ++step)
        whole.absorb (budget.reserve (300));
    EXPECT_EQ (whole.bytes(), 900);
    EXPECT_EQ (budget.usedBytes(), 900);
    whole.absorb (budget.reserve (300)); // refused: an empty share adds nothing
    EXPECT_EQ (whole.bytes(), 900);

    whole.shrinkTo (640);
    EXPECT_EQ (whole.bytes(), 640);
    EXPECT_EQ (budget.usedBytes(), 640);
    whole.shrinkTo (700); // a share never grows this way
    EXPECT_EQ (budget.usedBytes(), 640);

    // A share of another budget is not taken in: each ledger keeps its own count.
    SampleMemoryBudget other (100);
    auto foreign = other.reserve (50);
    whole.absorb (std::move (foreign));
    EXPECT_EQ (whole.bytes(), 640);
    EXPECT_EQ (foreign.bytes(), 50);

    whole = SampleMemoryBudget::Share();
    EXPECT_EQ (budget.usedBytes(), 0);
}
