// The controller's MIDI mapping (bus 0, channels 0 to 15, controllers 0 to 129) and its units
// and program lists, asked about with numbers beside the range and null out-pointers.

#include "Guarded.h"
#include "HostCall.h"
#include "Plugin.h"

#include <set>
#include <string>

namespace vemla::orvek::hostcalls
{
namespace
{
// Makes the session's first instance if there is none yet. A missing interface throws instead of
// returning a result code, so it cannot pass for a refusal that a row expects.
IMidiMapping& mapping (Session& session)
{
    if (auto* m = session.instance().controllerAs<IMidiMapping>())
        return *m;
    throw SetupError ("the controller has no IMidiMapping");
}

// Like mapping(), it queries on each call; the instance keeps every queried reference and releases
// it when it is closed, so callers release nothing.
IUnitInfo& units (Session& session)
{
    if (auto* u = session.instance().controllerAs<IUnitInfo>())
        return *u;
    throw SetupError ("the controller has no IUnitInfo");
}

// Spells a number for a test name, where a minus sign is not allowed: -32768 becomes "minus_32768"
// and 130 stays "130".
std::string named (int value)
{
    // The value is widened before it is negated, since the lowest int has no positive counterpart
    // in int.
    return value < 0 ? "minus_" + std::to_string (-(long) value) : std::to_string (value);
}

// Makes one mapping call with a guarded id, so that a refusal that still writes the id fails the
// row even when the answer is the expected one.
tresult assignment (Session& session, Report& report, int32 bus, int16 channel, CtrlNumber number)
{
    Guarded<ParamID> id;
    const auto answer = mapping (session).getMidiControllerAssignment (bus, channel, number, *id);
    checkOut (report, answer, id, "parameter id");
    return answer;
}

// Every channel of a controller maps, each to a parameter of its own.
tresult everyChannel (Session& session, Report& report, CtrlNumber number)
{
    // The set drops duplicates, so its size tells whether the ids differ: two channels sharing one
    // parameter would leave 15 entries.
    std::set<ParamID> ids;
    for (int16 channel = 0; channel < 16; ++channel)
    {
        ParamID id = 0;
        // The first channel without a mapping ends the row with kResultFalse, before the ids are
        // compared.
        if (mapping (session).getMidiControllerAssignment (0, channel, number, id) != kResultTrue)
            return kResultFalse;
        ids.insert (id);
    }
    report.expect (ids.size() == 16, "channels share a parameter");
    return kResultTrue;
}

// Every controller number 0..129 maps on channel 0.
tresult everyController (Session& session, Report&)
{
    // Stops at the first number that does not map. Unlike everyChannel(), it does not ask that the
    // parameters differ.
    for (CtrlNumber number = 0; number < 130; ++number)
    {
        ParamID id = 0;
        if (mapping (session).getMidiControllerAssignment (0, 0, number, id) != kResultTrue)
            return kResultFalse;
    }
    return kResultTrue;
}

// Shared by the unit and program list rows: it supplies the info structure, or a reference to
// nothing, and checks what the call did to it. The attribute is needed here too, because the null
// reference passes through this function on its way to the call.
template <typename Info>
ORVEK_HANDS_NULL_REFERENCE tresult guardedInfo (Report& report, const std::function<tresult (Info&)>& call,
                                                bool nullInfo)
{
    // When nullInfo is set the call never sees this object, so the check below finds it unchanged
    // and the row rests on the answer and on the child surviving.
    Guarded<Info> info;
    const auto answer = call (nullInfo ? nullReference<Info>() : *info);
    checkOut (report, answer, info, "info");
    return answer;
}

// Info cannot be deduced from a lambda through std::function, so it is named explicitly.
tresult unitInfo (Session& s, Report& r, int32 index, bool nullInfo)
{
    return guardedInfo<UnitInfo> (
        r, [&] (UnitInfo& info) { return units (s).getUnitInfo (index, info); }, nullInfo);
}

tresult programListInfo (Session& s, Report& r, int32 index, bool nullInfo)
{
    return guardedInfo<ProgramListInfo> (
        r, [&] (ProgramListInfo& info) { return units (s).getProgramListInfo (index, info); }, nullInfo);
}

// The id of the first program list; rows about program names need one.
ProgramListID firstList (Session& s)
{
    // Zeroed first, so that no field is read uninitialised.
    ProgramListInfo info{};
    // The count is asked first, so index 0 is only used when there is a list. Either failure means
    // the row is not set up, which is different from the refusal the row may be testing.
    if (units (s).getProgramListCount() < 1 || units (s).getProgramListInfo (0, info) != kResultOk)
        throw SetupError ("the controller has no program list");
    return info.id;
}

// Varies one argument at a time: the list, the index or the name pointer. The other arguments stay
// valid, so a refusal can be put down to the one that was changed.
tresult programName (Session& s, Report& r, bool badList, int32 index, bool nullName)
{
    // The unknown list is the first list's id plus 1000: an id of 1 would give 1001. This counts
    // on the plug-in having no list with that id.
    const auto list = firstList (s) + (badList ? 1000 : 0);
    Guarded<String128> name;
    const auto answer = units (s).getProgramName (list, index, nullName ? nullptr : *name);
    checkOut (r, answer, name, "name");
    return answer;
}

// The four numbers go to the plug-in as they are, so rows can pass media types, directions, buses
// and channels out of range.
tresult unitByBus (Session& s, Report& r, MediaType type, BusDirection direction, int32 bus, int32 channel)
{
    Guarded<UnitID> unit;
    const auto answer = units (s).getUnitByBus (type, direction, bus, channel, *unit);
    checkOut (r, answer, unit, "unit id");
    return answer;
}

// Building the table does not touch the plug-in: the lambdas get their session only when a row
// runs. Note the two kinds of refusal: the MIDI mapping answers kResultFalse for what it does not
// map, while the unit and program list calls answer kInvalidArgument.
std::vector<HostCall> mappingAndUnitCalls()
{
    // The "count" rows ask the plug-in for its count when they run and use it as the index. As
    // indices start at 0, that is the first one past the end: with one unit, the row asks for
    // index 1. Media type 2 and direction 2 likewise lie just past the SDK's values 0 and 1.
    std::vector<HostCall> calls = {
        { "midi_every_channel_of_controller_1", kResultTrue,
          [] (Session& s, Report& r) { return everyChannel (s, r, 1); } },
        { "midi_every_channel_of_pitch_bend", kResultTrue,
          [] (Session& s, Report& r) { return everyChannel (s, r, kPitchBend); } },
        { "midi_every_controller_on_channel_0", kResultTrue, everyController },
        { "midi_channel_15_controller_129", kResultTrue,
          [] (Session& s, Report& r) { return assignment (s, r, 0, 15, 129); } },
        { "midi_bus_1", kResultFalse, [] (Session& s, Report& r) { return assignment (s, r, 1, 0, 1); } },
        { "midi_bus_minus_1", kResultFalse, [] (Session& s, Report& r) { return assignment (s, r, -1, 0, 1); } },

        { "getUnitInfo_0", kResultOk, [] (Session& s, Report& r) { return unitInfo (s, r, 0, false); } },
        { "getUnitInfo_count", kInvalidArgument,
          [] (Session& s, Report& r) { return unitInfo (s, r, units (s).getUnitCount(), false); } },
        { "getUnitInfo_minus_1", kInvalidArgument, [] (Session& s, Report& r) { return unitInfo (s, r, -1, false); } },
        { "getUnitInfo_null", kInvalidArgument, [] (Session& s, Report& r) { return unitInfo (s, r, 0, true); } },
        { "getProgramListInfo_0", kResultOk, [] (Session& s, Report& r) { return programListInfo (s, r, 0, false); } },
        { "getProgramListInfo_count", kInvalidArgument,
          [] (Session& s, Report& r) { return programListInfo (s, r, units (s).getProgramListCount(), false); } },
        { "getProgramListInfo_minus_1", kInvalidArgument,
          [] (Session& s, Report& r) { return programListInfo (s, r, -1, false); } },
        { "getProgramListInfo_null", kInvalidArgument,
          [] (Session& s, Report& r) { return programListInfo (s, r, 0, true); } },
        { "getProgramName_0", kResultOk, [] (Session& s, Report& r) { return programName (s, r, false, 0, false); } },
        { "getProgramName_minus_1", kInvalidArgument,
          [] (Session& s, Report& r) { return programName (s, r, false, -1, false); } },
        { "getProgramName_1000", kInvalidArgument,
          [] (Session& s, Report& r) { return programName (s, r, false, 1000, false); } },
        { "getProgramName_unknown_list", kInvalidArgument,
          [] (Session& s, Report& r) { return programName (s, r, true, 0, false); } },
        { "getProgramName_null", kInvalidArgument,
          [] (Session& s, Report& r) { return programName (s, r, false, 0, true); } },
        { "getUnitByBus_audio_in_0_channel_0", kResultOk,
          [] (Session& s, Report& r) { return unitByBus (s, r, kAudio, kInput, 0, 0); } },
        { "getUnitByBus_event_in_0_channel_0", kResultOk,
          [] (Session& s, Report& r) { return unitByBus (s, r, kEvent, kInput, 0, 0); } },
        { "getUnitByBus_media_2", kInvalidArgument,
          [] (Session& s, Report& r) { return unitByBus (s, r, 2, kInput, 0, 0); } },
        { "getUnitByBus_direction_2", kInvalidArgument,
          [] (Session& s, Report& r) { return unitByBus (s, r, kAudio, 2, 0, 0); } },
        { "getUnitByBus_bus_1", kInvalidArgument,
          [] (Session& s, Report& r) { return unitByBus (s, r, kAudio, kInput, 1, 0); } },
        { "getUnitByBus_bus_minus_1", kInvalidArgument,
          [] (Session& s, Report& r) { return unitByBus (s, r, kAudio, kInput, -1, 0); } },
        { "getUnitByBus_channel_minus_1", kInvalidArgument,
          [] (Session& s, Report& r) { return unitByBus (s, r, kAudio, kInput, 0, -1); } },
    };
    // Both neighbours of the range 0 to 15, then both ends of int16, where a check done after
    // arithmetic or a narrowing cast could go wrong. The channel is captured by value, because the
    // lambda runs long after the loop variable is gone.
    for (const int16 channel : { -1, 16, 32767, -32768 })
        calls.push_back ({ "midi_channel_" + named (channel), kResultFalse,
                           [channel] (Session& s, Report& r) { return assignment (s, r, 0, channel, 1); } });
    // The same pattern for controller numbers: 129 is the last that maps, so 130 is the first to
    // be refused. Bus and channel stay at 0, which leaves the number as the only reason for a
    // refusal.
    for (const CtrlNumber number : { -1, 130, 32767, -32768 })
        calls.push_back ({ "midi_controller_" + named (number), kResultFalse,
                           [number] (Session& s, Report& r) { return assignment (s, r, 0, 0, number); } });
    return calls;
}
} // namespace

// The table is given by name, without parentheses, because the macro adds the call. It must stand
// inside this namespace, since the macro names HostCallTest unqualified.
ORVEK_HOST_CALLS (MidiMappingAndUnits, mappingAndUnitCalls);
} // namespace vemla::orvek::hostcalls
