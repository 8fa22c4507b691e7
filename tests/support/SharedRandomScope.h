#pragma once
// Lends a test's own word to the hosted modules' process-wide random word for the lifetime of the
// scope: the process-wide word takes the test's value, and on leaving, the test's word takes the
// advanced value and the process-wide word gets back its own. So a render repeats exactly whatever
// ran before it. Scopes nest; the test's word is current again only after its scope ends (inside
// it, read sharedRandomState). Tests run single-threaded, as the process-wide word requires.

#include "hosted/common/SharedRandom.h"

namespace vemla::orvek::testing
{

class SharedRandomScope
{
public:
    explicit SharedRandomScope (std::uint32_t& wordIn) noexcept : word (wordIn), saved (sharedRandomState)
    {
        sharedRandomState = word;
    }

    ~SharedRandomScope()
    {
        word = sharedRandomState;
        sharedRandomState = saved;
    }

    SharedRandomScope (const SharedRandomScope&) = delete;
    SharedRandomScope& operator= (const SharedRandomScope&) = delete;

private:
    std::uint32_t& word;
    std::uint32_t saved;
};

} // namespace vemla::orvek::testing
