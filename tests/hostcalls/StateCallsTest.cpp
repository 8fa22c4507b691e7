// The component's state, which is the user's rack: saved and restored whole through streams that
// move a few bytes a call; null and failing streams; and states the plug-in cannot read (cut,
// garbage, a framework trailer whose size is wrong), which it refuses and leaves the rack as it was.

#include "HostCall.h"
#include "Plugin.h"
#include "TestStreams.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace vemla::orvek::hostcalls
{
namespace
{
// The framework's private data ends a state: ... int64 size, then this tag.
constexpr char trailerTag[] = "JUCEPrivateData";
// Without the terminating null, which sizeof counts: 16 - 1 = 15 bytes.
constexpr size_t tagLength = sizeof trailerTag - 1;

// A rack that is not the one a new instance starts with, on the session's instance, and its state.
std::vector<char> changedRack (Session& session, Report& report)
{
    auto& instance = session.instance();
    const auto before = instance.state();
    instance.changeRack();
    const auto after = instance.state();
    // Were both states equal, a restore that did nothing would pass the comparisons made later.
    report.expect (after != before, "the rack did not change (the state cannot show a restore)");
    return after;
}

// Finds where the size field starts: the tag is the last 15 bytes and the size the 8 before it, so
// in a state of 1000 bytes the field is at 1000 - 15 - 8 = 977. Throws when the tag is not there,
// since the rows that damage the trailer would then damage something else.
size_t trailerSizeAt (const std::vector<char>& state)
{
    // The length is tested first: below 23 bytes one of the subtractions here would wrap round.
    if (state.size() < tagLength + 8 ||
        std::memcmp (state.data() + state.size() - tagLength, trailerTag, tagLength) != 0)
        throw SetupError ("the state does not end in the framework's trailer");
    return state.size() - tagLength - 8;
}

// Takes the state by value and changes the copy, so the caller's saved bytes stay fit for the
// comparison after a refusal. Only the 8 bytes of the size field change, never the length.
std::vector<char> withTrailerSize (std::vector<char> state, uint64_t size)
{
    std::memcpy (state.data() + trailerSizeAt (state), &size, 8);
    return state;
}

// The trailer alone: everything after the plug-in's own bytes.
std::vector<char> trailerOnly (const std::vector<char>& state)
{
    const auto at = trailerSizeAt (state);
    uint64_t size = 0;
    std::memcpy (&size, state.data() + at, 8);
    // The trailer starts 8 bytes ahead of the bytes its size counts. With the field at 977 and a
    // size of 100 it starts at 977 - 100 - 8 = 869, which leaves 131 of 1000 bytes. The size must
    // still be the one the plug-in saved: a value above at - 8 would wrap round.
    const auto start = at - (size_t) size - 8;
    return { state.begin() + (std::ptrdiff_t) start, state.end() };
}

// Restores `stream` into a rack that differs from the default: a refusal leaves it as it was.
tresult restoreOverChangedRack (Session& session, Report& report,
                                const std::function<std::unique_ptr<MemoryStream> (const std::vector<char>&)>& streamOf)
{
    // These bytes serve twice: the stream is made from them, and the rack must still save as them
    // after a refusal.
    const auto saved = changedRack (session, report);
    auto stream = streamOf (saved);
    const auto answer = session.instance().component->setState (stream.get());
    // An accepted state is not compared here: every row that comes this way expects a refusal, so
    // the answer itself gives it away.
    if (answer != kResultOk)
        report.expect (session.instance().state() == saved, "a refused state changed the rack");
    return answer;
}

// Restores a saved rack into a new instance through `stream`: it must come back equal.
tresult restoreIntoNewInstance (Session& session, Report& report, int32 readsPerCall, int32 writesPerCall)
{
    changedRack (session, report);
    // The parameters come reads first, writes second: a call with (100, 3) saves 3 bytes a write
    // and restores 100 a read.
    ShortStream out (writesPerCall);
    if (session.instance().component->getState (&out) != kResultOk)
        report.expect (false, "the state was not saved");
    const auto whole = session.instance().state();
    report.expect (out.data() == whole, "the state saved in pieces differs from the state saved whole");
    // The new instance starts with the default rack, which changedRack moved the other one away
    // from, so equal states at the end show that the restore worked.
    auto& fresh = session.newInstance();
    ShortStream in (out.data(), readsPerCall);
    const auto answer = fresh.component->setState (&in);
    report.expect (fresh.state() == whole, "the rack did not come back equal");
    return answer;
}

// Makes the factory restoreOverChangedRack asks for: args follow the saved bytes into the
// constructor, so streamOf<FaultyStream> (Fault::failingRead) builds FaultyStream (saved,
// Fault::failingRead). They are captured by copy, because the factory is called after this
// function has returned.
template <typename Stream, typename... Args>
std::function<std::unique_ptr<MemoryStream> (const std::vector<char>&)> streamOf (Args... args)
{
    return [=] (const std::vector<char>& saved) { return std::make_unique<Stream> (saved, args...); };
}

// The capture copies the function that damage refers to, so the factory outlives the temporary it
// was made from. The saved bytes reach damage as const, and what it returns is a vector of its
// own.
std::function<std::unique_ptr<MemoryStream> (const std::vector<char>&)>
bytesOf (const std::function<std::vector<char> (const std::vector<char>&)>& damage)
{
    return [=] (const std::vector<char>& saved) { return std::make_unique<MemoryStream> (damage (saved)); };
}

std::vector<HostCall> stateCalls()
{
    using Fault = FaultyStream::Fault;
    return {
        { "getState_null", kInvalidArgument,
          [] (Session& s, Report&) { return s.instance().component->getState (nullptr); } },
        { "setState_null", kInvalidArgument,
          [] (Session& s, Report&) { return s.instance().component->setState (nullptr); } },
        { "getState_whole", kResultOk,
          [] (Session& s, Report& r)
          {
              MemoryStream out;
              const auto answer = s.instance().component->getState (&out);
              r.expect (! out.data().empty(), "nothing saved");
              return answer;
          } },
        { "getState_7_bytes_a_write", kResultOk,
          [] (Session& s, Report& r)
          {
              changedRack (s, r);
              ShortStream out (7);
              const auto answer = s.instance().component->getState (&out);
              // The rack is saved a second time for this, so the comparison needs two saves of an
              // unchanged rack to give the same bytes.
              r.expect (out.data() == s.instance().state(), "the state saved 7 bytes a write is not the whole state");
              return answer;
          } },
        { "getState_failing_write", anyRefusal,
          [] (Session& s, Report&)
          {
              FaultyStream out ({}, Fault::failingWrite);
              return s.instance().component->getState (&out);
          } },
        { "setState_whole", kResultOk,
          [] (Session& s, Report& r)
          {
              const auto saved = changedRack (s, r);
              auto& fresh = s.newInstance();
              MemoryStream in (saved);
              const auto answer = fresh.component->setState (&in);
              r.expect (fresh.state() == saved, "the rack was not restored");
              return answer;
          } },
        { "setState_7_bytes_a_read", kResultOk,
          [] (Session& s, Report& r)
          {
              const auto saved = changedRack (s, r);
              auto& fresh = s.newInstance();
              ShortStream in (saved, 7);
              const auto answer = fresh.component->setState (&in);
              r.expect (fresh.state() == saved, "the rack read 7 bytes a call was not restored");
              return answer;
          } },
        { "round_trip_1_byte_a_call", kResultOk,
          [] (Session& s, Report& r) { return restoreIntoNewInstance (s, r, 1, 1); } },
        { "round_trip_7_bytes_a_call", kResultOk,
          [] (Session& s, Report& r) { return restoreIntoNewInstance (s, r, 7, 7); } },
        { "round_trip_writes_of_3_reads_of_100", kResultOk,
          [] (Session& s, Report& r) { return restoreIntoNewInstance (s, r, 100, 3); } },
        { "setState_half", kResultFalse,
          [] (Session& s, Report& r)
          {
              return restoreOverChangedRack (
                  s, r,
                  bytesOf (
                      [] (const std::vector<char>& saved) {
                          // The cast binds before the division, so an odd length rounds down: 1001
                          // bytes give 500. The tag sits at the end and goes with the half cut
                          // off.
                          return std::vector<char> (saved.begin(), saved.begin() + (std::ptrdiff_t) saved.size() / 2);
                      }));
          } },
        { "setState_200_bytes_of_garbage", kResultFalse,
          [] (Session& s, Report& r)
          {
              return restoreOverChangedRack (s, r,
                                             bytesOf (
                                                 [] (const std::vector<char>&)
                                                 {
                                                     std::vector<char> garbage (200);
                                                     // A fixed sequence, the same in every run: 7, 138,
                                                     // then 269 cut to 13. As 131 is odd, no value
                                                     // repeats within the 200 bytes.
                                                     for (size_t i = 0; i < garbage.size(); ++i)
                                                         garbage[i] = (char) (i * 131 + 7);
                                                     return garbage;
                                                 }));
          } },
        { "setState_trailer_size_huge", kResultFalse,
          [] (Session& s, Report& r)
          {
              // Positive as an int64, so a test for negative sizes does not catch it, yet adding
              // 65536 to it passes the largest int64.
              return restoreOverChangedRack (s, r,
                                             bytesOf ([] (const std::vector<char>& saved)
                                                      { return withTrailerSize (saved, 0x7fffffffffff0000ull); }));
          } },
        { "setState_trailer_size_beyond_the_state", kResultFalse,
          [] (Session& s, Report& r)
          {
              // A size of believable magnitude that still cannot fit: of 1000 bytes, only 977 lie
              // ahead of the size field.
              return restoreOverChangedRack (
                  s, r,
                  bytesOf ([] (const std::vector<char>& saved) { return withTrailerSize (saved, saved.size()); }));
          } },
        { "setState_trailer_alone_size_100", kResultFalse,
          [] (Session& s, Report& r)
          {
              // The trailer is cut out before its size is overwritten; the other way round,
              // trailerOnly would reckon its start from the 100.
              return restoreOverChangedRack (
                  s, r,
                  bytesOf ([] (const std::vector<char>& saved) { return withTrailerSize (trailerOnly (saved), 100); }));
          } },
        { "setState_read_count_negative", kResultFalse,
          [] (Session& s, Report& r)
          { return restoreOverChangedRack (s, r, streamOf<FaultyStream> (Fault::negativeReadCount)); } },
        { "setState_failing_read", anyRefusal,
          [] (Session& s, Report& r)
          { return restoreOverChangedRack (s, r, streamOf<FaultyStream> (Fault::failingRead)); } },
        { "setState_failing_seek", anyRefusal,
          [] (Session& s, Report& r)
          { return restoreOverChangedRack (s, r, streamOf<FaultyStream> (Fault::failingSeek)); } },
    };
}
} // namespace

ORVEK_HOST_CALLS (State, stateCalls);
} // namespace vemla::orvek::hostcalls
