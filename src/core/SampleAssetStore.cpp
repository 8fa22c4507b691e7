#include "core/SampleAssetStore.h"

#include "core/SampleDecodeJob.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace vemla::orvek
{

// Written when the load ends, read by the copies that waited for it; under the request mutex.
struct SampleLoadOutcome
{
    bool ended = false;
    std::optional<SampleAssetReference> landed; // none: it failed
};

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

// The slot names the very file and identity check a load reads: both locations in the stored form.
bool names (const SampleAssetReference& slot, const juce::String& location, const juce::String& expectedHash)
{
    return slot.storage == 0 && slot.location.isNotEmpty() && slot.location == location && slot.hash == expectedHash;
}

// Whether a rack replacement keeps the slot's audio (see clearSlotsChangedBetween).
bool keepsSlotAudio (const ModulePlacement* before, const ModulePlacement* after, int k, bool sameDocument)
{
    return before != nullptr && after != nullptr && before->type == after->type &&
           sameStoredFile (before->samples[(size_t) k], after->samples[(size_t) k]) &&
           (sameDocument || after->samples[(size_t) k].location.isNotEmpty());
}

// A slot whose audio waits for room: read and stored, but nothing plays it yet.
void showAsLoading (SampleRequest& request)
{
    request.status = SampleLoadStatus::loading;
    request.message.clear();
}
} // namespace

SampleAssetStore::SampleAssetStore (RackStore& rack, std::function<void()> onRackChanged, std::int64_t memoryLimitBytes,
                                    std::function<void()> onHandOverWaits, OutcomeTurn turn)
    : rackStore (rack), rackChanged (std::move (onRackChanged)), handOverWaits (std::move (onHandOverWaits)),
      outcomeTurn (std::move (turn)), memoryBudget (memoryLimitBytes),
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
                                          bool verifyIdentity)
{
    return requestLoad (module, slot, file, verifyIdentity ? AskedAs::checkedAgainstSlot : AskedAs::shown, {});
}

bool SampleAssetStore::requestSavedSampleLoad (const ModuleTarget& module, int slot, const juce::File& file,
                                               const juce::String& expectedHash)
{
    return requestLoad (module, slot, file, AskedAs::shown, expectedHash);
}

bool SampleAssetStore::requestNamedFileFallback (const ModuleTarget& module, int slot, const juce::File& file,
                                                 const juce::String& expectedHash)
{
    return requestLoad (module, slot, file, AskedAs::oldestFallback, expectedHash);
}

bool SampleAssetStore::requestLoad (const ModuleTarget& module, int slot, const juce::File& file, AskedAs askedAs,
                                    juce::String expectedHash)
{
    // Taken before the lock: which file the path names as the request is made.
    const auto named = SampleFileIdentity::ofPath (file);
    const std::scoped_lock lock (requestMutex);
    if (! isSlotNumber (slot) || decodePool == nullptr)
        return false;
    SampleAssetReference stored;
    {
        const std::scoped_lock rackLock (rackStore.mutex);
        const auto* placement = module.find (rackStore.state);
        if (placement == nullptr || ! isSamplePlayerType (placement->type))
            return false;
        stored = placement->samples[(size_t) slot];
    }
    if (askedAs == AskedAs::checkedAgainstSlot)
    {
        if (stored.location.isEmpty() || stored.hash.isEmpty())
            return false;
        expectedHash = stored.hash;
    }
    const RequestKey key{ module.id, (std::uint8_t) slot };
    if (askedAs == AskedAs::oldestFallback)
        return fallBackToFileLocked (key, file, expectedHash, named, stored);
    return askForFileLocked (key, file, expectedHash, named, stored);
}

bool SampleAssetStore::askForFileLocked (RequestKey key, const juce::File& file, const juce::String& expectedHash,
                                         const std::optional<SampleFileIdentity>& named,
                                         const SampleAssetReference& stored)
{
    // The slot shows the newest request; the loads asked for before it go on as its fall-backs.
    auto& request = requests[key];
    request = { ++lastRequestId, SampleLoadStatus::loading, {} };

    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
    {
        request.status = SampleLoadStatus::missing;
        request.message = sampleMessages::unavailable;
        return false;
    }

    forgetUnwantedLocked();
    liveLoads[key].push_back (request.requestId);
    attachLoadLocked (request.requestId, key, file, expectedHash, named);
    keepNewestLoadsLocked (key, stored);
    return true;
}

bool SampleAssetStore::fallBackToFileLocked (RequestKey key, const juce::File& file, const juce::String& expectedHash,
                                             const std::optional<SampleFileIdentity>& named,
                                             const SampleAssetReference& stored)
{
    const auto loads = liveLoads.find (key);
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile() || loads == liveLoads.end() || loads->second.empty())
        return false;
    // However often the rack is replaced, the slot falls back to its file once.
    if (std::any_of (loads->second.begin(), loads->second.end(),
                     [&] (std::uint64_t requestId) { return asksForNamedFileLocked (requestId, stored); }))
        return false;

    const auto requestId = ++lastRequestId;
    loads->second.insert (loads->second.begin(), requestId);
    attachLoadLocked (requestId, key, file, expectedHash, named);
    return true;
}

