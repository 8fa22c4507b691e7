#pragma once
// The sample side of the plug-in: load requests per (module, slot) with their statuses, the
// one-thread decode pool, the storing of a decoded file's reference in the rack, and the 64
// publications that hand decoded audio to the audio thread by generation. Audio the publications
// let go of is freed on a release thread of its own, never on the thread that called.
//
// Lock order: the owner's edit lock (a decode's outcome takes its turn among the edits) before
// the request mutex; under that the rack store's mutex and the publication mutex,
// each taken and released in turn (the publication mutex before an entry's own). The audio thread
// takes no lock.

#include "core/RackStore.h"
#include "core/SampleAssets.h"
#include "core/SampleDecodePool.h"
#include "core/SampleDecoding.h"
#include "core/SamplePublication.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace vemla::orvek
{

class SampleAssetStore
{
public:
    // rackChanged runs on the decode thread, within the outcome's turn (below), after a decoded
    // sample changed a reference in the rack (the processor tells the host from the message
    // thread); it must not block. The decoded audio
    // that the store's loads hold together stays within memoryLimitBytes. handOverWaits runs, on
    // whichever thread changed a publication, when something now waits for the audio thread: the
    // owner then runs updateSamplePublications on the message thread until it returns false. It
    // must not block and may run with the request mutex held.
    //
    // outcomeTurn runs a decode's outcome (the slot's reference stored in the rack, the request's
    // status, the hand-over of the audio) in the owner's order of edits, so that it lands between
    // two of them, never between an edit's copy of the rack and its replacement. It is entered
    // before the request mutex, on the decode thread, and must never wait for the decode thread
    // itself. Without one the outcome runs at once.
    //
    using OutcomeTurn = std::function<void (const std::function<void()>& outcome)>;
    SampleAssetStore (RackStore& rack, std::function<void()> rackChanged,
                      std::int64_t memoryLimitBytes = defaultSampleMemoryLimitBytes,
                      std::function<void()> handOverWaits = {}, OutcomeTurn outcomeTurn = {});

    // Shuts down first, so no decode job outlives the requests and publications. The audio still
    // published is freed on the destroying thread, once the release thread has freed its own.
    ~SampleAssetStore();

    SampleAssetStore (const SampleAssetStore&) = delete;
    SampleAssetStore& operator= (const SampleAssetStore&) = delete;

    // Removes every queued job, tells a running one to exit and waits until it has (a decode ends
    // within one block of audio or hashed bytes), then joins the decode thread, which is never
    // killed; later requests are refused. Never call it with the request mutex held.
    void shutDown();

    //==============================================================================
    // Requests (message thread).

    // True when the load is under way: a decode was queued, or the request joined one already
    // queued, running or set aside for the same file with the same identity check, so that a file
    // is read once for every slot and copy that asks for it. A running decode is joined only while
    // the path still names the file it opened (device, file number, size and modification time,
    // as the request finds them): a file replaced since gets a decode of its own. Refused (false,
    // no request) for a slot above 7, a module that is not a clip-cell, slice-harbor or
    // hit-constellation of the live rack (or no longer the module a panel showed), or a
    // verification without a stored location and hash. A file that does not exist ends the new
    // request as missing (false).
    //
    // A newer request is the one the slot shows, but the loads asked for before it stay under way
    // until it lands: each is what the slot falls back to should every newer one fail, so that a
    // failing request leaves the slot as had it failed at once. A fall-back that lands first is
    // stored in the slot meanwhile. The newest load of each live slot is decoded first; the others
    // are set aside until they lead (a running one too, when a leading load waits behind it), as
    // are loads only copies of the rack wait for (see SampleLoadInFlight), until a copy comes back;
    // one nobody waits for any more stops. A file that does not exist fails at once and leaves the
    // loads before it under way.
    bool requestSampleLoad (const ModuleTarget& module, int slot, const juce::File& file, bool verifyIdentity);
    // The same for a file a saved rack was still asking for: checked against the hash it was asked
    // with, none when it is empty.
    bool requestSavedSampleLoad (const ModuleTarget& module, int slot, const juce::File& file,
                                 const juce::String& expectedHash);

    // A slot of the live rack with loads under way but no audio for the file it names (it came back
    // with an UNDO or REDO step, or with a restored rack): that file, checked against the hash when
    // there is one, is asked for again as what the slot falls back to first, should every load under
    // way fail. The slot's request shows as before. False when nothing was asked: no load is under
    // way, the file is missing, or the slot already falls back to it.
    bool requestNamedFileFallback (const ModuleTarget& module, int slot, const juce::File& file,
                                   const juce::String& expectedHash);

    std::optional<SampleRequest> getSampleRequest (std::uint32_t moduleId, int slot) const;
    // The slot's live request is loading.
    bool isLoading (std::uint32_t moduleId, int slot) const;
    // A load of the live slot is under way: its request, or one it falls back to.
    bool hasLoadUnderWay (std::uint32_t moduleId, int slot) const;
    // The live rack's loads still under way, each slot's in the order they were asked for, for an
    // undo snapshot to wait for.
    std::vector<SampleLoadInFlight> loadsInFlight();
    // The copy about to be saved names, in each slot with live loads under way, the newest load's
    // file: its location, and its hash when the load checks the file's identity. What the slot
    // falls back to should it fail (the older loads' files, then what the slot holds) goes into the
    // copy's sampleFallbacks. A load asking again for the file the slot already names (a restored
    // rack reloading it) is named by the slot's whole reference.
    void nameLoadsUnderWay (RackState& copy) const;
    std::map<std::pair<std::uint32_t, std::uint8_t>, SampleRequest> getSampleRequests() const;

    // The request mutex, for the rack changes that must hold it across several steps.
    using RequestLock = std::unique_lock<std::mutex>;
    RequestLock lockRequests() const { return RequestLock (requestMutex); }
    // The requests while the caller holds the request lock (for a view consistent with the rack).
    std::map<std::pair<std::uint32_t, std::uint8_t>, SampleRequest> getSampleRequests (const RequestLock& held) const;

    // With the request lock held: a new document drops every request. Their loads go on for the
    // copies of the rack that wait for them (an undo entry of the document left).
    void startNewDocument (const RequestLock& held);
    // With the request lock held: a same-document rack replacement drops the requests whose module
    // is missing from either rack, changed its type, or whose slot's reference changed.
    void dropRequestsChangedBetween (const RequestLock& held, const RackState& previous, const RackState& next);
    // With the request lock held: an undo or redo step brings back an entry, of this document or of
    // another one. The entry first gets the loads it waits for that have ended: a slot gets the
    // reference of its newest load that landed, and a failed one leaves it as it was. A load under
    // way that the entry does not wait for leaves the live rack, but goes on for the copies that do;
    // those the entry waits for that are still under way come back to it, and so does one asking
    // for the very file and identity the entry's slot names, so the step does not ask for it again.
    // Within one document the other requests follow dropRequestsChangedBetween; into another,
    // startNewDocument.
    void followHistoryStep (const RequestLock& held, const RackState& previous, RackState& entry, bool sameDocument);
    // With the request lock held: a removed module's requests go; their loads go on for the copies
    // that wait for them (the removal's undo entry).
    void dropModuleRequests (const RequestLock& held, std::uint32_t moduleId);

    //==============================================================================
    // Decode thread. A decode reads one file for every load that asks for it with the same
    // identity check; its results reach each load still wanted, by the live rack or by a copy of
    // the rack taken while it ran, and are dropped for the others. Each result takes the outcome's
    // turn first.

    struct DecodeWork
    {
        juce::File file;
        juce::String expectedHash;                     // empty when the file's identity is not checked
        std::function<void (SampleDecodeStage)> watch; // see watchDecodes
    };
    // Asked before the decode starts: what to read, or none when no load of the live rack waits for
    // it (set aside while a copy still does, forgotten otherwise).
    std::optional<DecodeWork> startDecode (std::uint64_t decodeId);
    // Asked as the decode goes: false once nobody waits for it any more, or only copies do while a
    // load of the live rack waits behind it (set aside then, to start again when a copy comes back).
    // Decided in the outcome's turn, so that a rack change and its own requests count as one.
    bool keepDecoding (std::uint64_t decodeId);
    // The running decode opened its file (again): a request joins it only while the path still
    // names that file.
    void noteDecodeOpened (std::uint64_t decodeId, const SampleFileIdentity& identity);

    // Decodes begun, and those stopped before their end because nobody (or only a copy) wanted them.
    struct DecodeCounts
    {
        std::uint64_t started = 0, stopped = 0;
    };
    DecodeCounts getDecodeCounts() const;
    // Why reserveSampleMemory came back empty.
    struct MemoryRefusal
    {
        // The audio fits once the audio on its way out goes: the decode waits for it (awaitAudioLeaving).
        bool untilAudioLeaves = false;
        std::int64_t neededBytes = 0; // the decode's share in all: what it held and what it asked for
        std::int64_t roomBytes = 0;   // the most it could take besides what it held, once that audio went
    };
    // The budget share of audio about to be decoded (heldBytes: what the decode holds already);
    // empty when it does not fit. A load whose share would pass the limit beside the audio the rack
    // keeps (and what the decode holds) is refused at once. Any other room is held by audio on its
    // way out: audio the rack no longer uses, released only once the audio thread has let go of it,
    // or let go of and not freed yet. For that the hand-over runs again, a few times over a quarter
    // of a second (not when shouldStop says so, nor while other decodes already wait for memory, or
    // are queued to try again), and the refusal then says it may wait.
    SampleMemoryBudget::Share reserveSampleMemory (std::int64_t bytes, const std::function<bool()>& shouldStop,
                                                   MemoryRefusal* refusal = nullptr, std::int64_t heldBytes = 0);
    // The decode was refused room that audio on its way out holds: it is set aside, its loads still
    // loading, until a hand-over pass finds room for neededBytes (updateSamplePublications).
    void awaitAudioLeaving (std::uint64_t decodeId, std::int64_t neededBytes);
    const SampleMemoryBudget& getMemoryBudget() const noexcept { return memoryBudget; }
    // The file decoded: every slot of the live rack that waits for it stores the reference and gets
    // the audio; false when none did.
    bool publishDecodedSample (std::uint64_t decodeId, const SampleAssetReference& reference, SharedSampleAsset asset);
    void reportSampleFailure (std::uint64_t decodeId, SampleLoadStatus status, const juce::String& message);

    //==============================================================================
    // Publications (message or decode thread).

    // Queues the asset (none clears the slot at once) for the module's entry, taking a free entry
    // when it has none. With every entry taken, the module's audio waits for the first that frees
    // (isWaitingForRoom): a removed module's entry frees once no block can still read it, so the
    // wait lasts at most until the block running now ends and the next pass. False for a slot
    // above 7 or a module missing from the live rack.
    bool publishSampleAsset (std::uint32_t moduleId, int slot, SharedSampleAsset asset);
    // The slot's audio waits for a free entry: no block plays it yet, and the slot shows it loading.
    bool isWaitingForRoom (std::uint32_t moduleId, int slot) const;

    // One hand-over pass; takes the publication mutex. True while something still waits for a later
    // pass (see vemla::orvek::updateSamplePublications), or a decode waits for audio to go. What it
    // lets go of is freed on the release thread, after the call. The decodes waiting for memory are
    // queued again, oldest first, as the budget's free room holds each one's share (the room one
    // takes is not counted for those after it), and every one of them once no audio is on its way
    // out any more, or when its share could not fit even then: it then lands or fails.
    bool updateSamplePublications();
    // Waits until the audio let go of so far has been freed (the budget then shows it).
    void waitUntilReleased() { releaser.waitUntilReleased(); }

    // False when the slot has no asset queued or published.
    bool getSampleOverview (std::uint32_t moduleId, int slot, SampleOverview& out) const;

    // A rack was published to the engine: entries of modules it lacks retire and hand over empty
    // slots; each is freed once the audio thread has acknowledged them.
    void retireModulesMissingFrom (const RackState& published);

    // A rack replaced the live one: a slot keeps its asset only when its module is in both racks
    // with the same type and the slot's storage, location and hash are the same (and, for a new
    // document, the location is not empty); any other slot is cleared at once.
    void clearSlotsChangedBetween (const RackState& previous, const RackState& current, bool sameDocument);

    //==============================================================================
    // Audio thread: the views of every entry with a module, eight each (at most 512). The block's
    // reading of sample audio starts here and lasts until endAudioBlock.
    int buildSampleSlotViews (std::span<SampleSlotView> views) noexcept;
    // Audio thread, after buildSampleSlotViews: true when the engine must let go of every sample
    // binding the views do not name (RackEngine::forgetSamplesWithoutViews), since a publication
    // was freed before any block took its last hand-overs.
    bool takeEntriesFreedUnseen() noexcept { return audioBlock.takeFreedUnseen(); }
    // Audio thread: the block has read its last sample audio; until the next block builds its views,
    // released audio may go without waiting for an acknowledgement.
    void endAudioBlock() noexcept { audioBlock.leave(); }

    // For tests that need to hold the decode thread; none after shutDown.
    SampleDecodePool* getDecodePool() noexcept { return decodePool.get(); }
    // For tests that hold a decode at one of its stages: decodes started from now on call it on
    // the decode thread before each time they ask whether to stop.
    void watchDecodes (std::function<void (SampleDecodeStage)> watch);

    // For tests that decide when each decode moves on. The gate is called on the decode thread as
    // each job begins (before it asks whether to start) and once a decode has read its file (before
    // its outcome takes its turn), with the decode's id. It may hold the thread, but must let it go
    // once shouldStop says so.
    enum class DecodeMoment : std::uint8_t
    {
        beginning,
        ending,
    };
    using DecodeGateHook =
        std::function<void (std::uint64_t decodeId, DecodeMoment moment, const std::function<bool()>& shouldStop)>;
    void gateDecodes (DecodeGateHook gate);
    // Decode thread: waits at the gate, when a test set one.
    void passDecodeGate (std::uint64_t decodeId, DecodeMoment moment, const std::function<bool()>& shouldStop);

private:
    using RequestKey = std::pair<std::uint32_t, std::uint8_t>;

    // A load whose decode is still wanted: by its live slot, or by a copy of the rack taken while
    // it ran, which holds the outcome this one only watches.
    struct RunningLoad
    {
        RequestKey key;
        std::uint64_t decodeId = 0;
        juce::File file;
        juce::String location;     // the file's location as a slot stores it (storedLocationOf)
        juce::String expectedHash; // empty when the file's identity is not checked
        std::weak_ptr<SampleLoadOutcome> outcome;
    };

    // One read of a file, for every load asking for it with the same identity check. Queued means
    // a job for it waits on the decode thread; set aside, that it has none until a load of the live
    // rack waits for it again; awaiting memory, that it has none until the publications let go of
    // audio (see awaitAudioLeaving).
    struct Decode
    {
        enum class State : std::uint8_t
        {
            queued,
            running,
            setAside,
            awaitingMemory,
        };
        juce::File file;
        juce::String expectedHash;
        State state = State::queued;
        std::vector<std::uint64_t> loads;         // request ids
        std::optional<SampleFileIdentity> opened; // the file a running decode opened
        std::int64_t neededBytes = 0;             // awaiting memory: the share it was refused in all
        bool retriesMemory = false;               // queued again from awaiting memory, not begun yet
    };
    enum class DecodeVerdict : std::uint8_t
    {
        keep,
        setAside,
        drop,
    };

    // The load is still wanted; one that no longer is, is forgotten.
    bool isWantedLocked (std::uint64_t requestId);
    // The live slot waits for the load: it is the slot's newest, or one the slot falls back to.
    bool isLiveLocked (RequestKey key, std::uint64_t requestId) const;
    // The load is the newest the live slot waits for, the one decoded first.
    bool leadsLocked (RequestKey key, std::uint64_t requestId) const;
    // How a request meets the slot: as the request it shows, checked against expectedHash or
    // against the hash the slot stores (refused without one), or as what it falls back to first.
    enum class AskedAs : std::uint8_t
    {
        shown,
        checkedAgainstSlot,
        oldestFallback,
    };
    // requestSampleLoad, requestSavedSampleLoad and requestNamedFileFallback: one validation.
    bool requestLoad (const ModuleTarget& module, int slot, const juce::File& file, AskedAs askedAs,
                      juce::String expectedHash);
    // The newest request of the slot, and what the slot falls back to, asked for now; stored is
    // what the slot names.
    bool askForFileLocked (RequestKey key, const juce::File& file, const juce::String& expectedHash,
                           const std::optional<SampleFileIdentity>& named, const SampleAssetReference& stored);
    // The file the slot names, asked for again before the loads under way (requestNamedFileFallback).
    bool fallBackToFileLocked (RequestKey key, const juce::File& file, const juce::String& expectedHash,
                               const std::optional<SampleFileIdentity>& named, const SampleAssetReference& stored);
    // A load asking for the file and identity the slot names (its audio again).
    bool asksForNamedFileLocked (std::uint64_t requestId, const SampleAssetReference& named) const;
    // A slot waits for at most as many loads as a saved rack brings back: the newest, and the
    // newest fall-backs up to the bound of what a saved slot reads; older ones leave the live rack
    // (a copy of the rack may still wait for them). A load of the file the slot names is not counted:
    // it is what the slot holds.
    void keepNewestLoadsLocked (RequestKey key, const SampleAssetReference& named);
    // The load ended: it leaves its live slot's loads; when it landed, so do those before it. A load
    // that leads once the one after it failed has its decode go on.
    void endLiveLoadLocked (RequestKey key, std::uint64_t requestId, bool landed);
    // Forgets the decode's loads nobody wants; whether it should go on, for one about to run (or
    // running, when runningAhead: it then keeps going unless a leading load waits behind it).
    DecodeVerdict judgeDecodeLocked (std::uint64_t decodeId, bool runningAhead);
    bool hasLiveLoadLocked (const Decode& decode) const;
    // A job for the decode, queued behind the others.
    void queueDecodeLocked (std::uint64_t decodeId);
    // The load joins the decode of its file and identity, or a new one. A running decode that
    // opened another file than the path names now (named, taken when the load was asked for) is
    // not joined.
    void attachLoadLocked (std::uint64_t requestId, RequestKey key, const juce::File& file,
                           const juce::String& expectedHash, const std::optional<SampleFileIdentity>& named);
    // A set-aside decode a load of the live rack waits for again goes back in the queue.
    void resumeDecodeOfLocked (std::uint64_t requestId);
    // Loads nobody wants, and set-aside decodes left without loads, are forgotten: now and then, so
    // that a rack asking for thousands of files at once does not look at all of them for each.
    void forgetUnwantedLocked();
    // The copies waiting for the load learn how it ended: the reference it stored (or, out of the
    // live rack, would have stored), none when it failed.
    void finishLoad (std::uint64_t requestId, const std::optional<SampleAssetReference>& landed);
    void landEndedLoads (RackState& entry) const;
    void inOutcomeTurn (const std::function<void()>& outcome);
    // One live slot waiting for the decoded file: stores the reference and hands over the audio.
    bool storeDecodedSample (RequestKey key, std::uint64_t requestId, const SampleAssetReference& reference,
                             SharedSampleAsset asset, bool& changed);
    // The decode's loads still wanted, with the decode itself forgotten.
    std::vector<std::uint64_t> takeDecodeLoadsLocked (std::uint64_t decodeId);
    void setRequestOutcome (RequestKey key, SampleLoadStatus status, const juce::String& message);
    bool placementExists (std::uint32_t moduleId) const;
    // One pass with the publication mutex held; see updateSamplePublications.
    bool runHandOverPass (ReleasedSampleAssets& released);
    // Gives up the publication lock, then what the publications let go of goes to the release thread.
    void releaseAfter (std::unique_lock<std::mutex>& publicationLock, ReleasedSampleAssets& released);
    // The budget bytes of the audio the rack keeps (bytesKeptByTheRack), and then of all the budget
    // counts, under the publication mutex: what is freed meanwhile only lowers the second.
    struct BudgetUse
    {
        std::int64_t kept = 0, used = 0;
    };
    BudgetUse measureBudgetUse() const;
    // The decodes awaiting memory that now have room, or can wait for no more: queued again (see
    // updateSamplePublications). True while others still wait.
    bool retryDecodesAwaitingMemory();
    // A decode waits for memory, or was queued again to try once more.
    bool anyDecodeAwaitsMemory() const;
    bool waitsForMemoryLocked (std::uint64_t decodeId) const;
    void reportWaiting (bool waits) const;
    // The slots whose audio waits for a free entry show as loading.
    void showWaitingAsLoading (std::map<RequestKey, SampleRequest>& shown) const;
    SamplePublication* findEntry (std::uint32_t moduleId);
    const SamplePublication* findEntry (std::uint32_t moduleId) const;
    WaitingPublication* findWaiting (std::uint32_t moduleId);
    const WaitingPublication* findWaiting (std::uint32_t moduleId) const;
    // Forgets the waiting modules left with no audio to wait for.
    void forgetEmptyWaiting();

    RackStore& rackStore;
    std::function<void()> rackChanged;
    std::function<void()> handOverWaits;
    OutcomeTurn outcomeTurn;
    SampleMemoryBudget memoryBudget;

    mutable std::mutex requestMutex;
    std::uint64_t lastRequestId = 0;
    std::map<RequestKey, SampleRequest> requests;
    // The live rack's loads under way per slot, oldest first: the newest leads (its request is the
    // one the slot shows, unless a newer one failed at once); each before it is what the slot falls
    // back to should every later one fail. A load that lands ends itself and those before it.
    std::map<RequestKey, std::vector<std::uint64_t>> liveLoads;
    // The loads whose decode may still be wanted, by request id: those of the live requests and
    // those that copies of the rack (undo entries, in any document) may wait for.
    std::map<std::uint64_t, RunningLoad> runningLoads;
    std::uint64_t lastDecodeId = 0;
    std::map<std::uint64_t, Decode> decodes;
    // The decodes of each path and identity check, oldest first: a load finds the one it joins without
    // looking at every other. Ids of decodes forgotten since are passed over, and pruned as found.
    std::map<std::pair<juce::String, juce::String>, std::vector<std::uint64_t>> decodesByFile;
    // forgetUnwantedLocked looks at every load and decode only once they have doubled since it last did.
    std::size_t sweepAtSize = 0;
    // The decodes set aside by awaitAudioLeaving, oldest first, and those queued again from it until
    // they begin; those that since left both states are passed over, and pruned as found.
    std::vector<std::uint64_t> awaitingMemory;
    DecodeCounts decodeCounts;
    std::function<void (SampleDecodeStage)> decodeWatch;
    DecodeGateHook decodeGate;

    SampleAudioReleaser releaser; // before the publications and the decode thread, which use it

    mutable std::mutex publicationMutex;
    std::unique_ptr<SamplePublicationTable> publications;
    WaitingPublications waitingForRoom; // under the publication mutex
    AudioBlockState audioBlock;

    // Last, so it is stopped before anything above is released.
    std::unique_ptr<SampleDecodePool> decodePool;
};

} // namespace vemla::orvek
