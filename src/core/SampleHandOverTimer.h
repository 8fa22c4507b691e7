#pragma once
// Drives the hand-over of decoded samples on the message thread for as long as something waits for
// the audio thread, so that released audio is given back whether or not an editor is open, and no
// timer runs while nothing waits.

#include <juce_events/juce_events.h>

#include <functional>

namespace vemla::orvek
{

class SampleHandOverTimer : private juce::Timer, private juce::AsyncUpdater
{
public:
    // pass runs one hand-over pass on the message thread and tells whether something still waits.
    SampleHandOverTimer (std::function<bool()> pass, int intervalMs);
    ~SampleHandOverTimer() override;

    // Any thread: something waits, so passes run until one reports that nothing does. Another
    // thread's request reaches the message thread as an asynchronous update.
    void start();
    // Message thread: no further pass (its owner goes away); no other thread may call start then.
    void stop();

    // Passes run, or another thread's start is on its way to the message thread.
    bool isRunning() const noexcept { return isTimerRunning() || isUpdatePending(); }

private:
    void timerCallback() override;
    void handleAsyncUpdate() override;
    void startOnMessageThread();

    std::function<bool()> runPass;
    const int intervalMs;
};

} // namespace vemla::orvek