bool SampleAssetStore::asksForNamedFileLocked (std::uint64_t requestId, const SampleAssetReference& named) const
{
    const auto running = runningLoads.find (requestId);
    return running != runningLoads.end() && names (named, running->second.location, running->second.expectedHash);
}

void SampleAssetStore::keepNewestLoadsLocked (RequestKey key, const SampleAssetReference& named)
{
    const auto loads = liveLoads.find (key);
    if (loads == liveLoads.end())
        return;
    auto& ids = loads->second;
    const auto counted = [&] (std::uint64_t requestId) { return ! asksForNamedFileLocked (requestId, named); };
    auto excess = std::count_if (ids.begin(), ids.end(), counted) - (std::ptrdiff_t) SampleFallbacks::maxRead;
    // Of the loads asking again for the file the slot names, the newest stands for it; the others
    // read the same file for nothing.
    auto repeats = std::count_if (ids.begin(), ids.end(), [&] (std::uint64_t id) { return ! counted (id); }) - 1;
    for (auto it = ids.begin(); (excess > 0 || repeats > 0) && it != ids.end();)
    {
        const bool isCounted = counted (*it);
        if (isCounted ? excess > 0 : repeats > 0)
        {
            --(isCounted ? excess : repeats);
            it = ids.erase (it);
        }
        else
        {
            ++it;
        }
    }
}

void SampleAssetStore::attachLoadLocked (std::uint64_t requestId, RequestKey key, const juce::File& file,
                                         const juce::String& expectedHash,
                                         const std::optional<SampleFileIdentity>& named)
{
    const auto location = storedLocationOf (file);
    // A queued or set-aside decode opens the path when it starts, as a new one would.
    const auto readsThePathsFile = [&named] (const Decode& decode)
    {
        return decode.state != Decode::State::running || ! decode.opened.has_value() ||
               (named.has_value() && decode.opened->sameFileAs (*named));
    };
    // Decodes are found by the path they open (one spelling per platform already), so that two
    // files whose stored locations only look alike (a Linux name holding a backslash) never share one.
    auto& ofFile = decodesByFile[{ file.getFullPathName(), expectedHash }];
    std::erase_if (ofFile, [this] (std::uint64_t decodeId) { return ! decodes.contains (decodeId); });
    auto found = decodes.end();
    for (const auto decodeId : ofFile)
    {
        if (const auto decode = decodes.find (decodeId); readsThePathsFile (decode->second))
        {
            found = decode;
            break;
        }
    }
    if (found == decodes.end()) // a new decode waits for its job like a set-aside one
    {
        found = decodes.emplace (++lastDecodeId, Decode{ file, expectedHash, Decode::State::setAside, {}, {} }).first;
        ofFile.push_back (found->first);
    }
    found->second.loads.push_back (requestId);
    runningLoads[requestId] = { key, found->first, file, location, expectedHash, {} };
    if (found->second.state == Decode::State::setAside)
        queueDecodeLocked (found->first);
}

void SampleAssetStore::queueDecodeLocked (std::uint64_t decodeId)
{
    const auto found = decodes.find (decodeId);
    if (found == decodes.end() || decodePool == nullptr)
        return;
    found->second.state = Decode::State::queued;
    decodePool->addJob (new SampleDecodeJob (*this, decodeId), true);
}

void SampleAssetStore::resumeDecodeOfLocked (std::uint64_t requestId)
{
    const auto load = runningLoads.find (requestId);
    if (load == runningLoads.end())
        return;
    const auto decode = decodes.find (load->second.decodeId);
    if (decode != decodes.end() && decode->second.state == Decode::State::setAside)
        queueDecodeLocked (decode->first);
}

void SampleAssetStore::forgetUnwantedLocked()
{
    // Each sweep looks at everything held, and the next waits until that has doubled: a load costs
    // a bounded share of the sweeps, however many are asked for at once.
    constexpr std::size_t fewestBetweenSweeps = 64;
    if (runningLoads.size() + decodes.size() < sweepAtSize)
        return;

    for (auto it = decodes.begin(); it != decodes.end();)
    {
        auto& loads = it->second.loads;
        std::erase_if (loads, [this] (std::uint64_t requestId) { return ! isWantedLocked (requestId); });
        // A queued or running decode is forgotten by its own job.
        if (loads.empty() &&
            (it->second.state == Decode::State::setAside || it->second.state == Decode::State::awaitingMemory))
            it = decodes.erase (it);
        else
            ++it;
    }
    for (auto it = decodesByFile.begin(); it != decodesByFile.end();)
    {
        std::erase_if (it->second, [this] (std::uint64_t decodeId) { return ! decodes.contains (decodeId); });
        it = it->second.empty() ? decodesByFile.erase (it) : std::next (it);
    }
    sweepAtSize = std::max (fewestBetweenSweeps, 2 * (runningLoads.size() + decodes.size()));
}

