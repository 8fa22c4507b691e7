// A table row of host calls: the call with its arguments, made in a child process against the
// built bundle, and the answer it must give. A crash, abort or hang of the child fails the row,
// so one bad call does not take the others down with it.
#pragma once

#include "Guarded.h"

#include "pluginterfaces/base/funknown.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace vemla::orvek::hostcalls
{
using Steinberg::tresult;

class Session;

// Expected answer for calls that may refuse in more than one way: anything but kResultOk.
constexpr tresult anyRefusal = std::numeric_limits<tresult>::min();

// A reference to nothing, as a careless host passes for an out-parameter: through a volatile, so
// that the compiler cannot see the null. The functions that hand one to the plug-in carry
// ORVEK_HANDS_NULL_REFERENCE: the binding is the point there, not a fault of this program.
#define ORVEK_HANDS_NULL_REFERENCE __attribute__ ((no_sanitize ("undefined")))

template <typename T> ORVEK_HANDS_NULL_REFERENCE T& nullReference()
{
    T* volatile pointer = nullptr;
    return *pointer;
}

// What the child found besides the answer: writes outside the given memory, wrong results.
class Report
{
public:
    void expect (bool good, const std::string& fault)
    {
        if (! good)
            faults.push_back (fault);
    }
    std::vector<std::string> faults;
};

// An out-parameter after the call: written only inside on success, not written at all on a refusal.
inline void checkOut (Report& report, tresult answer, const GuardedBytes& out, const std::string& what)
{
    if (answer == Steinberg::kResultOk)
        report.expect (out.guardsIntact(), "wrote outside the " + what);
    else
        report.expect (out.untouched(), "wrote into the " + what + " on a refusal");
}

using Call = std::function<tresult (Session&, Report&)>;

struct HostCall
{
    std::string name; // letters, digits and underscores: it names the test
    tresult expected;
    Call call;
    bool answersCount = false; // the call answers a number, not a result code
    bool countsCalls = false;  // the row counts the audio thread's calls: skipped where they cannot be counted
    bool needsDisplay = false; // the row opens the editor on an X display: skipped without one
};

inline void PrintTo (const HostCall& hostCall, std::ostream* out)
{
    *out << hostCall.name;
}

std::string answerName (tresult answer);

class HostCallTest : public ::testing::TestWithParam<HostCall>
{
public:
    static std::string nameOf (const ::testing::TestParamInfo<HostCall>& info) { return info.param.name; }
};
} // namespace vemla::orvek::hostcalls

// Each area's table becomes one suite: Area/HostCallTest.Answers/row_name.
#define ORVEK_HOST_CALLS(Area, table)                                                                                  \
    INSTANTIATE_TEST_SUITE_P (Area, HostCallTest, ::testing::ValuesIn (table()), HostCallTest::nameOf)
