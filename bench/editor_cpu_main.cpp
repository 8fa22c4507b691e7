// orvek-editor-cpu: what the open editor costs the message thread. The editor of the default rack
// (or a full rack of 64 modules and 194 cables) is opened as a window on the X display while an
// audio thread renders blocks at real-time pace with a chord held; after a second to settle, the
// message thread's own CPU time over N seconds is printed as a share of one core.
//
//   xvfb-run -a -s '-screen 0 2000x1400x24' build/bench/orvek-editor-cpu --rack full --seconds 10
//
// --no-window keeps the editor (and its timer) but never shows it: the cost of the timers alone.
#include "ThreadClock.h"

#include "../tests/support/PaintScenes.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <iostream>
#include <thread>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
void pumpMessages (double seconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;
    while (juce::Time::getMillisecondCounterHiRes() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

int usage()
{
    std::cerr << "usage: orvek-editor-cpu [--rack default|full] [--seconds N] [--width W] [--height H] "
                 "[--no-window]\n";
    return 2;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::String rackName ("default");
    double seconds = 10.0;
    int width = 1320, height = 820;
    bool window = true;
    for (int i = 1; i < argc; ++i)
    {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp (argv[i], "--rack") == 0 && hasValue)
            rackName = argv[++i];
        else if (std::strcmp (argv[i], "--seconds") == 0 && hasValue)
            seconds = juce::String (argv[++i]).getDoubleValue();
        else if (std::strcmp (argv[i], "--width") == 0 && hasValue)
            width = juce::String (argv[++i]).getIntValue();
        else if (std::strcmp (argv[i], "--height") == 0 && hasValue)
            height = juce::String (argv[++i]).getIntValue();
        else if (std::strcmp (argv[i], "--no-window") == 0)
            window = false;
        else
            return usage();
    }
    if ((rackName != "default" && rackName != "full") || seconds <= 0.0 || width < 920 || height < 620)
        return usage();

    // A windowed program, so that JUCE installs its X error handlers before it opens the display.
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
    EditorPaintRig r (rackName == "full" ? std::optional<RackState> (fullPaintRack()) : std::nullopt);
    auto& processor = *r.rig.processor;

    std::atomic<bool> running{ true };
    std::thread audio (
        [&]
        {
            constexpr int blockSize = 512;
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer none;
            const auto blockTime = std::chrono::duration<double> (blockSize / 48000.0);
            auto next = std::chrono::steady_clock::now();
            while (running)
            {
                buffer.clear();
                processor.processBlock (buffer, none);
                next += std::chrono::duration_cast<std::chrono::steady_clock::duration> (blockTime);
                std::this_thread::sleep_until (next);
            }
        });

    r.editor->setSize (width, height);
    if (window)
    {
        r.editor->setTopLeftPosition (0, 0);
        r.editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        r.editor->setVisible (true);
    }
    pumpMessages (1.0);

    const double wallStart = juce::Time::getMillisecondCounterHiRes();
    const double cpuStart = bench::threadNanoseconds();
    pumpMessages (seconds);
    const double cpuMs = (bench::threadNanoseconds() - cpuStart) * 1e-6;
    const double wallMs = juce::Time::getMillisecondCounterHiRes() - wallStart;

    running = false;
    audio.join();
    std::cout << "rack " << rackName << ", " << width << " x " << height << (window ? ", window open" : ", no window")
              << ": message thread " << juce::String (100.0 * cpuMs / wallMs, 1) << " % of a core ("
              << juce::roundToInt (cpuMs) << " ms CPU in " << juce::roundToInt (wallMs) << " ms)\n";
    return 0;
}
