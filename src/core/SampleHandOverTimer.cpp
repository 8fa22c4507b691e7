/*
 * Starts a repeating timer on the message thread, directly or through an asynchronous update, and
 * lets the result of each pass decide whether it goes on.
 */
#include "core/SampleHandOverTimer.h"

namespace vemla::orvek
{

SampleHandOverTimer::SampleHandOverTimer (std::function<bool()> pass, int interval)
    : runPass (std::move (pass)), intervalMs (interval)
{
}

SampleHandOverTimer::~SampleHandOverTimer()
{
    stop();
}

void SampleHandOverTimer::start()
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        startOnMessageThread();
    else
        triggerAsyncUpdate();
}

void SampleHandOverTimer::stop()
{
    cancelPendingUpdate();
    stopTimer();
}

void SampleHandOverTimer::startOnMessageThread()
{
    // Starting a running timer again would reset its countdown, so frequent requests could keep
    // putting off the pass.
    if (! isTimerRunning())
        startTimer (intervalMs);
}

void SampleHandOverTimer::handleAsyncUpdate()
{
    startOnMessageThread();
}

void SampleHandOverTimer::timerCallback()
{
    if (! runPass())
        stopTimer();
}

} // namespace vemla::orvek