bool SampleAssetStore::isLoading (std::uint32_t moduleId, int slot) const
{
    const auto request = getSampleRequest (moduleId, slot);
    return request.has_value() && request->status == SampleLoadStatus::loading;
}

bool SampleAssetStore::hasLoadUnderWay (std::uint32_t moduleId, int slot) const
{
    if (! isSlotNumber (slot))
        return false;
    const std::scoped_lock lock (requestMutex);
    return liveLoads.contains ({ moduleId, (std::uint8_t) slot });
}

std::vector<SampleLoadInFlight> SampleAssetStore::loadsInFlight()
{
    const std::scoped_lock lock (requestMutex);
    std::vector<SampleLoadInFlight> loads;
    for (const auto& [key, ids] : liveLoads)
    {
        for (const auto requestId : ids)
        {
            const auto running = runningLoads.find (requestId);
            if (running == runningLoads.end())
                continue;
            // One outcome for every copy taken while the load runs.
            auto outcome = running->second.outcome.lock();
            if (outcome == nullptr)
            {
                outcome = std::make_shared<SampleLoadOutcome>();
                running->second.outcome = outcome;
            }
            loads.push_back ({ key.first, key.second, requestId, std::move (outcome) });
        }
    }
    return loads;
}

void SampleAssetStore::landEndedLoads (RackState& entry) const
{
    // A slot's loads are in the order they were asked for. Newest first: one that landed gives the
    // slot its reference and ends those before it; one that failed changes nothing.
    auto& loads = entry.loadsInFlight;
    std::vector<bool> done (loads.size(), false);
    for (size_t i = loads.size(); i-- > 0;)
    {
        const auto& load = loads[i];
        if (done[i] || load.outcome == nullptr || ! load.outcome->ended)
            continue;
        done[i] = true;
        if (! load.outcome->landed.has_value())
            continue;
        for (size_t older = 0; older < i; ++older)
            if (loads[older].module == load.module && loads[older].slot == load.slot)
                done[older] = true;
        auto* placement = entry.findPlacement (load.module);
        if (placement != nullptr && isSamplePlayerType (placement->type) && isSlotNumber (load.slot))
            placement->samples[load.slot] = *load.outcome->landed;
    }
    size_t next = 0;
    std::erase_if (loads, [&] (const SampleLoadInFlight&) { return done[next++]; });
}

void SampleAssetStore::nameLoadsUnderWay (RackState& copy) const
{
    const std::scoped_lock lock (requestMutex);
    for (const auto& [key, ids] : liveLoads)
    {
        auto* placement = copy.findPlacement (key.first);
        if (placement == nullptr || ! isSamplePlayerType (placement->type))
            continue;
        auto& stored = placement->samples[key.second];
        // What the slot holds, then each load's file, oldest first: what the slot ends with when
        // the newest fails, and when it loads.
        std::vector<SampleAssetReference> asked{ stored };
        for (const auto requestId : ids)
        {
            const auto running = runningLoads.find (requestId);
            if (running == runningLoads.end())
                continue;
            // What the decode will tell (frames, rate, channels) is not known yet; a restore asks again.
            SampleAssetReference named;
            named.location = running->second.location;
            named.hash = running->second.expectedHash;
            named.name = running->second.file.getFileName();
            named = sanitiseSampleAssetReference (named);
            // The rack asking again for the file it names: that reference is known whole already.
            if (stored.location == named.location && stored.hash == named.hash)
                named = stored;
            if (named != asked.back())
                asked.push_back (named);
        }
        stored = asked.back();
        if (asked.size() > 1)
            copy.sampleFallbacks.push_back ({ key.first, key.second, { std::next (asked.rbegin()), asked.rend() } });
    }
}

std::optional<SampleRequest> SampleAssetStore::getSampleRequest (std::uint32_t moduleId, int slot) const
{
    if (! isSlotNumber (slot))
        return std::nullopt;
    const std::scoped_lock lock (requestMutex);
    std::optional<SampleRequest> shown;
    if (const auto found = requests.find ({ moduleId, (std::uint8_t) slot }); found != requests.end())
        shown = found->second;
    if (isWaitingForRoom (moduleId, slot))
    {
        if (! shown.has_value())
            shown.emplace();
        showAsLoading (*shown);
    }
    return shown;
}

std::map<std::pair<std::uint32_t, std::uint8_t>, SampleRequest> SampleAssetStore::getSampleRequests() const
{
    const auto held = lockRequests();
    return getSampleRequests (held);
}

