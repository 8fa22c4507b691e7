#include "core/SampleAssetStore.h"

#include "core/SampleDecodeJob.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace vemla::orvek
{
namespace
{
bool isSlotNumber (int slot)
{
    return slot >= 0 && slot < numSampleSlots;
}

constexpr int decodeExitBackstopMs = 5000;

bool sameStoredFile (const SampleAssetReference& a, const SampleAssetReference& b)
{
    return a.storage == b.storage && a.location == b.location && a.hash == b.hash;
}

void clearSlotAtOnce (SamplePublication& entry, int k, ReleasedSampleAssets& released)
{
    // The audio thread stops using the old asset with its next block, before the empty hand-over.
    entry.minimumGeneration[(size_t) k].store (entry.publishedGeneration[(size_t) k].load() + 1,
                                               std::memory_order_release);
    letGo (entry.latestAsset[(size_t) k], released);
    entry.pendingUpdate[(size_t) k] = true;
}
} // namespace

SampleAssetStore::SampleAssetStore (RackStore& rack, std::function<void()> onRackChanged, std::int64_t memoryLimitBytes,
                                    std::function<void()> onHandOverWaits, OutcomeTurn turn,
                                    LoadFinished onLoadFinished)
    : rackStore (rack), rackChanged (std::move (onRackChanged)), handOverWaits (std::move (onHandOverWaits)),
      outcomeTurn (std::move (turn)), loadFinished (std::move (onLoadFinished)), memoryBudget (memoryLimitBytes),
      publications (std::make_unique<SamplePublicationTable>()), decodePool (std::make_unique<SampleDecodePool>())
{
}

SampleAssetStore::~SampleAssetStore()
{
    shutDown();
}

void SampleAssetStore::shutDown()
{
    std::unique_ptr<SampleDecodePool> pool;
    {
        const std::scoped_lock lock (requestMutex);
        pool = std::move (decodePool); // no job is queued from here on
    }
    if (pool != nullptr)
    {
        // Every stage of a decode asks whether it should exit, so the running job ends within a
        // block of the signal. Past the backstop something failed to ask; the job still uses this
        // store, so the wait goes on: the pool joins its thread, it never kills it.
        if (! pool->removeAllJobs (true, decodeExitBackstopMs))
            jassertfalse;
        pool.reset();
    }
}

//==============================================================================
bool SampleAssetStore::requestSampleLoad (const ModuleTarget& module, int slot, const juce::File& file,
                                          bool verifyIdentity, RequestedBy by)
{
    const auto moduleId = module.id;
    const std::scoped_lock lock (requestMutex);
    if (! isSlotNumber (slot) || decodePool == nullptr)
        return false;

    juce::String expectedHash;
    {
        const std::scoped_lock rackLock (rackStore.mutex);
        const auto* placement = module.find (rackStore.state);
        if (placement == nullptr || ! isSamplePlayerType (placement->type))
            return false;

        const auto& stored = placement->samples[(size_t) slot];
        if (verifyIdentity)
        {
            if (stored.location.isEmpty() || stored.hash.isEmpty())
                return false;
            expectedHash = stored.hash;
        }
    }

    // A newer request takes the slot's request over, so an older job's result is dropped.
    const RequestKey key{ moduleId, (std::uint8_t) slot };
    if (by == RequestedBy::user)
        endLoadsOf (moduleId, key.second);
    else if (const auto live = requests.find (key); live != requests.end())
        runningLoads.erase (live->second.requestId);
    auto& request = requests[key];
    request = { ++lastRequestId, SampleLoadStatus::loading, {} };

    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
    {
        request.status = SampleLoadStatus::missing;
        request.message = sampleMessages::unavailable;
        return false;
    }

    runningLoads[request.requestId] = key;
    decodePool->addJob (
        new SampleDecodeJob (*this, moduleId, (std::uint8_t) slot, file, requestEpoch, request.requestId, expectedHash),
        true);
    return true;
}

void SampleAssetStore::endLoadsOf (std::uint32_t moduleId, std::optional<std::uint8_t> slot)
{
    std::erase_if (runningLoads,
                   [&] (const auto& load)
                   { return load.second.first == moduleId && (! slot.has_value() || load.second.second == *slot); });
}

bool SampleAssetStore::isLoading (std::uint32_t moduleId, int slot) const
{
    const auto request = getSampleRequest (moduleId, slot);
    return request.has_value() && request->status == SampleLoadStatus::loading;
}

std::vector<SampleLoadInFlight> SampleAssetStore::loadsInFlight() const
{
    const std::scoped_lock lock (requestMutex);
    std::vector<SampleLoadInFlight> loads;
    for (const auto& [key, request] : requests)
        if (request.status == SampleLoadStatus::loading && runningLoads.contains (request.requestId))
            loads.push_back ({ key.first, key.second, request.requestId });
    return loads;
}

std::optional<SampleRequest> SampleAssetStore::getSampleRequest (std::uint32_t moduleId, int slot) const
{
    if (! isSlotNumber (slot))
        return std::nullopt;
    const std::scoped_lock lock (requestMutex);
    const auto found = requests.find ({ moduleId, (std::uint8_t) slot });
    if (found == requests.end())
        return std::nullopt;
    return found->second;
}

std::map<std::pair<std::uint32_t, std::uint8_t>, SampleRequest> SampleAssetStore::getSampleRequests() const
{
    const std::scoped_lock lock (requestMutex);
    return requests;
}

std::map<std::pair<std::uint32_t, std::uint8_t>, SampleRequest>
SampleAssetStore::getSampleRequests (const RequestLock& held) const
{
    jassert (held.owns_lock() && held.mutex() == &requestMutex);
    juce::ignoreUnused (held);
    return requests;
}

void SampleAssetStore::startNewDocument (const RequestLock& held)
{
    jassert (held.owns_lock() && held.mutex() == &requestMutex);
    juce::ignoreUnused (held);
    ++requestEpoch;
    requests.clear();
    runningLoads.clear();
}

void SampleAssetStore::dropRequestsChangedBetween (const RequestLock& held, const RackState& previous,
                                                   const RackState& next)
{
    jassert (held.owns_lock() && held.mutex() == &requestMutex);
    juce::ignoreUnused (held);
    std::erase_if (requests,
                   [&] (const auto& item)
                   {
                       const auto [moduleId, slot] = item.first;
                       const auto* before = previous.findPlacement (moduleId);
                       const auto* after = next.findPlacement (moduleId);
                       const bool changed = before == nullptr || after == nullptr || before->type != after->type ||
                                            before->samples[slot] != after->samples[slot];
                       if (changed)
                           runningLoads.erase (item.second.requestId);
                       return changed;
                   });
}

void SampleAssetStore::followHistoryStep (const RequestLock& held, const RackState& previous, const RackState& next,
                                          const std::vector<SampleLoadInFlight>& entryLoads)
{
    jassert (held.owns_lock() && held.mutex() == &requestMutex);
    const auto entryWaitsFor = [&entryLoads] (std::uint64_t requestId)
    {
        return std::any_of (entryLoads.begin(), entryLoads.end(),
                            [requestId] (const SampleLoadInFlight& load) { return load.requestId == requestId; });
    };

    // A load under way that the entry was taken before belongs to the rack the step leaves: it
    // leaves the live rack, as it would had it landed already, and goes on for the snapshots
    // taken while it ran (the step's own among them).
    std::erase_if (requests,
                   [&] (const auto& item)
                   {
                       const auto& request = item.second;
                       return request.status == SampleLoadStatus::loading &&
                              runningLoads.contains (request.requestId) && ! entryWaitsFor (request.requestId);
                   });
    dropRequestsChangedBetween (held, previous, next);

    // A load the entry waits for that is still under way comes back to the live rack. A load the
    // rack asked for meanwhile (its saved file) leaves it, and goes on for the snapshots taken
    // while it was live.
    for (const auto& load : entryLoads)
    {
        const auto running = runningLoads.find (load.requestId);
        if (running == runningLoads.end() || running->second != RequestKey{ load.module, load.slot })
            continue;
        const auto* placement = next.findPlacement (load.module);
        if (placement == nullptr || ! isSamplePlayerType (placement->type) || ! isSlotNumber (load.slot))
            continue;
        requests[running->second] = { load.requestId, SampleLoadStatus::loading, {} };
    }
}

void SampleAssetStore::dropModuleRequests (const RequestLock& held, std::uint32_t moduleId)
{
    jassert (held.owns_lock() && held.mutex() == &requestMutex);
    juce::ignoreUnused (held);
    std::erase_if (requests, [moduleId] (const auto& item) { return item.first.first == moduleId; });
    endLoadsOf (moduleId, std::nullopt);
}

std::uint64_t SampleAssetStore::getRequestEpoch() const
{
    const std::scoped_lock lock (requestMutex);
    return requestEpoch;
}

//==============================================================================
bool SampleAssetStore::isCurrentLocked (std::uint32_t moduleId, int slot, std::uint64_t epoch,
                                        std::uint64_t requestId) const
{
    if (! isSlotNumber (slot) || epoch != requestEpoch)
        return false;
    const auto found = runningLoads.find (requestId);
    return found != runningLoads.end() && found->second == RequestKey{ moduleId, (std::uint8_t) slot };
}

bool SampleAssetStore::isLiveLocked (RequestKey key, std::uint64_t requestId) const
{
    const auto found = requests.find (key);
    return found != requests.end() && found->second.requestId == requestId;
}

void SampleAssetStore::finishLoad (RequestKey key, std::uint64_t requestId,
                                   const std::optional<SampleAssetReference>& landed)
{
    runningLoads.erase (requestId);
    if (loadFinished)
        loadFinished ({ key.first, key.second, requestId }, landed);
}

bool SampleAssetStore::isRequestCurrent (std::uint32_t moduleId, int slot, std::uint64_t epoch,
                                         std::uint64_t requestId) const
{
    const std::scoped_lock lock (requestMutex);
    return isCurrentLocked (moduleId, slot, epoch, requestId);
}

SampleMemoryBudget::Share SampleAssetStore::reserveSampleMemory (std::int64_t bytes,
                                                                 const std::function<bool()>& shouldStop)
{
    constexpr int releasePasses = 10;
    for (int pass = 0;; ++pass)
    {
        if (auto share = memoryBudget.reserve (bytes))
            return share;
        if (pass == releasePasses || shouldStop())
            return {};
        if (pass > 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (25));
        updateSamplePublications();
        releaser.waitUntilReleased();
    }
}

void SampleAssetStore::setRequestOutcome (RequestKey key, SampleLoadStatus status, const juce::String& message)
{
    auto& request = requests[key];
    request.status = status;
    request.message = message;
}

void SampleAssetStore::inOutcomeTurn (const std::function<void()>& outcome)
{
    if (outcomeTurn)
        outcomeTurn (outcome);
    else
        outcome();
}

bool SampleAssetStore::publishDecodedSample (std::uint32_t moduleId, int slot, std::uint64_t epoch,
                                             std::uint64_t requestId, const SampleAssetReference& reference,
                                             SharedSampleAsset asset)
{
    bool ok = false;
    inOutcomeTurn ([&] { ok = storeDecodedSample (moduleId, slot, epoch, requestId, reference, std::move (asset)); });
    return ok;
}

bool SampleAssetStore::storeDecodedSample (std::uint32_t moduleId, int slot, std::uint64_t epoch,
                                           std::uint64_t requestId, const SampleAssetReference& reference,
                                           SharedSampleAsset asset)
{
    const std::scoped_lock lock (requestMutex);
    if (! isSlotNumber (slot))
        return false;

    // Compared as the rack would store it, so an unchanged file does not count as a change.
    bool changed = false;
    {
        const auto stored = sanitiseSampleAssetReference (reference);
        const std::scoped_lock rackLock (rackStore.mutex);
        if (const auto* placement = rackStore.state.findPlacement (moduleId))
            changed = placement->samples[(size_t) slot] != stored;
    }

    if (! isCurrentLocked (moduleId, slot, epoch, requestId))
        return false;

    const RequestKey key{ moduleId, (std::uint8_t) slot };
    // Only undo snapshots wait for it: the live rack is left as it is, the audio is dropped.
    if (! isLiveLocked (key, requestId))
    {
        finishLoad (key, requestId, sanitiseSampleAssetReference (reference));
        return false;
    }

    // A refused store ends the request as failed rather than leaving it loading.
    if (! rackStore.setSampleSlot (moduleId, slot, reference))
    {
        setRequestOutcome (key, SampleLoadStatus::failed, sampleMessages::notPublished);
        finishLoad (key, requestId, std::nullopt);
        return false;
    }

    const bool ok = publishSampleAsset (moduleId, slot, std::move (asset));
    if (ok)
        setRequestOutcome (key, SampleLoadStatus::ready, {});
    else
        setRequestOutcome (key, SampleLoadStatus::failed, sampleMessages::notPublished);
    // The snapshots get what the rack now names.
    finishLoad (key, requestId, sanitiseSampleAssetReference (reference));

    if (ok && changed && rackChanged)
        rackChanged();
    return ok;
}

void SampleAssetStore::reportSampleFailure (std::uint32_t moduleId, int slot, std::uint64_t epoch,
                                            std::uint64_t requestId, SampleLoadStatus status,
                                            const juce::String& message)
{
    inOutcomeTurn (
        [&]
        {
            const std::scoped_lock lock (requestMutex);
            if (! isCurrentLocked (moduleId, slot, epoch, requestId))
                return;
            const RequestKey key{ moduleId, (std::uint8_t) slot };
            if (isLiveLocked (key, requestId))
                setRequestOutcome (key, status, message);
            finishLoad (key, requestId, std::nullopt);
        });
}

//==============================================================================
bool SampleAssetStore::placementExists (std::uint32_t moduleId) const
{
    const std::scoped_lock rackLock (rackStore.mutex);
    return rackStore.state.findPlacement (moduleId) != nullptr;
}

SamplePublication* SampleAssetStore::findEntry (std::uint32_t moduleId)
{
    for (auto& entry : *publications)
        if (entry.moduleId.load() == moduleId && ! entry.retiring)
            return &entry;
    return nullptr;
}

const SamplePublication* SampleAssetStore::findEntry (std::uint32_t moduleId) const
{
    for (auto& entry : *publications)
        if (entry.moduleId.load() == moduleId && ! entry.retiring)
            return &entry;
    return nullptr;
}

bool SampleAssetStore::publishSampleAsset (std::uint32_t moduleId, int slot, SharedSampleAsset asset)
{
    if (! isSlotNumber (slot) || moduleId == 0 || ! placementExists (moduleId))
        return false;

    ReleasedSampleAssets released;
    std::unique_lock lock (publicationMutex);
    runHandOverPass (released);

    const bool clearing = asset == nullptr;
    auto* entry = findEntry (moduleId);
    if (entry == nullptr && ! clearing && (entry = findEntry (0)) != nullptr)
    {
        for (int k = 0; k < numSampleSlots; ++k)
        {
            letGo (entry->latestAsset[(size_t) k], released);
            entry->pendingUpdate[(size_t) k] = false;
            entry->minimumGeneration[(size_t) k].store (0, std::memory_order_release);
        }
        entry->moduleId.store (moduleId, std::memory_order_release);
    }

    bool waits = false;
    if (entry != nullptr)
    {
        if (clearing)
            clearSlotAtOnce (*entry, slot, released);
        else
        {
            letGo (entry->latestAsset[(size_t) slot], released);
            entry->latestAsset[(size_t) slot] = std::move (asset);
            entry->pendingUpdate[(size_t) slot] = true;
        }
        waits = runHandOverPass (released);
    }
    letGo (asset, released); // refused: even then it is not freed on the caller's thread
    lock.unlock();
    releaser.release (std::move (released));
    reportWaiting (waits);
    // Without an entry only a clearing succeeds: there is nothing to clear.
    return entry != nullptr || clearing;
}

bool SampleAssetStore::updateSamplePublications()
{
    ReleasedSampleAssets released;
    std::unique_lock lock (publicationMutex);
    const bool waits = runHandOverPass (released);
    lock.unlock();
    releaser.release (std::move (released));
    return waits;
}

bool SampleAssetStore::runHandOverPass (ReleasedSampleAssets& released)
{
    return vemla::orvek::updateSamplePublications (*publications, audioBlock.isBetweenBlocks(), released);
}

void SampleAssetStore::reportWaiting (bool waits) const
{
    if (waits && handOverWaits)
        handOverWaits();
}

bool SampleAssetStore::getSampleOverview (std::uint32_t moduleId, int slot, SampleOverview& out) const
{
    if (! isSlotNumber (slot) || moduleId == 0)
        return false;

    const std::scoped_lock lock (publicationMutex);
    const auto* entry = findEntry (moduleId);
    if (entry == nullptr || entry->latestAsset[(size_t) slot] == nullptr)
        return false;
    out = entry->latestAsset[(size_t) slot]->overview;
    return true;
}

void SampleAssetStore::retireModulesMissingFrom (const RackState& published)
{
    ReleasedSampleAssets released;
    std::unique_lock lock (publicationMutex);
    runHandOverPass (released);
    for (auto& entry : *publications)
    {
        const auto moduleId = entry.moduleId.load();
        if (moduleId == 0 || entry.retiring || published.findPlacement (moduleId) != nullptr)
            continue;

        entry.retiring = true;
        for (int k = 0; k < numSampleSlots; ++k)
        {
            letGo (entry.latestAsset[(size_t) k], released);
            entry.pendingUpdate[(size_t) k] = true;
        }
    }
    const bool waits = runHandOverPass (released);
    lock.unlock();
    releaser.release (std::move (released));
    reportWaiting (waits);
}

void SampleAssetStore::clearSlotsChangedBetween (const RackState& previous, const RackState& current, bool sameDocument)
{
    ReleasedSampleAssets released;
    std::unique_lock lock (publicationMutex);
    for (auto& entry : *publications)
    {
        const auto moduleId = entry.moduleId.load();
        if (moduleId == 0 || entry.retiring)
            continue;

        const auto* before = previous.findPlacement (moduleId);
        const auto* after = current.findPlacement (moduleId);
        for (int k = 0; k < numSampleSlots; ++k)
        {
            const bool keeps = before != nullptr && after != nullptr && before->type == after->type &&
                               sameStoredFile (before->samples[(size_t) k], after->samples[(size_t) k]) &&
                               (sameDocument || after->samples[(size_t) k].location.isNotEmpty());
            if (! keeps)
                clearSlotAtOnce (entry, k, released);
        }
    }
    const bool waits = runHandOverPass (released);
    lock.unlock();
    releaser.release (std::move (released));
    reportWaiting (waits);
}

int SampleAssetStore::buildSampleSlotViews (std::span<SampleSlotView> views) noexcept
{
    audioBlock.enter();
    return vemla::orvek::buildSampleSlotViews (*publications, views);
}

} // namespace vemla::orvek
