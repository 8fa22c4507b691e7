// The edit controller: a second initialize, parameter info by index beside the range and after
// terminate, values to and from text, NaN values and the knob mode.

#include "Guarded.h"
#include "HostCall.h"
#include "Plugin.h"

#include <climits>
#include <cmath>
#include <limits>

namespace vemla::orvek::hostcalls
{
namespace
{
// Widens plain ASCII text into a String128, which holds 128 characters. The text must not be null;
// anything longer than 127 characters is cut. "50" becomes '5', '0', 0, and the elements after the
// zero keep what they had.
void toString128 (const char* text, String128 out)
{
    size_t i = 0;
    for (; text[i] != 0 && i < 127; ++i)
        out[i] = (char16) text[i];
    // The loop leaves i at 127 at most, so the terminator always fits into the last element.
    out[i] = 0;
}

// Asks for one parameter's info and passes the index on unchecked, since refusing a bad one is the
// controller's task. The answer goes to checkOut together with the guarded struct, then back to
// the row.
ORVEK_HANDS_NULL_REFERENCE tresult parameterInfo (Session& session, Report& report, int32 index, bool nullInfo)
{
    Guarded<ParameterInfo> info;
    const auto answer =
        session.instance().controller->getParameterInfo (index, nullInfo ? nullReference<ParameterInfo>() : *info);
    checkOut (report, answer, info, "parameter info");
    return answer;
}

// getParamValueByString on Rack Control 01; the value is guarded and, on a refusal, untouched.
ORVEK_HANDS_NULL_REFERENCE tresult valueOfText (Session& session, Report& report, const char* text, bool nullOut)
{
    auto& instance = session.instance();
    Guarded<String128> string;
    // Without a text the string stays unfilled, and the call below gets a null pointer in its
    // place.
    if (text != nullptr)
        toString128 (text, *string);
    Guarded<ParamValue> value;
    const auto answer = instance.controller->getParamValueByString (
        instance.rackControl (1), text != nullptr ? *string : nullptr, nullOut ? nullReference<ParamValue>() : *value);
    // The text parameter is a non-const pointer without a length, so the string is guarded
    // although it is only input.
    report.expect (string.guardsIntact(), "wrote outside the text");
    checkOut (report, answer, value, "value");
    // Only the normalized range is required: "50" has to give some finite value from 0 to 1, not a
    // particular one.
    if (answer == kResultOk)
    {
        report.expect (std::isfinite (*value) && *value >= 0.0 && *value <= 1.0, "a value outside 0..1");
    }
    return answer;
}

// A parameter index given either as it is or relative to the number of parameters, which is known
// only once a controller exists.
struct Index
{
    const char* name;
    int32 index;
    bool fromCount; // index is added to getParameterCount()
    tresult expected;
};

// With a count of 64, last asks for 63 and count for 64, the two sides of the upper end. The
// INT_MAX and INT_MIN rows are absolute, so nothing is added to them and the sum cannot overflow.
const Index parameterIndexes[] = {
    { "first", 0, false, kResultOk },
    { "last", -1, true, kResultOk },
    { "minus_1", -1, false, kInvalidArgument },
    { "count", 0, true, kInvalidArgument },
    { "int_max", INT_MAX, false, kInvalidArgument },
    { "int_min", INT_MIN, false, kInvalidArgument },
};

// Lists the calls written out by hand, then one per index row and one per knob mode. The value
// calls all work on Rack Control 01.
std::vector<HostCall> controllerCalls()
{
    std::vector<HostCall> calls = {
        { "initialize_again", kResultFalse,
          [] (Session& s, Report&) { return s.instance().controller->initialize (&s.host()); } },
        { "getParameterInfo_null", kInvalidArgument,
          [] (Session& s, Report& r) { return parameterInfo (s, r, 0, true); } },
        { "getParameterInfo_0_after_terminate", kInvalidArgument,
          [] (Session& s, Report& r)
          {
              // Must come before the question. Index 0 is answered with kResultOk while the
              // controller is running, so a refusal here comes from the terminate.
              s.instance().terminateController();
              return parameterInfo (s, r, 0, false);
          } },
        { "getParamValueByString_50", kResultOk,
          [] (Session& s, Report& r) { return valueOfText (s, r, "50", false); } },
        { "getParamValueByString_abc", kResultFalse,
          [] (Session& s, Report& r) { return valueOfText (s, r, "abc", false); } },
        { "getParamValueByString_empty", kResultFalse,
          [] (Session& s, Report& r) { return valueOfText (s, r, "", false); } },
        { "getParamValueByString_nan", kResultFalse,
          [] (Session& s, Report& r) { return valueOfText (s, r, "nan", false); } },
        { "getParamValueByString_null_string", kInvalidArgument,
          [] (Session& s, Report& r) { return valueOfText (s, r, nullptr, false); } },
        { "getParamValueByString_null_value", kInvalidArgument,
          [] (Session& s, Report& r) { return valueOfText (s, r, "50", true); } },
        { "getParamStringByValue", kResultOk,
          [] (Session& s, Report& r)
          {
              auto& instance = s.instance();
              // Only the bounds of the written text are checked, not its wording.
              Guarded<String128> text;
              const auto answer = instance.controller->getParamStringByValue (instance.rackControl (1), 0.5, *text);
              r.expect (text.guardsIntact(), "wrote outside the text");
              return answer;
          } },
        { "getParamStringByValue_null", kInvalidArgument,
          [] (Session& s, Report&)
          {
              auto& instance = s.instance();
              return instance.controller->getParamStringByValue (instance.rackControl (1), 0.5, nullptr);
          } },
        { "setParamNormalized_0_25", kResultOk,
          [] (Session& s, Report& r)
          {
              auto& instance = s.instance();
              const auto id = instance.rackControl (1);
              const auto answer = instance.controller->setParamNormalized (id, 0.25);
              // The tolerance leaves room for rounding if the value is stored with less precision
              // than a double.
              r.expect (std::abs (instance.controller->getParamNormalized (id) - 0.25) < 1.0e-6,
                        "the value is not kept");
              return answer;
          } },
        { "setParamNormalized_nan", kInvalidArgument,
          [] (Session& s, Report& r)
          {
              auto& instance = s.instance();
              const auto id = instance.rackControl (1);
              // Read before the NaN is sent, as there is nothing else to compare with afterwards.
              // Exact equality also catches a stored NaN, which equals nothing, itself included.
              const auto before = instance.controller->getParamNormalized (id);
              const auto answer =
                  instance.controller->setParamNormalized (id, std::numeric_limits<double>::quiet_NaN());
              r.expect (instance.controller->getParamNormalized (id) == before, "the value changed");
              return answer;
          } },
    };
    for (const auto& row : parameterIndexes)
        calls.push_back ({ std::string ("getParameterInfo_") + row.name, row.expected,
                           [row] (Session& s, Report& r)
                           {
                               // Asked when the call runs, because the list is built without an
                               // instance.
                               const auto count = s.instance().controller->getParameterCount();
                               return parameterInfo (s, r, row.fromCount ? count + row.index : row.index, false);
                           } });
    // Modes 0 to 2 are the three knob modes VST 3 defines; 99 and -1 lie outside and must be
    // refused. The sign is spelled out in the name, so -1 gives setKnobMode_minus_1.
    for (const int32 mode : { 0, 1, 2, 99, -1 })
        calls.push_back ({ "setKnobMode_" + (mode < 0 ? "minus_" + std::to_string (-mode) : std::to_string (mode)),
                           mode >= 0 && mode <= 2 ? kResultOk : kInvalidArgument,
                           [mode] (Session& s, Report&)
                           {
                               // setKnobMode belongs to a separate interface that a controller may
                               // lack. That case is thrown as a SetupError, since there is then no
                               // answer to compare with the expected one.
                               auto* controller2 = s.instance().controllerAs<IEditController2>();
                               if (controller2 == nullptr)
                                   throw SetupError ("the controller has no IEditController2");
                               return controller2->setKnobMode (mode);
                           } });
    return calls;
}
} // namespace

ORVEK_HOST_CALLS (Controller, controllerCalls);
} // namespace vemla::orvek::hostcalls
