// The component's own calls: a second initialize, the controller's class id, and the buses
// (one audio input, one audio output, one event input), asked about and arranged with media
// types, directions, indexes and counts beside the range.

#include "Guarded.h"
#include "HostCall.h"
#include "Plugin.h"

#include <climits>
#include <string>

namespace vemla::orvek::hostcalls
{
namespace
{
// One question about a single bus, put both to getBusInfo and to activateBus. The media type and
// direction are passed on as they stand, so a row can hold values that no enumerator has.
struct Bus
{
    // Becomes the end of the generated call names, as in getBusInfo_audio_in_0 and
    // activateBus_audio_in_0, so it has to differ from row to row.
    const char* name;
    MediaType type;
    BusDirection direction;
    int32 index;
    // Chooses the expected answer of both calls: kResultOk when true, kInvalidArgument when false.
    bool exists;
};

// The three existing buses come first, and buses[0] must stay one of them: getBusInfo_null borrows
// it so that the null reference is the only thing to refuse. Each later row leaves the range by
// one argument: the index (1, -1, INT_MAX), an event output, or a media type or direction just
// past the two enumerators 0 and 1.
const Bus buses[] = {
    { "audio_in_0", kAudio, kInput, 0, true },           { "audio_out_0", kAudio, kOutput, 0, true },
    { "event_in_0", kEvent, kInput, 0, true },           { "audio_in_1", kAudio, kInput, 1, false },
    { "audio_out_minus_1", kAudio, kOutput, -1, false }, { "audio_out_int_max", kAudio, kOutput, INT_MAX, false },
    { "event_out_0", kEvent, kOutput, 0, false },        { "media_2", 2, kInput, 0, false },
    { "media_minus_1", -1, kOutput, 0, false },          { "direction_2", kAudio, 2, 0, false },
    { "direction_minus_1", kAudio, -1, 0, false },
};

// A media type and direction with the number of buses expected for the pair.
struct BusCount
{
    const char* name;
    MediaType type;
    BusDirection direction;
    int32 count;
};

// getBusCount returns a plain number and has no error code to give, so a type or direction out of
// range must count as 0. The event output gets 0 as well, although both of its arguments are
// valid.
const BusCount busCounts[] = {
    { "audio_in", kAudio, kInput, 1 }, { "audio_out", kAudio, kOutput, 1 },
    { "event_in", kEvent, kInput, 1 }, { "event_out", kEvent, kOutput, 0 },
    { "media_2", 2, kInput, 0 },       { "media_minus_1", -1, kOutput, 0 },
    { "direction_2", kAudio, 2, 0 },   { "direction_minus_1", kAudio, -1, 0 },
};

// Asks for one bus's info and returns the plug-in's answer, which the caller's row compares with
// its expected one. With nullInfo the guarded struct is never handed over.
ORVEK_HANDS_NULL_REFERENCE tresult busInfo (Session& session, Report& report, const Bus& bus, bool nullInfo)
{
    Guarded<BusInfo> info;
    const auto answer = session.instance().component->getBusInfo (bus.type, bus.direction, bus.index,
                                                                  nullInfo ? nullReference<BusInfo>() : *info);
    checkOut (report, answer, info, "bus info");
    // The struct has a meaning only after kResultOk. It carries no index, so the type and
    // direction are what can be matched with the question: for audio_in_0 they must be kAudio and
    // kInput.
    if (answer == kResultOk)
    {
        report.expect (info->mediaType == bus.type && info->direction == bus.direction, "another bus's info");
    }
    return answer;
}

// The plug-in reads these arrangements only up to the counts it is given; a refusal reads none.
struct Arrangement
{
    const char* name;
    // Passed on unchanged, even when negative or larger than the arrays behind them.
    int32 numIns, numOuts;
    SpeakerArrangement in, out;
    bool nullIns, nullOuts;
    // kResultTrue for an accepted pair, kResultFalse for a well-formed pair the plug-in does not
    // support, kInvalidArgument for wrong counts or a null array.
    tresult expected;
};

constexpr auto stereo = SpeakerArr::kStereo, mono = SpeakerArr::kMono, surround = SpeakerArr::k51;

// The rows with wrong counts or null arrays keep stereo on both sides, a pair the first row has
// accepted, so the refusal can only come from the count or the pointer. Empty is accepted as an
// input but refused as an output.
const Arrangement arrangements[] = {
    { "stereo_stereo", 1, 1, stereo, stereo, false, false, kResultTrue },
    { "mono_mono", 1, 1, mono, mono, false, false, kResultTrue },
    { "empty_in_stereo_out", 1, 1, SpeakerArr::kEmpty, stereo, false, false, kResultTrue },
    { "stereo_in_5_1_out", 1, 1, stereo, surround, false, false, kResultFalse },
    { "5_1_in_stereo_out", 1, 1, surround, stereo, false, false, kResultFalse },
    { "stereo_in_empty_out", 1, 1, stereo, SpeakerArr::kEmpty, false, false, kResultFalse },
    { "counts_0_0", 0, 0, stereo, stereo, false, false, kInvalidArgument },
    { "counts_0_1", 0, 1, stereo, stereo, false, false, kInvalidArgument },
    { "counts_1_0", 1, 0, stereo, stereo, false, false, kInvalidArgument },
    { "counts_minus_1_1", -1, 1, stereo, stereo, false, false, kInvalidArgument },
    { "counts_1_minus_1", 1, -1, stereo, stereo, false, false, kInvalidArgument },
    { "counts_5_5", 5, 5, stereo, stereo, false, false, kInvalidArgument },
    { "counts_int_max_1", INT_MAX, 1, stereo, stereo, false, false, kInvalidArgument },
    { "counts_1_int_max", 1, INT_MAX, stereo, stereo, false, false, kInvalidArgument },
    { "null_inputs_count_1", 1, 1, stereo, stereo, true, false, kInvalidArgument },
    { "null_outputs_count_1", 1, 1, stereo, stereo, false, true, kInvalidArgument },
};

// Offers one arrangement per bus and checks the answer's side effects. Both arrays hold five equal
// elements whatever the counts say, so counts_5_5 stays within them, while an INT_MAX count has to
// be refused before the arrays are read that far.
tresult arrange (Session& session, Report& report, const Arrangement& a)
{
    // Room for the largest count the table gives that is not INT_MAX.
    Guarded<SpeakerArrangement> ins (5), outs (5);
    ins.fill (a.in);
    outs.fill (a.out);
    auto& instance = session.instance();
    // A null array still goes with its count of 1, so the plug-in has to test the pointer itself
    // and cannot rely on the count.
    const auto answer = instance.processor->setBusArrangements (a.nullIns ? nullptr : ins.get(), a.numIns,
                                                                a.nullOuts ? nullptr : outs.get(), a.numOuts);
    report.expect (ins.guardsIntact() && outs.guardsIntact(), "wrote outside the arrangements it was given");
    // The guards lie around the arrays and miss a write into the elements. The parameters are not
    // const, so all five elements of both arrays are compared with what was filled in, also when
    // the call was refused.
    bool kept = true;
    for (size_t i = 0; i < 5; ++i)
        kept = kept && ins[i] == a.in && outs[i] == a.out;
    report.expect (kept, "wrote into the arrangements it was given");
    Guarded<SpeakerArrangement> now;
    // Only an accepted arrangement is read back, and only from the output: empty_in_stereo_out
    // must leave stereo on output bus 0. The comparison runs after getBusArrangement has
    // succeeded, so an unset value is not judged.
    if (answer == kResultTrue)
    {
        report.expect (instance.processor->getBusArrangement (kOutput, 0, *now) == kResultOk && *now == a.out,
                       "the output bus does not take the arrangement it accepted");
    }
    return answer;
}

// Reads the arrangement of one bus as the instance has it. With nullOut the plug-in gets a null
// reference in place of the guarded value.
ORVEK_HANDS_NULL_REFERENCE tresult busArrangement (Session& session, Report& report, BusDirection direction,
                                                   int32 index, bool nullOut)
{
    Guarded<SpeakerArrangement> arrangement;
    const auto answer = session.instance().processor->getBusArrangement (
        direction, index, nullOut ? nullReference<SpeakerArrangement>() : *arrangement);
    checkOut (report, answer, arrangement, "arrangement");
    // Stereo is right for both directions only as long as nothing has called setBusArrangements on
    // this instance; after mono_mono the same question would have another answer.
    if (answer == kResultOk)
    {
        report.expect (*arrangement == SpeakerArr::kStereo, "the default arrangement is not stereo");
    }
    return answer;
}

// Builds the list in two parts: single calls written out by hand, then calls generated from the
// three tables. Nothing reaches the plug-in here; the lambdas do that once they are given a
// session.
std::vector<HostCall> componentCalls()
{
    std::vector<HostCall> calls = {
        { "initialize_again", kResultFalse,
          [] (Session& s, Report&) { return s.instance().component->initialize (&s.host()); } },
        { "getControllerClassId", kResultOk,
          [] (Session& s, Report& r)
          {
              // TUID is an array of 16 bytes that decays to a pointer in the call, so the plug-in
              // is not told its size and the guards are what shows an overrun.
              Guarded<TUID> id;
              const auto answer = s.instance().component->getControllerClassId (*id);
              r.expect (id.guardsIntact(), "wrote outside the class id");
              return answer;
          } },
        { "getControllerClassId_null", kInvalidArgument,
          [] (Session& s, Report&) { return s.instance().component->getControllerClassId (nullptr); } },
        { "getBusArrangement_in_0", kResultOk,
          [] (Session& s, Report& r) { return busArrangement (s, r, kInput, 0, false); } },
        { "getBusArrangement_out_0", kResultOk,
          [] (Session& s, Report& r) { return busArrangement (s, r, kOutput, 0, false); } },
        { "getBusArrangement_out_1", kInvalidArgument,
          [] (Session& s, Report& r) { return busArrangement (s, r, kOutput, 1, false); } },
        { "getBusArrangement_in_minus_1", kInvalidArgument,
          [] (Session& s, Report& r) { return busArrangement (s, r, kInput, -1, false); } },
        { "getBusArrangement_direction_2", kInvalidArgument,
          [] (Session& s, Report& r) { return busArrangement (s, r, 2, 0, false); } },
        { "getBusArrangement_direction_minus_1", kInvalidArgument,
          [] (Session& s, Report& r) { return busArrangement (s, r, -1, 0, false); } },
        { "getBusArrangement_null", kInvalidArgument,
          [] (Session& s, Report& r) { return busArrangement (s, r, kOutput, 0, true); } },
        { "getBusInfo_null", kInvalidArgument, [] (Session& s, Report& r) { return busInfo (s, r, buses[0], true); } },
    };
    // The expected answer is a number of buses here, not a result code. Each lambda captures a
    // copy of its row and so does not depend on the loop variable.
    for (const auto& count : busCounts)
        calls.push_back ({ std::string ("getBusCount_") + count.name, count.count,
                           [count] (Session& s, Report&)
                           { return s.instance().component->getBusCount (count.type, count.direction); },
                           true });
    // Each row gives two calls with the same expectation, so the 11 buses make 22 calls: a bus
    // that cannot be described must not be activated either.
    for (const auto& bus : buses)
    {
        const auto expected = bus.exists ? kResultOk : kInvalidArgument;
        calls.push_back ({ std::string ("getBusInfo_") + bus.name, expected,
                           [bus] (Session& s, Report& r) { return busInfo (s, r, bus, false); } });
        calls.push_back ({ std::string ("activateBus_") + bus.name, expected, [bus] (Session& s, Report&) {
                              return s.instance().component->activateBus (bus.type, bus.direction, bus.index, true);
                          } });
    }
    for (const auto& a : arrangements)
        calls.push_back ({ std::string ("setBusArrangements_") + a.name, a.expected,
                           [a] (Session& s, Report& r) { return arrange (s, r, a); } });
    return calls;
}
} // namespace

ORVEK_HOST_CALLS (Component, componentCalls);
} // namespace vemla::orvek::hostcalls