std::map<std::pair<std::uint32_t, std::uint8_t>, SampleRequest>
SampleAssetStore::getSampleRequests (const RequestLock& held) const
{
    jassert (held.owns_lock() && held.mutex() == &requestMutex);
    juce::ignoreUnused (held);
    auto shown = requests;
    showWaitingAsLoading (shown);
    return shown;
}

void SampleAssetStore::showWaitingAsLoading (std::map<RequestKey, SampleRequest>& shown) const
{
    const std::scoped_lock lock (publicationMutex);
    for (const auto& waiting : waitingForRoom)
    {
        for (int k = 0; k < numSampleSlots; ++k)
        {
            if (waiting.assets[(size_t) k] == nullptr)
                continue;
            showAsLoading (shown[{ waiting.moduleId, (std::uint8_t) k }]);
        }
    }
}

void SampleAssetStore::startNewDocument (const RequestLock& held)
{
    jassert (held.owns_lock() && held.mutex() == &requestMutex);
    juce::ignoreUnused (held);
    requests.clear();
    liveLoads.clear();
}

void SampleAssetStore::dropRequestsChangedBetween (const RequestLock& held, const RackState& previous,
                                                   const RackState& next)
{
    jassert (held.owns_lock() && held.mutex() == &requestMutex);
    juce::ignoreUnused (held);
    const auto changed = [&] (const auto& item)
    {
        const auto [moduleId, slot] = item.first;
        const auto* before = previous.findPlacement (moduleId);
        const auto* after = next.findPlacement (moduleId);
        return before == nullptr || after == nullptr || before->type != after->type ||
               before->samples[slot] != after->samples[slot];
    };
    std::erase_if (requests, changed);
    std::erase_if (liveLoads, changed);
}

void SampleAssetStore::followHistoryStep (const RequestLock& held, const RackState& previous, RackState& entry,
                                          bool sameDocument)
{
    jassert (held.owns_lock() && held.mutex() == &requestMutex);
    landEndedLoads (entry);

    if (sameDocument)
    {
        // A load of the very file and identity the entry's slot names is the one the step would
        // ask for again: it stays, before the entry's own loads.
        const auto namedByEntry = [&] (std::uint64_t requestId)
        {
            const auto running = runningLoads.find (requestId);
            if (running == runningLoads.end())
                return false;
            const auto* placement = entry.findPlacement (running->second.key.first);
            return placement != nullptr && isSamplePlayerType (placement->type) &&
                   names (placement->samples[running->second.key.second], running->second.location,
                          running->second.expectedHash);
        };
        // Any other load under way belongs to the rack the step leaves: it leaves the live rack, as
        // it would had it landed already, and goes on for the copies taken while it ran (the
        // step's own among them). The entry's own come back below.
        for (auto it = liveLoads.begin(); it != liveLoads.end();)
        {
            std::erase_if (it->second, [&] (std::uint64_t requestId) { return ! namedByEntry (requestId); });
            it = it->second.empty() ? liveLoads.erase (it) : std::next (it);
        }
        std::erase_if (requests,
                       [this] (const auto& item) {
                           return item.second.status == SampleLoadStatus::loading &&
                                  ! isLiveLocked (item.first, item.second.requestId);
                       });
        dropRequestsChangedBetween (held, previous, entry);
    }
    else
    {
        startNewDocument (held);
    }

    // The loads the entry waits for that are still under way come back to the live rack, in the
    // order they were asked for, in place of loads asked for meanwhile, which go on for the copies
    // taken while they were live.
    for (const auto& load : entry.loadsInFlight)
    {
        const auto running = runningLoads.find (load.requestId);
        if (running == runningLoads.end() || running->second.key != RequestKey{ load.module, load.slot })
            continue;
        const auto* placement = entry.findPlacement (load.module);
        if (placement == nullptr || ! isSamplePlayerType (placement->type) || ! isSlotNumber (load.slot))
            continue;
        auto& ids = liveLoads[running->second.key];
        if (std::find (ids.begin(), ids.end(), load.requestId) == ids.end())
            ids.push_back (load.requestId);
    }
    // Each slot with loads under way shows its newest as loading, and its decode goes on.
    for (const auto& [key, ids] : liveLoads)
    {
        if (const auto* placement = entry.findPlacement (key.first))
            keepNewestLoadsLocked (key, placement->samples[key.second]);
        requests[key] = { ids.back(), SampleLoadStatus::loading, {} };
        resumeDecodeOfLocked (ids.back());
    }
}

void SampleAssetStore::dropModuleRequests (const RequestLock& held, std::uint32_t moduleId)
{
    jassert (held.owns_lock() && held.mutex() == &requestMutex);
    juce::ignoreUnused (held);
    const auto ofModule = [moduleId] (const auto& item) { return item.first.first == moduleId; };
    std::erase_if (requests, ofModule);
    std::erase_if (liveLoads, ofModule);
}

