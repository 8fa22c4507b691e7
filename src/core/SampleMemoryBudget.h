#pragma once
// The decoded sample audio one processor holds, counted as frames x channels x 4 bytes against a
// limit. A decode takes its share before it allocates the audio (block by block when the stream's
// header gives no length); the share goes back when the asset that carries it is released,
// whichever thread lets go of it last. Lock-free.

#include <atomic>
#include <cstdint>
#include <memory>

namespace vemla::orvek
{

// 2 GiB: about 23 of the longest stereo files a slot takes, or 93 minutes of stereo audio at
// 48 kHz, while a rack's 512 sample slots could otherwise ask for 44 GiB.
inline constexpr std::int64_t defaultSampleMemoryLimitBytes = std::int64_t{ 2 } << 30;

class SampleMemoryBudget
{
    struct Ledger
    {
        explicit Ledger (std::int64_t limitIn) : limit (limitIn) {}
        const std::int64_t limit;
        std::atomic<std::int64_t> used{ 0 };
    };

public:
    // A share of the budget, returned when it is destroyed; an empty share holds nothing.
    class Share
    {
    public:
        Share() = default;
        ~Share() { giveBack(); }
        Share (Share&& other) noexcept;
        Share& operator= (Share&& other) noexcept;
        Share (const Share&) = delete;
        Share& operator= (const Share&) = delete;

        explicit operator bool() const noexcept { return ledger != nullptr; }
        std::int64_t bytes() const noexcept { return size; }

        // Adds another share of the same budget to this one; the other ends empty.
        void absorb (Share&& other) noexcept;
        // Gives back whatever this share holds beyond that many bytes.
        void shrinkTo (std::int64_t bytes) noexcept;

    private:
        friend class SampleMemoryBudget;
        Share (std::shared_ptr<Ledger> ledgerIn, std::int64_t bytesIn) noexcept;
        void giveBack() noexcept;

        std::shared_ptr<Ledger> ledger; // shared, so a share may outlive the budget
        std::int64_t size = 0;
    };

    explicit SampleMemoryBudget (std::int64_t limitBytes = defaultSampleMemoryLimitBytes);

    // A share of that many bytes, or an empty share when taking it would pass the limit.
    Share reserve (std::int64_t bytes);

    std::int64_t usedBytes() const noexcept { return ledger->used.load(); }
    std::int64_t limitBytes() const noexcept { return ledger->limit; }
    // The share was taken from this budget.
    bool counts (const Share& share) const noexcept { return share.ledger != nullptr && share.ledger == ledger; }

private:
    std::shared_ptr<Ledger> ledger;
};

} // namespace vemla::orvek
