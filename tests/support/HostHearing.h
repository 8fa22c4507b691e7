#pragma once
// What a host hears of the processor, in order: each Rack Control value, gesture begin and end and
// each change of state, with the document that was live when it arrived and whether it arrived on
// the message thread (a host's framework takes gestures and values from there only).

#include "core/OrvekProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <mutex>
#include <vector>

namespace vemla::orvek::testing
{

class HostHearing : private juce::AudioProcessorListener
{
public:
    enum class Kind
    {
        value,
        begin,
        end,
        stateChanged
    };
    struct Heard
    {
        Kind kind;
        int index = -1;
        float value = 0.0f;
        std::uint64_t document = 0;
        bool onMessageThread = false;
    };

    explicit HostHearing (OrvekProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostHearing() override { processor.removeListener (this); }

    std::vector<Heard> heard() const
    {
        const std::scoped_lock lock (mutex);
        return list;
    }
    std::vector<Heard> heardOf (int index) const
    {
        std::vector<Heard> of;
        for (const auto& h : heard())
            if (h.index == index)
                of.push_back (h);
        return of;
    }

private:
    void hear (Kind kind, int index, float value)
    {
        const Heard h{ kind, index, value, processor.rackStore.currentDocument(),
                       juce::MessageManager::existsAndIsCurrentThread() };
        const std::scoped_lock lock (mutex);
        list.push_back (h);
    }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        hear (Kind::value, index, value);
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.nonParameterStateChanged)
            hear (Kind::stateChanged, -1, 0.0f);
    }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        hear (Kind::begin, index, 0.0f);
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        hear (Kind::end, index, 0.0f);
    }

    OrvekProcessor& processor;
    mutable std::mutex mutex;
    std::vector<Heard> list;
};

} // namespace vemla::orvek::testing