//==============================================================================
bool SampleAssetStore::isWantedLocked (std::uint64_t requestId)
{
    const auto found = runningLoads.find (requestId);
    if (found == runningLoads.end())
        return false;
    if (isLiveLocked (found->second.key, requestId) || ! found->second.outcome.expired())
        return true;
    // Neither the live rack nor any copy waits for it, and none can again: copies are only made
    // from the live rack, or from other copies.
    runningLoads.erase (found);
    return false;
}

bool SampleAssetStore::isLiveLocked (RequestKey key, std::uint64_t requestId) const
{
    const auto found = liveLoads.find (key);
    return found != liveLoads.end() &&
           std::find (found->second.begin(), found->second.end(), requestId) != found->second.end();
}

bool SampleAssetStore::leadsLocked (RequestKey key, std::uint64_t requestId) const
{
    const auto found = liveLoads.find (key);
    return found != liveLoads.end() && found->second.back() == requestId;
}

void SampleAssetStore::endLiveLoadLocked (RequestKey key, std::uint64_t requestId, bool landed)
{
    const auto found = liveLoads.find (key);
    if (found == liveLoads.end())
        return;
    auto& ids = found->second;
    const auto at = std::find (ids.begin(), ids.end(), requestId);
    if (at == ids.end())
        return;
    const bool led = std::next (at) == ids.end();
    ids.erase (landed ? ids.begin() : at, std::next (at));
    if (ids.empty())
        liveLoads.erase (found);
    else if (led)
        resumeDecodeOfLocked (ids.back()); // the slot falls back to the load before
}

void SampleAssetStore::finishLoad (std::uint64_t requestId, const std::optional<SampleAssetReference>& landed)
{
    const auto found = runningLoads.find (requestId);
    if (found == runningLoads.end())
        return;
    if (const auto outcome = found->second.outcome.lock())
    {
        outcome->ended = true;
        outcome->landed = landed;
    }
    runningLoads.erase (found);
}

bool SampleAssetStore::hasLiveLoadLocked (const Decode& decode) const
{
    return std::any_of (decode.loads.begin(), decode.loads.end(),
                        [this] (std::uint64_t requestId)
                        {
                            const auto load = runningLoads.find (requestId);
                            return load != runningLoads.end() && leadsLocked (load->second.key, requestId);
                        });
}

SampleAssetStore::DecodeVerdict SampleAssetStore::judgeDecodeLocked (std::uint64_t decodeId, bool runningAhead)
{
    const auto found = decodes.find (decodeId);
    if (found == decodes.end())
        return DecodeVerdict::drop;
    std::erase_if (found->second.loads, [this] (std::uint64_t requestId) { return ! isWantedLocked (requestId); });
    if (found->second.loads.empty())
        return DecodeVerdict::drop;
    if (hasLiveLoadLocked (found->second))
        return DecodeVerdict::keep;
    // Only copies, or slots behind a newer load, wait for it. Begun already, it may as well finish
    // while the thread has nothing else to do: stopping it each time an UNDO takes it out could
    // keep it from ever landing.
    if (! runningAhead)
        return DecodeVerdict::setAside;
    const bool liveWaitsBehind =
        std::any_of (decodes.begin(), decodes.end(),
                     [this] (const auto& item)
                     { return item.second.state == Decode::State::queued && hasLiveLoadLocked (item.second); });
    return liveWaitsBehind ? DecodeVerdict::setAside : DecodeVerdict::keep;
}

std::optional<SampleAssetStore::DecodeWork> SampleAssetStore::startDecode (std::uint64_t decodeId)
{
    const std::scoped_lock lock (requestMutex);
    const auto verdict = judgeDecodeLocked (decodeId, false);
    const auto found = decodes.find (decodeId);
    if (found == decodes.end())
        return std::nullopt;
    found->second.retriesMemory = false;
    if (verdict == DecodeVerdict::drop)
    {
        decodes.erase (found);
        return std::nullopt;
    }
    if (verdict == DecodeVerdict::setAside)
    {
        found->second.state = Decode::State::setAside;
        return std::nullopt;
    }
    found->second.state = Decode::State::running;
    found->second.opened.reset();
    ++decodeCounts.started;
    return DecodeWork{ found->second.file, found->second.expectedHash, decodeWatch };
}

void SampleAssetStore::noteDecodeOpened (std::uint64_t decodeId, const SampleFileIdentity& identity)
{
    const std::scoped_lock lock (requestMutex);
    if (const auto found = decodes.find (decodeId); found != decodes.end())
        found->second.opened = identity;
}

void SampleAssetStore::watchDecodes (std::function<void (SampleDecodeStage)> watch)
{
    const std::scoped_lock lock (requestMutex);
    decodeWatch = std::move (watch);
}

void SampleAssetStore::gateDecodes (DecodeGateHook gate)
{
    const std::scoped_lock lock (requestMutex);
    decodeGate = std::move (gate);
}

