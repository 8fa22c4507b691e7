#pragma once
// The plug-in object the host loads. It owns the live rack, the engine that plays it, the 64
// "Rack Control" host parameters, the undo lists and the sample assets; the editor, the workshop
// and the host reach the rack only through its methods. The methods are split by theme:
// OrvekProcessor.cpp (life and host hooks), OrvekProcessorAudio.cpp (the audio callback),
// HostControls.cpp, EngineHandOff.cpp, UndoRedo.cpp, RackActions.cpp (whole-rack and module
// actions), RackEdits.cpp (single edits), HostState.cpp and PatchFiles.cpp.

#include "core/BypassedControllers.h"
#include "core/HostBlockInput.h"
#include "core/HostCalls.h"
#include "core/HostControlParameter.h"
#include "core/HostStateRestore.h"
#include "core/RackCapture.h"
#include "core/RackModel.h"
#include "core/RackStore.h"
#include "core/SampleAssetStore.h"
#include "core/SampleHandOverTimer.h"
#include "core/ThreadsInCall.h"
#include "engine/EngineCommand.h"
#include "engine/HostControlValue.h"
#include "engine/MidiTypes.h"
#include "engine/RackEngine.h"
#include "engine/SampleSlotView.h"
#include "workshop/Inspire.h"
#include "workshop/LabVariation.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace vemla::orvek
{

struct GrainBankSet;
struct PatchSnapshot;

inline constexpr const char* productName = "Vemla Modular Orvek";
inline constexpr const char* programName = "Current Rack";
inline constexpr int maxUndoEntries = 64;
inline constexpr int maxBlockSampleViews = 512;
// How often the editor's timer and the processor's own timers run.
inline constexpr int messageTimerIntervalMs = 83;

// The host control driving the parameter in this rack: its own binding, else its macro's control.
std::optional<int> findHostControlSlotIn (const RackState& rack, std::uint32_t moduleId, std::uint8_t parameterIndex);

// What a menu showed of the bindings around one choice of Rack Control for a parameter: the
// chosen control's own target and the control then driving the parameter.
struct ShownBindings
{
    std::uint32_t controlModule = 0;
    std::uint8_t controlParameter = 0; // 0 while the control is unbound
    bool controlReserved = false;
    std::optional<int> parameterControl;

    static ShownBindings of (const HostControlSlot& control, std::optional<int> parameterControl)
    {
        return { control.module, control.module != 0 ? control.parameter : (std::uint8_t) 0, control.reserved,
                 parameterControl };
    }
    static ShownBindings in (const RackState& rack, int control, std::uint32_t moduleId, std::uint8_t parameterIndex)
    {
        return of (rack.hostControls[(size_t) control], findHostControlSlotIn (rack, moduleId, parameterIndex));
    }

    bool operator== (const ShownBindings&) const = default;
};

class OrvekProcessor : public juce::AudioProcessor,
                       public juce::AsyncUpdater,
                       public CheckedStateRestore,
                       public HostCalls
{
public:
    // sampleMemoryLimitBytes bounds the decoded sample audio the instance holds (tests lower it).
    explicit OrvekProcessor (std::int64_t sampleMemoryLimitBytes = defaultSampleMemoryLimitBytes);
    ~OrvekProcessor() override;

    //==============================================================================
    // The order between edits and a host's state. An edit is several steps (its checks on a copy,
    // its undo step, its store writes, binding generations, gesture ends, engine commands); a
    // host may restore a state from a thread of its own at any time. While an EditScope lives, a
    // state (and a save) waits, so it lands between two edits, never inside one. Scopes nest on
    // one thread; every public method that writes holds one, and a caller whose edit takes more
    // than one call holds one around all of them. A finished sample load takes its turn the same
    // way. What an edit tells the host (a Rack Control's value or gesture, a state change) goes
    // out when the outermost scope ends, after the lock is released, and always from the message
    // thread: an edit on another thread (a host's save or restore, a finished load) leaves it for
    // the message thread to send, and while a host's setup runs (an activation, say) nothing goes
    // until it has ended. A value or state change is sent only while the document that
    // was live when it was raised is still the live one (an edit that installs another document
    // tells the host of its state change again for that one); gestures always go, so every begin
    // the host heard gets its end. A host that answers a notification by setting or saving a
    // state, on this thread or another, neither waits on the edit nor lands inside it. The audio
    // thread never takes it.
    class [[nodiscard]] EditScope
    {
    public:
        // A call from outside the editor (a host's state set or saved, a finished sample load)
        // is let in before the editor's next edit.
        explicit EditScope (OrvekProcessor& processor, bool hostCall = false);
        ~EditScope();
        EditScope (const EditScope&) = delete;
        EditScope& operator= (const EditScope&) = delete;

    private:
        OrvekProcessor& owner;
    };
    EditScope beginEdit() { return EditScope (*this); }
    EditScope beginHostCall() { return EditScope (*this, true); }

    //==============================================================================
    // Host hooks.
    const juce::String getName() const override { return productName; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return std::numeric_limits<double>::infinity(); }

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int index) override { return index == 0 ? programName : juce::String(); }
    void changeProgramName (int, const juce::String&) override {}

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    // The rate of the last prepareToPlay, 48 kHz before the first: what the editor draws at. Any
    // thread; JUCE's getSampleRate() is written by the host's setups, on the host's threads.
    double preparedSampleRate() const noexcept { return preparedRate.load(); }
    void releaseResources() override {}
    // The host stopped processing: the notes end as by PANIC (OrvekProcessor.cpp).
    void reset() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    // The host's bypass: the rack rests and the main input passes through (OrvekProcessorAudio.cpp).
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlockBypassed;

    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool restoreHostState (const void* data, int sizeInBytes) override;
    // The host's calls into the plug-in: from inside one, on its own thread, nothing is sent to the
    // host; when it ends, what waits is left for the message thread (EditOrder.cpp).
    void hostCallBegins() noexcept override;
    void hostCallEnds() noexcept override;
    bool callingThreadInsideHostCall() const noexcept override { return hostCallThreads.includesCallingThread(); }

    // Sends, on the message thread, what edits on other threads left for the host.
    void handleAsyncUpdate() override;
    // For tests: some call from outside the editor waits for the edit lock.
    bool hasCallsWaitingForEdits() const noexcept { return hostCallsWaiting.load() > 0; }

    //==============================================================================
    // Host controls (message thread; rebuilding also where a rack is replaced).

    // Makes the host controls follow the live rack's slots after the rack was replaced; no
    // previous rack means a new document.
    void rebuildHostControls (const RackState* previous, bool keepHostValues);
    // The host control driving the parameter: its own binding, else its macro's host control.
    std::optional<int> findHostControlSlot (std::uint32_t moduleId, std::uint8_t parameterIndex);
    // With the bindings a menu showed, only while they are still the live ones.
    bool bindHostControl (int index, const ModuleTarget& module, std::uint8_t parameterIndex,
                          const std::optional<ShownBindings>& shown = std::nullopt);
    // With a document, only while the live rack is of that document.
    bool unbindHostControl (int index, std::optional<std::uint64_t> document = std::nullopt);
    // Unbinding as one undo step.
    bool clearHostControl (int index, std::optional<std::uint64_t> document = std::nullopt);
    // The same, only while the control still drives that parameter of that module (and, for a
    // shown module, while the live module with its id is still that one).
    bool clearHostControl (int index, const ModuleTarget& module, std::uint8_t parameterIndex);
    // Host controls 55..63 while unbound: the morph position and the eight macros. With a
    // document (the one a panel showed), only while the live rack is of that document.
    bool setReservedHostControlValue (int index, float value, std::optional<std::uint64_t> document = std::nullopt);
    // The first of nested begins pushes one undo checkpoint and begins the host's gesture. With a
    // document, refused (false: no checkpoint, no gesture) while the live rack is of another one;
    // a new document ends every open gesture itself.
    bool beginHostControlGesture (int index, std::optional<std::uint64_t> document = std::nullopt);
    void endHostControlGesture (int index);
    // The host control whose gesture began; none when no control drives the parameter or the
    // module is not the live one. The caller ends it with endHostControlGesture.
    std::optional<int> beginParameterGesture (const ModuleTarget& module, std::uint8_t parameterIndex);
    void endParameterGesture (std::uint32_t moduleId, std::uint8_t parameterIndex);
    // Ends every open host gesture when someone asked for it through endGesturesRequested.
    void endPendingGestures();

    //==============================================================================
    // Hand-off to the engine (message thread).

    RackCapture captureRackSnapshot();
    // Engine feedback pulled, then the rack as heard.
    RackState getCurrentRack();
    // Copies what only the engine produces back into the rack model.
    void pullEngineFeedback();
    // Writes the rack into the engine's back snapshot and submits it. Without keepState the
    // engine rebuilds every module; with it, modules still present with their type keep running.
    void publishRackToEngine (bool keepState, const RackState* previous, std::uint32_t changedModule);
    // Pushes a command after the store was changed; when the ring is full the whole rack is
    // published instead (keeping state), so the edit is never lost.
    void sendEngineCommand (const EngineCommand& command);

    //==============================================================================
    // Undo and redo (message thread). Each list holds at most 64 entries, the oldest dropped.

    RackState makeUndoSnapshot();
    void pushUndoSnapshot (RackState state);
    void pushUndoCheckpoint();
    // Nothing while the list is empty. A step into another document is applied as a new document.
    // Each step tells the host that the state changed.
    void undo();
    void redo();
    // The lists themselves, for a caller holding an EditScope (a host thread may clear them).
    const std::vector<UndoEntry>& undoEntries() const noexcept { return undoStack; }
    const std::vector<UndoEntry>& redoEntries() const noexcept { return redoStack; }
    // Any thread.
    bool canUndo();
    bool canRedo();

    //==============================================================================
    // Rack actions (message thread).

    // Replaces the live rack: sample requests and publications follow it, the host controls are
    // rebuilt and the engine gets the whole rack, keeping module state only within one document.
    // Linked samples without audio are requested again afterwards. A rack of the same document
    // that is a copy of the live one (its document set) is refused, changing nothing, once the
    // live rack belongs to another document: a state set meanwhile is never overwritten by it.
    bool applyRackState (RackState state, bool sameDocument, bool keepHostValues);
    // NEW: the default rack as a new document, after an undo step for the rack it replaces.
    void startDefaultRack();
    // A copy of the source (and, with cables, of its cables) at the given place, as one undo
    // step; none when refused, and then the refusal (when asked for) holds a text for the user.
    // With cable ends (the modules at the cables' other ends, as a clipboard copied them), a cable
    // is made again only while its other end is still that module: the same document, id and type.
    std::optional<std::uint32_t> duplicateModule (const ModulePlacement& source, const std::vector<Cable>& cables,
                                                  std::int32_t column, std::int32_t row, bool withCables,
                                                  juce::String* refusal = nullptr,
                                                  const std::vector<ShownModule>* cableEnds = nullptr);
    // With the module a caller was shown (a ShownModule), only while the live module of that id is
    // still that module; nothing of another module's is touched otherwise.
    bool removeModule (const ModuleTarget& module);
    bool removeCable (std::uint32_t cableId);

    // The module edits a panel's controls make name the module as the panel showed it (a
    // ShownModule); each is refused, changing nothing, once the live module with that id is another.

    // value in the parameter's own units; false when refused.
    bool setModuleParameter (const ModuleTarget& module, std::uint8_t parameterIndex, float value);
    // Matrix sequencer edits of the current pattern (step, lane) or of a whole pattern.
    bool applySequencerStepEdit (const ModuleTarget& module, std::uint8_t track, std::uint8_t step, SequencerStep data);
    bool applySequencerLaneEdit (const ModuleTarget& module, std::uint8_t lane, std::uint8_t step, std::uint8_t value);
    bool applySequencerBankEdit (const ModuleTarget& module, std::uint8_t pattern, const SequencerPattern& data);
    // Stores the steps the engine recorded from MIDI in the rack model; returns how many.
    std::uint64_t drainRecordedSteps();

    //==============================================================================
    // Workshop and assistant actions (message thread): each accepted result is one undo step,
    // a refused one changes nothing (WorkshopActions.cpp).

    // Runs Auto Patch on the current rack and adds its cables, unless the rack changed meanwhile.
    AssistantResult applyAutoPatch();
    // The commit half of applyAutoPatch: the result's new cables (those past the basis's) and its
    // guide reach the live rack only while it still has the basis's modules and cables; before
    // is pushed as the undo step when they do.
    AssistantResult commitAutoPatchResult (RackState before, const RackState& basis, AssistantResult result);
    // The editor's Inspire command: goal "Any", complexity 1. An accepted rack is a new document.
    AssistantResult applyInspirePatch (std::uint8_t mode, std::uint64_t seed);
    // The workshop's NEW PATCH with its own goal, complexity and mode.
    AssistantResult applyInspireLab (const InspireOptions& options, std::uint64_t seed);
    // A variation keeps the document: engine state and samples survive.
    AssistantResult applyLabVariation (LabVariationMode mode, std::uint64_t seed);
    // Replaces the workshop (normalised to the rack); true unless refused. A workshop a panel
    // computed names the document it showed: refused while the live rack is of another one. A
    // change about one module (its lock, a CV source) is refused while the rack lacks that module.
    bool applyWorkshopState (const WorkshopState& workshop, std::optional<std::uint64_t> document = std::nullopt,
                             const ModuleTarget& about = ModuleTarget (0u));
    // Adds the parameter to the macro, or updates its range and curve there; false when refused,
    // also when the target's module is not the module given (the one a list showed).
    bool assignMacroTarget (int macro, const MacroTarget& target, const juce::String& name);
    bool assignMacroTarget (int macro, const MacroTarget& target, const juce::String& name, const ModuleTarget& module);
    // False when refused or the scene holds no captured values. With a document, refused while
    // the live rack is of another one.
    bool recallScene (int scene, std::optional<std::uint64_t> document = std::nullopt);

    //==============================================================================
    // Patch files (message thread): an error text for the user, empty on success. A failed load
    // changes nothing; a successful one is one undo step.
    juce::String savePatchFile (const juce::File& file);
    juce::String loadPatchFile (const juce::File& file);

    //==============================================================================
    // Sample assets.

    // True when a decode job was queued (message thread). An edit: it is accepted or refused
    // between two others, never inside a host's restore.
    bool requestSampleLoad (const ModuleTarget& module, int slot, const juce::File& file, bool verifyIdentity)
    {
        const auto edit = beginEdit();
        return sampleAssets.requestSampleLoad (module, slot, file, verifyIdentity);
    }
    // Queues the asset for the audio thread; none clears the slot at once.
    bool publishSampleAsset (std::uint32_t moduleId, int slot, SharedSampleAsset asset)
    {
        return sampleAssets.publishSampleAsset (moduleId, slot, std::move (asset));
    }
    // One hand-over pass. The processor's own timer runs them while something waits for the audio
    // thread; the editor's timer runs one on each tick as well.
    void updateSamplePublications() { sampleAssets.updateSamplePublications(); }
    // False when the slot has no audio.
    bool getSampleOverview (std::uint32_t moduleId, int slot, SampleOverview& out) const
    {
        return sampleAssets.getSampleOverview (moduleId, slot, out);
    }

    //==============================================================================
    // Members, in construction order.

    struct GrainBankVersion
    {
        std::uint64_t version = 0;          // the token of the bank set last handed to the engine
        std::uint64_t exportedRevision = 0; // the engine's bank revision last copied back
    };

    std::mutex engineMutex; // message side only: writers of the back snapshot and feedback readers
    std::map<std::uint32_t, GrainBankVersion> grainBankVersions;
    std::uint64_t grainBankVersionCounter = 0;
    std::array<const PatchSnapshot*, 3> snapshotSlotAddresses{};
    // Keeps the bank sets a snapshot buffer points to alive until that buffer is written again.
    std::array<std::array<std::shared_ptr<const GrainBankSet>, maxModuleSlots>, 3> snapshotKeepAlive;
    std::uint64_t inspireSeedState;
    RackStore rackStore;
    std::array<HostControlValue, numHostControls> hostControlValues;
    std::atomic<std::uint64_t> hostControlChangeCount{ 0 };
    std::array<HostControlParameter*, numHostControls> hostControls{}; // owned by the base class
    std::array<std::int32_t, numHostControls> gestureDepth{};
    std::atomic<bool> endGesturesRequested{ false };
    std::unique_ptr<RackEngine> engine;
    std::array<RackMidiEvent, maxBlockMidiEvents> midiEvents{};        // audio thread only
    HeldMidi heldMidi;                                                 // audio thread only, made ready by prepareToPlay
    std::array<SampleSlotView, maxBlockSampleViews> sampleSlotViews{}; // audio thread only
    std::atomic<bool> panicRequested{ false };
    // Audio thread only: a bypass ended the notes, and the next block with samples opens with an all-notes-off.
    bool notesEndedByBypass = false;
    // Audio thread only: the last call was bypassed; the next one played takes what the bypass kept.
    bool resting = false;
    BypassedControllers bypassedControllers; // audio thread only, emptied by prepareToPlay
    SampleAssetStore sampleAssets;           // requests, publications and the decode thread
    // Gives released sample audio back, editor or not, while the audio thread runs or not.
    SampleHandOverTimer sampleHandOver{ [this] { return sampleAssets.updateSamplePublications(); },
                                        messageTimerIntervalMs };
    std::uint64_t documentToken = 1;
    std::uint64_t nextDocumentToken = 1;

private:
    // Collects the recorded steps while no editor is open (the editor's timer does it otherwise),
    // so that a project saved with the editor closed keeps them.
    class IdleCollector : public juce::Timer
    {
    public:
        explicit IdleCollector (OrvekProcessor& owner) : processor (owner) {}
        void timerCallback() override;

    private:
        OrvekProcessor& processor;
    };

    // What an edit tells the host, sent when the outermost EditScope ends.
    struct HostNotification
    {
        enum class Kind : std::uint8_t
        {
            value,
            beginGesture,
            endGesture,
            stateChanged
        };
        Kind kind = Kind::stateChanged;
        int index = 0;
        float value = 0.0f;
        std::uint64_t document = 0; // the live document when it was raised
    };
    void notifyHost (HostNotification notification);
    // The running edit has told the host of a change of state (its undo step did).
    bool editToldStateChange() const;
    // The outermost scope has ended (edit lock released): the message thread sends what waits,
    // any other thread leaves it for the message thread.
    void deliverHostNotifications (bool queuedNow);
    // Message thread: sends the queued notifications in order, each checked as it goes.
    void sendQueuedHostNotifications();
    void sendToHost (const HostNotification& notification);

    void reportStateChange();
    // applyRackState; an undo or redo step brings back an entry with the loads it waits for. A
    // saved rack's slot whose files were still asked for holds what it held before them, and asks
    // for them again in turn (RackState::sampleFallbacks).
    bool replaceRack (RackState state, bool sameDocument, bool keepHostValues, bool historyStep);
    // After a rack was applied: linked sample slots without audio or a load are requested again.
    void requestLinkedSamples();
    // One undo (from the undo list to the redo list) or redo (the other way).
    void stepThroughHistory (std::vector<UndoEntry>& from, std::vector<UndoEntry>& to);
    // The rack as a host's state or a patch file saves it, engine feedback pulled: a slot whose
    // file is still decoding names that file, with what the slot falls back to should it fail, so
    // that reading it back asks for the file again and ends as the rack would have.
    RackState captureRackToSave();
    // The draining itself, without telling the host.
    std::uint64_t storeRecordedSteps();
    void setHostControlNotifying (int index, float value, bool asOwnGesture);
    void endOpenGesture (int index);

    std::atomic<double> preparedRate{ 48000.0 }; // written by prepareToPlay alone
    std::recursive_mutex editMutex; // first in the lock order; never taken on the audio thread
    int editDepth = 0;              // under editMutex
    // Host calls waiting for the edit lock: an edit that ends lets them in before the next edit.
    std::atomic<int> hostCallsWaiting{ 0 };
    std::vector<HostNotification> hostNotifications; // under editMutex: the running edit's
    std::mutex outboxMutex;                          // after editMutex; nothing is taken under it
    std::deque<HostNotification> outbox;             // under outboxMutex: ended edits', in order
    std::atomic<bool> sendingToHost{ false };        // the outbox is being sent
    ThreadsInCall hostCallThreads;                   // nothing is sent from inside a host's call
    std::vector<UndoEntry> undoStack;                // under editMutex
    std::vector<UndoEntry> redoStack;                // under editMutex
    IdleCollector idleCollector{ *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvekProcessor)
};

} // namespace vemla::orvek
