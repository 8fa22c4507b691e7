// What the host hears of an edit made on one of its own threads reaches it from the message thread,
// in order: a save there collects the engine's feedback first, and a grain bank the engine reloaded
// moves the TIME that a Rack Control drives. JUCE's VST3 wrapper takes gestures from the message
// thread only, and holds a parameter's listener lock while it passes a value on: a host that saves
// from that callback on a thread of its own and waits for it must not find its save waiting for
// the same lock. scripts/sanitize runs these under ThreadSanitizer.

#include "support/CitadelTimeBench.h"
#include "support/HostHearing.h"

#include <gtest/gtest.h>

#include <thread>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
using Bench = CitadelTimeBench;
constexpr auto citadel = Bench::citadel;
constexpr auto timeParameter = Bench::timeParameter;
constexpr auto timeControl = Bench::timeControl;

using Kind = HostHearing::Kind;

std::vector<Kind> kindsOf (const std::vector<HostHearing::Heard>& heard)
{
    std::vector<Kind> kinds;
    for (const auto& h : heard)
        kinds.push_back (h.kind);
    return kinds;
}
} // namespace

TEST (HostNotificationThreads, ASaveOnAHostsThreadSendsTheGestureAndValueItRaisesFromTheMessageThread)
{
    Bench b;
    ProcessorRig::pumpMessages (5);
    b.feedbackWaits (2.0f);
    HostHearing hearing (b.p());

    juce::MemoryBlock saved;
    std::thread host ([&] { b.p().getStateInformation (saved); });
    host.join();
    EXPECT_FLOAT_EQ (b.p().rackStore.copyState().findPlacement (citadel)->parameters[timeParameter], 2.0f);

    ASSERT_TRUE (ProcessorRig::pumpMessagesUntil ([&] { return hearing.heardOf (timeControl).size() >= 3; }));
    ProcessorRig::pumpMessages (5);
    const auto heard = hearing.heardOf (timeControl);
    EXPECT_EQ (kindsOf (heard), (std::vector<Kind>{ Kind::begin, Kind::value, Kind::end }));
    for (const auto& h : heard)
        EXPECT_TRUE (h.onMessageThread);
    EXPECT_FLOAT_EQ (heard[1].value, 2.0f / 3.0f);
}

// The user turns TIME on the message thread; the host answers the value by saving on a thread of
// its own and waits for the save, which raises TIME's gesture and value from the engine's feedback.
TEST (HostNotificationThreads, AHostSavingFromAValuesCallbackOnAThreadItWaitsForIsNotKeptWaiting)
{
    struct SavingHost : juce::AudioProcessorParameter::Listener
    {
        explicit SavingHost (Bench& owner) : bench (owner) {}

        void parameterValueChanged (int, float) override
        {
            if (! armed)
                return;
            armed = false;
            bench.feedbackWaits (2.0f);
            saver = std::thread (
                [this]
                {
                    bench.p().getStateInformation (saved);
                    done.signal();
                });
            savedInTime = done.wait (5000);
        }
        void parameterGestureChanged (int, bool) override {}

        Bench& bench;
        bool armed = true;
        bool savedInTime = false;
        std::thread saver;
        juce::MemoryBlock saved;
        juce::WaitableEvent done;
    };

    Bench b;
    ProcessorRig::pumpMessages (5);
    HostHearing hearing (b.p());
    auto& control = *b.p().hostControls[(size_t) timeControl];
    SavingHost host (b);
    control.addListener (&host); // as JUCE's VST3 wrapper listens to each parameter
    EXPECT_TRUE (b.p().setModuleParameter (citadel, timeParameter, 1.5f));
    control.removeListener (&host);
    ASSERT_TRUE (host.saver.joinable());
    host.saver.join();
    EXPECT_TRUE (host.savedInTime) << "the save waited for the message thread";

    ASSERT_TRUE (ProcessorRig::pumpMessagesUntil ([&] { return hearing.heardOf (timeControl).size() >= 6; }));
    const auto heard = hearing.heardOf (timeControl);
    EXPECT_EQ (kindsOf (heard),
               (std::vector<Kind>{ Kind::begin, Kind::value, Kind::end, Kind::begin, Kind::value, Kind::end }));
    for (const auto& h : heard)
        EXPECT_TRUE (h.onMessageThread);
    EXPECT_FLOAT_EQ (heard[1].value, 0.5f);
    EXPECT_FLOAT_EQ (heard[4].value, 2.0f / 3.0f);
    EXPECT_FLOAT_EQ (b.p().rackStore.copyState().findPlacement (citadel)->parameters[timeParameter], 2.0f);
}