void SampleAssetStore::passDecodeGate (std::uint64_t decodeId, DecodeMoment moment,
                                       const std::function<bool()>& shouldStop)
{
    DecodeGateHook gate;
    {
        const std::scoped_lock lock (requestMutex);
        gate = decodeGate;
    }
    if (gate)
        gate (decodeId, moment, shouldStop);
}

bool SampleAssetStore::keepDecoding (std::uint64_t decodeId)
{
    {
        const std::scoped_lock lock (requestMutex);
        if (judgeDecodeLocked (decodeId, true) == DecodeVerdict::keep)
            return true;
    }
    // Confirmed between two edits: a rack change drops its requests before it asks for its own
    // files again, which may join this decode.
    bool keep = true;
    inOutcomeTurn (
        [&]
        {
            const std::scoped_lock lock (requestMutex);
            const auto verdict = judgeDecodeLocked (decodeId, true);
            const auto found = decodes.find (decodeId);
            if (verdict == DecodeVerdict::keep || found == decodes.end())
            {
                keep = found != decodes.end();
                return;
            }
            keep = false;
            ++decodeCounts.stopped;
            if (verdict == DecodeVerdict::drop)
                decodes.erase (found);
            else
                found->second.state = Decode::State::setAside;
        });
    return keep;
}

SampleAssetStore::DecodeCounts SampleAssetStore::getDecodeCounts() const
{
    const std::scoped_lock lock (requestMutex);
    return decodeCounts;
}

std::vector<std::uint64_t> SampleAssetStore::takeDecodeLoadsLocked (std::uint64_t decodeId)
{
    const auto found = decodes.find (decodeId);
    if (found == decodes.end())
        return {};
    auto loads = std::move (found->second.loads);
    decodes.erase (found);
    std::erase_if (loads, [this] (std::uint64_t requestId) { return ! isWantedLocked (requestId); });
    return loads;
}

SampleMemoryBudget::Share SampleAssetStore::reserveSampleMemory (std::int64_t bytes,
                                                                 const std::function<bool()>& shouldStop,
                                                                 MemoryRefusal* refusal, std::int64_t heldBytes)
{
    constexpr int releasePasses = 10;
    for (int pass = 0;; ++pass)
    {
        if (auto share = memoryBudget.reserve (bytes))
            return share;
        if (shouldStop())
            return {};
        // Beside the audio the rack keeps, and what this decode holds, the load cannot fit: no
        // audio leaving makes room for it.
        const auto room = memoryBudget.limitBytes() - measureBudgetUse().kept - heldBytes;
        if (bytes > room)
            return {};
        // The room is held by audio on its way out. A block that ends soon lets it go within the
        // retries; one held longer, or audio other decodes already wait for, is waited for off the
        // decode thread.
        if (pass > 0 && (pass == releasePasses || anyDecodeAwaitsMemory()))
        {
            if (refusal != nullptr)
                *refusal = { true, heldBytes + bytes, room };
            return {};
        }
        if (pass > 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (25));
        updateSamplePublications();
        releaser.waitUntilReleased();
    }
}

void SampleAssetStore::awaitAudioLeaving (std::uint64_t decodeId, std::int64_t neededBytes)
{
    {
        const std::scoped_lock lock (requestMutex);
        const auto found = decodes.find (decodeId);
        if (found == decodes.end())
            return;
        std::erase_if (found->second.loads, [this] (std::uint64_t requestId) { return ! isWantedLocked (requestId); });
        if (found->second.loads.empty())
        {
            decodes.erase (found);
            return;
        }
        // It opens the path again when it starts, so a request for the file joins it meanwhile.
        found->second.state = Decode::State::awaitingMemory;
        found->second.opened.reset();
        found->second.neededBytes = neededBytes;
        found->second.retriesMemory = false;
        if (std::find (awaitingMemory.begin(), awaitingMemory.end(), decodeId) == awaitingMemory.end())
            awaitingMemory.push_back (decodeId);
    }
    // Passes run until the decode is queued again.
    reportWaiting (true);
}

bool SampleAssetStore::retryDecodesAwaitingMemory()
{
    const std::scoped_lock lock (requestMutex);
    std::erase_if (awaitingMemory, [this] (std::uint64_t decodeId) { return ! waitsForMemoryLocked (decodeId); });
    if (awaitingMemory.empty())
        return false;

    // The free room goes to the oldest first: one it does not suffice for keeps all of it, and those
    // after it wait on. Audio not freed yet (a block may read it, or the release thread has yet to
    // free it) makes no room for anyone. Once no audio is on its way out, and for a share that could
    // not fit even then, the decode is read again: it lands, or fails with the memory message.
    const auto [kept, used] = measureBudgetUse();
    const auto limit = memoryBudget.limitBytes();
    const bool nothingLeaves = used <= kept;
    auto room = std::max<std::int64_t> (limit - used, 0);
    bool waits = false;
    for (const auto decodeId : awaitingMemory)
    {
        auto& decode = decodes.at (decodeId);
        if (decode.state != Decode::State::awaitingMemory)
            continue;
        const auto needed = decode.neededBytes;
        const bool fits = needed <= room;
        const bool fitsOnceAudioLeaves = needed <= limit - kept;
        if (fits)
            room -= needed;
        else if (fitsOnceAudioLeaves)
            room = 0;
        if (! fits && fitsOnceAudioLeaves && ! nothingLeaves)
        {
            waits = true;
            continue;
        }
        // Without a decode thread (shut down) it is forgotten like any other.
        if (decodePool == nullptr)
        {
            decodes.erase (decodeId);
            continue;
        }
        queueDecodeLocked (decodeId);
        decode.retriesMemory = true;
    }
    return waits;
}

