// The processor's life (construction, preparation, destruction) and its host hooks.

#include "core/OrvekProcessor.h"

#include "editor/OrvekEditor.h"

namespace vemla::orvek
{

OrvekProcessor::OrvekProcessor (std::int64_t sampleMemoryLimitBytes)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      inspireSeedState ((std::uint64_t) juce::Random::getSystemRandom().nextInt64()),
      engine (std::make_unique<RackEngine>()),
      sampleAssets (
          rackStore, [this] { reportStateChange(); }, sampleMemoryLimitBytes, [this] { sampleHandOver.start(); },
          // A finished load lands between two edits, let in before the editor's next one.
          [this] (const std::function<void()>& outcome)
          {
              const EditScope turn (*this, true);
              outcome();
          })
{
    const auto rack = rackStore.copyState();
    for (int i = 0; i < numHostControls; ++i)
    {
        auto* parameter = new HostControlParameter (i, hostControlValues[(size_t) i], hostControlChangeCount,
                                                    rack.hostControls[(size_t) i].value);
        addParameter (parameter); // host parameter index i is host control i
        hostControls[(size_t) i] = parameter;
    }

    undoStack.reserve (maxUndoEntries);
    redoStack.reserve (maxUndoEntries);

    rebuildHostControls (nullptr, false);
    publishRackToEngine (false, nullptr, 0);

    idleCollector.startTimer (messageTimerIntervalMs);
}

OrvekProcessor::~OrvekProcessor()
{
    idleCollector.stopTimer();
    // The decode thread goes first, so that no decode job can reach the processor any more. No
    // edit lock is held here, so a finished load waiting for its turn gets it and ends.
    sampleAssets.shutDown();
    sampleHandOver.stop();
    cancelPendingUpdate();
}

juce::AudioProcessorEditor* OrvekProcessor::createEditor()
{
    return new OrvekEditor (*this);
}

bool OrvekProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    auto in = layouts.getMainInputChannelSet();
    auto out = layouts.getMainOutputChannelSet();
    const bool inputOk =
        in.isDisabled() || in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo();
    const bool outputOk = out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo();
    return inputOk && outputOk;
}

void OrvekProcessor::prepareToPlay (double sampleRate, int)
{
    const auto edit = beginEdit();
    // What the engine holds that the rack lacks is collected before the engine is reset.
    drainRecordedSteps();
    pullEngineFeedback();
    engine->prepare (sampleRate);
    preparedRate = sampleRate;
    heldMidi.prepare();
    // The engine forgot the host's controllers; what a bypass kept of them goes as well.
    bypassedControllers.forget();
    publishRackToEngine (false, nullptr, 0);
}

// The host stops processing (VST3's setProcessing (false)), from any thread but while no block
// runs. Note-offs it sends meanwhile are lost, so the notes end as by PANIC, at the next block with
// samples; the controllers keep their values.
void OrvekProcessor::reset()
{
    panicRequested = true;
}

void OrvekProcessor::handleAsyncUpdate()
{
    sendQueuedHostNotifications();
}

void OrvekProcessor::reportStateChange()
{
    notifyHost ({ HostNotification::Kind::stateChanged });
}

void OrvekProcessor::IdleCollector::timerCallback()
{
    if (processor.getActiveEditor() == nullptr)
        processor.drainRecordedSteps();
}

} // namespace vemla::orvek

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new vemla::orvek::OrvekProcessor();
}
