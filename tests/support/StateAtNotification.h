#pragma once
// A host that answers the processor's next notification (a Rack Control's value or gesture, a
// change of state) by restoring a state of its own, or by saving one, there and then: on the
// notifying thread, or on a thread of its own that it waits for. It stands in, exactly and
// repeatably, for a host thread that restores or saves at the moment an edit tells the host
// something: if the edit is not finished by then, the state lands inside it, and if the edit still
// holds what a state waits for, the host never returns.

#include "core/OrvekProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <thread>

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
    enum class On
    {
        notifyingThread,
        threadOfItsOwn // started and waited for inside the notification
    };
    enum class Answer
    {
        restore,
        save
    };

    // The next notification (of that kind) answers, once.
    void arm (At at = At::anyNotification, On on = On::notifyingThread, Answer answer = Answer::restore)
    {
        armed = true;
        only = at;
        thread = on;
        reply = answer;
    }
    bool fired() const { return answered; }
    // What a save answered with.
    const juce::MemoryBlock& savedState() const { return saved; }

private:
    void answer (At kind = At::anyNotification)
    {
        if (! armed || (only != At::anyNotification && kind != only))
            return;
        armed = false;
        answered = true;
        const auto act = [this]
        {
            if (reply == Answer::save)
                processor.getStateInformation (saved);
            else
                processor.setStateInformation (state.getData(), (int) state.getSize());
        };
        if (thread == On::notifyingThread)
            act();
        else
            std::thread (act).join();
    }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { answer (At::valueChange); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override { answer(); }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { answer(); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { answer(); }

    OrvekProcessor& processor;
    juce::MemoryBlock state;
    juce::MemoryBlock saved;
    bool armed = false;
    bool answered = false;
    At only = At::anyNotification;
    On thread = On::notifyingThread;
    Answer reply = Answer::restore;
};

} // namespace vemla::orvek::testing
