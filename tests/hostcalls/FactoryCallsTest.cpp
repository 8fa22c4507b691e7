// The plug-in factory: its info, each class's info in the three forms, and instances, with
// indexes beside the range, null out-pointers and null ids.

#include "Guarded.h"
#include "HostCall.h"
#include "Plugin.h"

#include <climits>

namespace vemla::orvek::hostcalls
{
namespace
{
// A missing interface ends in SetupError instead of a null reference, so it cannot pass for a
// result code the factory answered.
IPluginFactory2& factory2 (Session& session)
{
    if (auto* f = queryFrom<IPluginFactory2> (&session.factory()))
        return *f;
    throw SetupError ("the factory has no IPluginFactory2");
}

IPluginFactory3& factory3 (Session& session)
{
    if (auto* f = queryFrom<IPluginFactory3> (&session.factory()))
        return *f;
    throw SetupError ("the factory has no IPluginFactory3");
}

// A class-info call in one of the three forms, through a guarded out-struct.
template <typename Info>
tresult classInfo (Session& session, Report& report, int32 index, bool nullInfo,
                   tresult (*get) (Session&, int32, Info*))
{
    Guarded<Info> info;
    // With nullInfo the factory gets no struct at all, yet checkOut still looks at the guarded
    // one, together with the answer.
    const auto answer = get (session, index, nullInfo ? nullptr : info.get());
    checkOut (report, answer, info, "class info");
    if (answer == kResultOk)
    {
        // The same class as the plain form gives for that index.
        PClassInfo plain{};
        // The plain form serves as the reference for all three. Only the class id is compared,
        // because the structs differ in their other fields; a refused call has no class to
        // compare.
        session.factory().getClassInfo (index, &plain);
        report.expect (std::memcmp (plain.cid, info->cid, sizeof (TUID)) == 0, "another class than getClassInfo's");
    }
    return answer;
}

// This and the next two functions give the three forms one signature, so that classInfo can take
// any of them as its get argument.
tresult plainInfo (Session& s, int32 i, PClassInfo* info)
{
    return s.factory().getClassInfo (i, info);
}
tresult info2 (Session& s, int32 i, PClassInfo2* info)
{
    return factory2 (s).getClassInfo2 (i, info);
}
tresult infoUnicode (Session& s, int32 i, PClassInfoW* info)
{
    return factory3 (s).getClassInfoUnicode (i, info);
}

// One index to try and the answer it must get. With two classes, "last" is 2 - 1 = 1, the highest
// valid index, and "count" is 2 + 0 = 2, the first one past the end.
struct Index
{
    const char* name;
    int32 index;
    bool fromCount; // index is added to countClasses()
    tresult expected;

