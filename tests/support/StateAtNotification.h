#pragma once
// A host that answers the processor's next notification (a Rack Control's value or gesture, a
// change of state) by restoring a state of its own, there and then. It stands in, exactly and
// repeatably, for a host thread that restores a state at the moment an edit tells the host
// something: if the edit is not finished by then, the state lands inside it.

#include "core/OrvekProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace vemla::orvek::testing
{

class StateAtNotification : private juce::AudioProcessorListener
{
public:
    StateAtNotification (OrvekProcessor& p, juce::MemoryBlock hostState) : processor (p), state (std::move (hostState))
    {
        processor.addListener (this);
    }
    ~StateAtNotification() override { processor.removeListener (this); }

    enum class At
    {
        anyNotification,
        valueChange // a Rack Control's new value only
    };

    // The next notification (of that kind) restores the state, once.
    void arm (At at = At::anyNotification)
    {
        armed = true;
        only = at;
    }
    bool fired() const { return restored; }

private:
    void answer (At kind = At::anyNotification)
    {
        if (! armed || (only != At::anyNotification && kind != only))
            return;
        armed = false;
        restored = true;
        processor.setStateInformation (state.getData(), (int) state.getSize());
    }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { answer (At::valueChange); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override { answer(); }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { answer(); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { answer(); }

    OrvekProcessor& processor;
    juce::MemoryBlock state;
    bool armed = false;
    At only = At::anyNotification;
    bool restored = false;
};

} // namespace vemla::orvek::testing