bool SampleAssetStore::anyDecodeAwaitsMemory() const
{
    const std::scoped_lock lock (requestMutex);
    return std::any_of (awaitingMemory.begin(), awaitingMemory.end(),
                        [this] (std::uint64_t decodeId) { return waitsForMemoryLocked (decodeId); });
}

bool SampleAssetStore::waitsForMemoryLocked (std::uint64_t decodeId) const
{
    const auto found = decodes.find (decodeId);
    return found != decodes.end() && (found->second.state == Decode::State::awaitingMemory ||
                                      (found->second.state == Decode::State::queued && found->second.retriesMemory));
}

SampleAssetStore::BudgetUse SampleAssetStore::measureBudgetUse() const
{
    const std::scoped_lock lock (publicationMutex);
    const auto kept = bytesKeptByTheRack (*publications, waitingForRoom, memoryBudget);
    return { kept, memoryBudget.usedBytes() };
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

bool SampleAssetStore::publishDecodedSample (std::uint64_t decodeId, const SampleAssetReference& reference,
                                             SharedSampleAsset asset)
{
    bool stored = false;
    inOutcomeTurn (
        [&]
        {
            const std::scoped_lock lock (requestMutex);
            bool changed = false;
            const auto landed = sanitiseSampleAssetReference (reference);
            for (const auto requestId : takeDecodeLoadsLocked (decodeId))
            {
                const auto key = runningLoads.at (requestId).key;
                // Only copies of the rack wait for it (or a newer load of the slot landed already):
                // the live rack is left as it is.
                if (! isLiveLocked (key, requestId))
                {
                    finishLoad (requestId, landed);
                    continue;
                }
                if (storeDecodedSample (key, requestId, reference, asset, changed))
                    stored = true;
            }
            if (changed && rackChanged)
                rackChanged();
        });
    return stored;
}

bool SampleAssetStore::storeDecodedSample (RequestKey key, std::uint64_t requestId,
                                           const SampleAssetReference& reference, SharedSampleAsset asset,
                                           bool& changed)
{
    const auto [moduleId, slot] = key;
    // Compared as the rack would store it, so an unchanged file does not count as a change.
    const auto stored = sanitiseSampleAssetReference (reference);
    bool slotChanges = false;
    {
        const std::scoped_lock rackLock (rackStore.mutex);
        if (const auto* placement = rackStore.state.findPlacement (moduleId))
            slotChanges = placement->samples[slot] != stored;
    }

    // A fall-back that lands before the newer load leaves the slot's request as it shows.
    const auto request = requests.find (key);
    const bool shown = request != requests.end() && request->second.requestId == requestId;

    // The audio goes first, so the slot never names a file it cannot play: when the module left the
    // rack (or the store is refused), the load fails and the slot keeps what it held. Audio that
    // finds no free publication waits for one and counts as handed over.
    const bool published = ! stored.isEmpty() && publishSampleAsset (moduleId, slot, std::move (asset));
    if (! published || ! rackStore.setSampleSlot (moduleId, slot, stored))
    {
        if (published)
            publishSampleAsset (moduleId, slot, nullptr); // the module went: nothing plays there
        if (shown)
            setRequestOutcome (key, SampleLoadStatus::failed, sampleMessages::notPublished);
        endLiveLoadLocked (key, requestId, false);
        finishLoad (requestId, std::nullopt);
        return false;
    }

    if (shown)
        setRequestOutcome (key, SampleLoadStatus::ready, {});
    endLiveLoadLocked (key, requestId, true);
    // The copies get what the rack now names.
    finishLoad (requestId, stored);
    changed = changed || slotChanges;
    return true;
}

void SampleAssetStore::reportSampleFailure (std::uint64_t decodeId, SampleLoadStatus status,
                                            const juce::String& message)
{
    inOutcomeTurn (
        [&]
        {
            const std::scoped_lock lock (requestMutex);
            for (const auto requestId : takeDecodeLoadsLocked (decodeId))
            {
                const auto key = runningLoads.at (requestId).key;
                // The slot keeps what it holds, or goes on loading the file it falls back to; the
                // message shows while the failed request is the slot's newest.
                if (const auto request = requests.find (key);
                    request != requests.end() && request->second.requestId == requestId)
                    setRequestOutcome (key, status, message);
                endLiveLoadLocked (key, requestId, false);
                finishLoad (requestId, std::nullopt);
            }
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
    auto* waiting = findWaiting (moduleId);
    if (entry == nullptr && waiting == nullptr && ! clearing)
    {
        if ((entry = findEntry (0)) != nullptr)
            entry->claimFor (moduleId, released);
        else // every entry is taken: the audio waits for the first that frees
            waiting = &waitingForRoom.emplace_back (WaitingPublication{ moduleId, {} });
    }

    if (entry != nullptr)
    {
        if (clearing)
            entry->clearSlotAtOnce (slot, released);
        else
        {
            letGo (entry->latestAsset[(size_t) slot], released);
            entry->latestAsset[(size_t) slot] = std::move (asset);
            entry->pendingUpdate[(size_t) slot] = true;
        }
    }
    else if (waiting != nullptr)
    {
        letGo (waiting->assets[(size_t) slot], released);
        waiting->assets[(size_t) slot] = std::move (asset);
        forgetEmptyWaiting();
    }
    const bool waits = runHandOverPass (released);
    releaseAfter (lock, released);
    reportWaiting (waits);
    return true;
}

bool SampleAssetStore::updateSamplePublications()
{
    ReleasedSampleAssets released;
    std::unique_lock lock (publicationMutex);
    const bool waits = runHandOverPass (released);
    releaseAfter (lock, released);
    const bool decodesWait = retryDecodesAwaitingMemory();
    return waits || decodesWait;
}

void SampleAssetStore::releaseAfter (std::unique_lock<std::mutex>& publicationLock, ReleasedSampleAssets& released)
{
    publicationLock.unlock();
    releaser.release (std::move (released));
}

bool SampleAssetStore::runHandOverPass (ReleasedSampleAssets& released)
{
    // Waiting modules take the entries earlier passes freed, then those this pass frees, and each
    // pass that follows a placing hands their audio over.
    placeWaitingPublications (*publications, waitingForRoom, released);
    bool waits = vemla::orvek::updateSamplePublications (*publications, audioBlock, released);
    if (placeWaitingPublications (*publications, waitingForRoom, released))
        waits = vemla::orvek::updateSamplePublications (*publications, audioBlock, released);
    return waits || ! waitingForRoom.empty();
}

WaitingPublication* SampleAssetStore::findWaiting (std::uint32_t moduleId)
{
    for (auto& waiting : waitingForRoom)
        if (waiting.moduleId == moduleId)
            return &waiting;
    return nullptr;
}

const WaitingPublication* SampleAssetStore::findWaiting (std::uint32_t moduleId) const
{
    for (auto& waiting : waitingForRoom)
        if (waiting.moduleId == moduleId)
            return &waiting;
    return nullptr;
}

void SampleAssetStore::forgetEmptyWaiting()
{
    std::erase_if (waitingForRoom, [] (const WaitingPublication& waiting) { return waiting.isEmpty(); });
}

bool SampleAssetStore::isWaitingForRoom (std::uint32_t moduleId, int slot) const
{
    if (! isSlotNumber (slot))
        return false;
    const std::scoped_lock lock (publicationMutex);
    const auto* waiting = findWaiting (moduleId);
    return waiting != nullptr && waiting->assets[(size_t) slot] != nullptr;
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
    const SharedSampleAsset* latest = nullptr;
    if (const auto* entry = findEntry (moduleId))
        latest = &entry->latestAsset[(size_t) slot];
    else if (const auto* waiting = findWaiting (moduleId))
        latest = &waiting->assets[(size_t) slot];
    if (latest == nullptr || *latest == nullptr)
        return false;
    out = (*latest)->overview;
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
    for (auto& waiting : waitingForRoom)
        if (published.findPlacement (waiting.moduleId) == nullptr)
            for (auto& asset : waiting.assets)
                letGo (asset, released);
    forgetEmptyWaiting();
    const bool waits = runHandOverPass (released);
    releaseAfter (lock, released);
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
            if (! keepsSlotAudio (before, after, k, sameDocument))
                entry.clearSlotAtOnce (k, released);
    }
    for (auto& waiting : waitingForRoom)
    {
        const auto* before = previous.findPlacement (waiting.moduleId);
        const auto* after = current.findPlacement (waiting.moduleId);
        for (int k = 0; k < numSampleSlots; ++k)
            if (! keepsSlotAudio (before, after, k, sameDocument))
                letGo (waiting.assets[(size_t) k], released);
    }
    forgetEmptyWaiting();
    const bool waits = runHandOverPass (released);
    releaseAfter (lock, released);
    reportWaiting (waits);
}

int SampleAssetStore::buildSampleSlotViews (std::span<SampleSlotView> views) noexcept
{
    audioBlock.enter();
    return vemla::orvek::buildSampleSlotViews (*publications, views);
}

} // namespace vemla::orvek
