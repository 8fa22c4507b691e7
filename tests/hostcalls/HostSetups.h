// What the rows that set the plug-in up again and again share: their counts, which the
// environment may lower (for the sanitizers and valgrind), the setups they alternate between, and
// the whole sequence a host goes through for a new setup.
#pragma once

#include "Plugin.h"

#include <cstdlib>
#include <initializer_list>

namespace vemla::orvek::hostcalls
{
// The count the variable sets when it holds a positive number, else the fallback.
inline int countFromEnvironment (const char* name, int fallback)
{
    const char* text = std::getenv (name);
    const int n = text != nullptr ? std::atoi (text) : 0;
    return n > 0 ? n : fallback;
}

// Alternates the largest block between 512 and 64 and the rate between 44.1 and 96 kHz.
inline ProcessSetup alternatingSetup (int i)
{
    return i % 2 == 0 ? ProcessSetup{ kRealtime, kSample32, 64, 96000.0 }
                      : ProcessSetup{ kRealtime, kSample32, 512, 44100.0 };
}

// The first refusal among a sequence's answers, or kResultOk.
inline tresult firstRefusal (std::initializer_list<tresult> answers)
{
    for (auto answer : answers)
        if (answer != kResultOk)
            return answer;
    return kResultOk;
}

// A change of setup a host makes, the i-th of its thread; the first refusal among its calls, or kResultOk.
struct Change
{
    const char* name;
    tresult (*make) (Instance&, int);
};

// setupProcessing while active, which the plug-in accepts for the hosts that send one.
inline const Change setUpWhileActive{ "setupProcessing", [] (Instance& instance, int i)
                                      {
                                          auto setup = alternatingSetup (i);
                                          return instance.processor->setupProcessing (setup);
                                      } };

// The whole sequence a host goes through for a new setup: processing off, inactive, the setup,
// active and processing again.
inline const Change restart{
    "restart",
    [] (Instance& instance, int i)
    {
        auto setup = alternatingSetup (i);
        const auto stopped = instance.processor->setProcessing (false);
        const auto inactive = instance.component->setActive (false);
        const auto setUp = instance.processor->setupProcessing (setup);
        const auto active = instance.component->setActive (true);
        return firstRefusal ({ stopped, inactive, setUp, active, instance.processor->setProcessing (true) });
    }
};
} // namespace vemla::orvek::hostcalls