    // Needs a session because the count comes from the factory itself, so it is worked out when
    // the row runs, not when the list is built.
    int32 in (Session& session) const { return fromCount ? session.factory().countClasses() + index : index; }
};

// Both edges of the range are tried from inside and outside, then values far away. INT_MIN is used
// as it stands, with nothing added, so it cannot overflow.
const Index indexes[] = {
    { "first", 0, false, kResultOk },
    { "last", -1, true, kResultOk },
    { "minus_one", -1, false, kInvalidArgument },
    { "count", 0, true, kInvalidArgument },
    { "one_million", 1000000, false, kInvalidArgument },
    { "int_min", INT_MIN, false, kInvalidArgument },
};

// createInstance with each argument valid or not; `obj` is guarded, and set to null on a refusal.
tresult create (Session& session, Report& report, bool nullCid, bool unknownCid, bool nullIid, bool nullObj)
{
    TUID cid{};
    // A real class id is looked up even for the rows that do not use it, so a factory without an
    // audio component class fails as a setup and not as a wrong answer.
    if (! findClass (session.factory(), kVstAudioEffectClass, cid))
        throw SetupError ("no audio component class");
    // Overwrites every byte of the id just found; the row counts on no class having this pattern
    // as its id.
    if (unknownCid)
        std::memset (cid, 0x5a, sizeof cid);
    Guarded<void*> obj;
    const auto answer = session.factory().createInstance (
        nullCid ? nullptr : cid, nullIid ? nullptr : IComponent::iid.toTUID(), nullObj ? nullptr : obj.get());
    report.expect (obj.guardsIntact(), "wrote outside the object pointer");
    // The answer decides what the pointer must hold: untouched if it was never passed, an object
    // after kResultOk, null after a refusal.
    if (nullObj)
        report.expect (obj.untouched(), "wrote through the object pointer it was not given");
    else if (answer == kResultOk)
    {
        report.expect (*obj != nullptr, "answered kResultOk without an object");
        // The cast fits because IComponent's id was the one asked for. The new instance belongs to
        // the caller, so it is released here, or each successful row would leak one.
        if (auto* component = static_cast<IComponent*> (*obj))
            component->release();
    }
    else
        report.expect (*obj == nullptr, "left the object pointer unset on a refusal");
    return answer;
}

// Builds the rows: eight written out, then three for each of the six indexes, then three with a
// null struct, 29 in all. Each pairs a name with the answer expected of its call; for countClasses
// that is the count, 2, in place of a result code.
std::vector<HostCall> factoryCalls()
{
    std::vector<HostCall> calls = {
        { "getFactoryInfo", kResultOk,
          [] (Session& s, Report& r)
          {
              Guarded<PFactoryInfo> info;
              const auto answer = s.factory().getFactoryInfo (info.get());
              r.expect (info.guardsIntact(), "wrote outside the factory info");
              r.expect (std::strlen (info->vendor) > 0, "no vendor");
              return answer;
          } },
        { "getFactoryInfo_null", kInvalidArgument,
          [] (Session& s, Report&) { return s.factory().getFactoryInfo (nullptr); } },
        { "countClasses_component_and_controller", 2, [] (Session& s, Report&) { return s.factory().countClasses(); },
          true },
        { "createInstance_component", kResultOk,
          [] (Session& s, Report& r) { return create (s, r, false, false, false, false); } },
        { "createInstance_null_cid", kInvalidArgument,
          [] (Session& s, Report& r) { return create (s, r, true, false, false, false); } },
        { "createInstance_null_iid", kInvalidArgument,
          [] (Session& s, Report& r) { return create (s, r, false, false, true, false); } },
        { "createInstance_null_obj", kInvalidArgument,
          [] (Session& s, Report& r) { return create (s, r, false, false, false, true); } },
        { "createInstance_unknown_cid", kNoInterface,
          [] (Session& s, Report& r) { return create (s, r, false, true, false, false); } },
    };
    for (const auto& index : indexes)
    {
        // The lambda copies the Index, so the row does not depend on the loop variable once the
        // list is returned. The names join form and case, as in "getClassInfo_last".
        calls.push_back ({ std::string ("getClassInfo_") + index.name, index.expected, [index] (Session& s, Report& r) {
                              return classInfo<PClassInfo> (s, r, index.in (s), false, plainInfo);
                          } });
        calls.push_back ({ std::string ("getClassInfo2_") + index.name, index.expected,
                           [index] (Session& s, Report& r)
                           { return classInfo<PClassInfo2> (s, r, index.in (s), false, info2); } });
        calls.push_back ({ std::string ("getClassInfoUnicode_") + index.name, index.expected,
                           [index] (Session& s, Report& r)
                           { return classInfo<PClassInfoW> (s, r, index.in (s), false, infoUnicode); } });
    }
    // Index 0 is valid, as the "first" rows expect, so in these three rows the null struct is the
    // only thing to refuse.
    calls.push_back ({ "getClassInfo_null", kInvalidArgument,
                       [] (Session& s, Report& r) { return classInfo<PClassInfo> (s, r, 0, true, plainInfo); } });
    calls.push_back ({ "getClassInfo2_null", kInvalidArgument,
                       [] (Session& s, Report& r) { return classInfo<PClassInfo2> (s, r, 0, true, info2); } });
    calls.push_back ({ "getClassInfoUnicode_null", kInvalidArgument,
                       [] (Session& s, Report& r) { return classInfo<PClassInfoW> (s, r, 0, true, infoUnicode); } });
    return calls;
}
} // namespace

ORVEK_HOST_CALLS (Factory, factoryCalls);
} // namespace vemla::orvek::hostcalls
