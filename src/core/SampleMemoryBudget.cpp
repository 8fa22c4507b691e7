/*
 * Keeps an atomic byte total in a ledger owned jointly by the budget and its shares: reserving
 * adds to it, shrinking or destroying a share subtracts.
 */
#include "core/SampleMemoryBudget.h"

#include <utility>

namespace vemla::orvek
{

SampleMemoryBudget::SampleMemoryBudget (std::int64_t limitBytes) : ledger (std::make_shared<Ledger> (limitBytes)) {}

SampleMemoryBudget::Share SampleMemoryBudget::reserve (std::int64_t bytes)
{
    if (bytes < 0)
        return {};
    auto used = ledger->used.load();
    // A failed exchange reloads used, so the limit is checked again against the current total.
    do
    {
        // Subtracting from the limit avoids the overflow that used + bytes could reach: at limit
        // 100 with 70 used, 30 fits and 31 does not.
        if (bytes > ledger->limit - used)
            return {};
    } while (! ledger->used.compare_exchange_weak (used, used + bytes));
    return { ledger, bytes };
}

SampleMemoryBudget::Share::Share (std::shared_ptr<Ledger> ledgerIn, std::int64_t bytesIn) noexcept
    : ledger (std::move (ledgerIn)), size (bytesIn)
{
}

SampleMemoryBudget::Share::Share (Share&& other) noexcept
    : ledger (std::move (other.ledger)), size (std::exchange (other.size, 0))
{
}

SampleMemoryBudget::Share& SampleMemoryBudget::Share::operator= (Share&& other) noexcept
{
    if (this != &other)
    {
        // Overwriting size before this would leave the old bytes counted for good.
        giveBack();
        ledger = std::move (other.ledger);
        size = std::exchange (other.size, 0);
    }
    return *this;
}

void SampleMemoryBudget::Share::absorb (Share&& other) noexcept
{
    if (ledger == nullptr)
    {
        *this = std::move (other);
        return;
    }
    if (other.ledger != ledger)
        return; // a share of another budget stays with its holder
    // The ledger's total stays as it is: 30 absorbing 20 leaves 50 here and 0 there.
    size += std::exchange (other.size, 0);
    other.ledger.reset();
}

void SampleMemoryBudget::Share::shrinkTo (std::int64_t bytes) noexcept
{
    if (ledger != nullptr && bytes >= 0 && bytes < size)
    {
        ledger->used -= size - bytes;
        size = bytes;
    }
}

void SampleMemoryBudget::Share::giveBack() noexcept
{
    if (ledger != nullptr)
        ledger->used -= size;
    ledger.reset();
    size = 0;
}

} // namespace vemla::orvek
