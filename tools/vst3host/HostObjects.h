// The host side of the VST3 interfaces for programs that load the plug-in binary as a host does,
// without JUCE: the module and its factory, the host application, a memory stream, and the
// parameter changes and events of a block, all in fixed storage so that the audio thread never
// allocates through them. Header-only: the real-time check compiles its host as one file.
#pragma once

#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace vemla::orvek::vst3host
{
using namespace Steinberg;
using namespace Steinberg::Vst;

// Objects the host owns for as long as the plug-in may hold them: no reference counting.
#define ORVEK_FIXED_LIFETIME_UNKNOWN(Interface)                                                                        \
    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override                                         \
    {                                                                                                                  \
        if (FUnknownPrivate::iidEqual (iid, Interface::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))         \
        {                                                                                                              \
            *object = this;                                                                                            \
            return kResultOk;                                                                                          \
        }                                                                                                              \
        *object = nullptr;                                                                                             \
        return kNoInterface;                                                                                           \
    }                                                                                                                  \
    uint32 PLUGIN_API addRef() override                                                                                \
    {                                                                                                                  \
        return 1;                                                                                                      \
    }                                                                                                                  \
    uint32 PLUGIN_API release() override                                                                               \
    {                                                                                                                  \
        return 1;                                                                                                      \
    }

// Asks an object for one of its interfaces. A null object gives null, so calls can be chained
// without a check between them. By the VST3 convention a successful query adds a reference, and
// nothing here drops it: the caller must release the returned pointer if the object counts
// references.
template <typename Interface> Interface* queryFrom (FUnknown* object)
{
    void* result = nullptr;
    if (object == nullptr || object->queryInterface (Interface::iid, &result) != kResultOk)
        return nullptr;
    // The cast from void* is valid only because queryInterface stores a pointer already adjusted
    // to the requested interface.
    return static_cast<Interface*> (result);
}

// Makes VST3's UTF-16 names printable. Each code unit outside ASCII becomes one '?', so "Grün"
// gives "Gr?n" and a character stored as a surrogate pair gives two.
inline std::string toAscii (const String128 text)
{
    std::string out;
    // The bound of 128 stops the loop when the text fills the whole array and has no terminator.
    for (size_t i = 0; i < 128 && text[i] != 0; ++i)
        out += text[i] < 128 ? (char) text[i] : '?';
    return out;
}

class HostApplication : public IHostApplication
{
public:
    // Keeps the pointer, not a copy of the text, so the string must outlive this object; a string
    // literal does.
    explicit HostApplication (const char* nameIn) : name (nameIn) {}

    tresult PLUGIN_API getName (String128 out) override
    {
        // At most 127 characters are copied, which leaves room for the terminator in the 128 units
        // of a String128.
        const auto length = std::min<size_t> (std::strlen (name), 127);
        for (size_t i = 0; i < length; ++i)
            out[i] = (char16) name[i];
        out[length] = 0;
        return kResultOk;
    }
    tresult PLUGIN_API createInstance (TUID, TUID, void** object) override
    {
        *object = nullptr;
        // A plug-in that asks the host for message or attribute list objects gets none here and
        // has to manage without them.
        return kNotImplemented;
    }
    ORVEK_FIXED_LIFETIME_UNKNOWN (IHostApplication)

private:
    const char* name;
};

// Host state in memory, as a host hands it to getState and setState.
class MemoryStream : public IBStream, public ISizeableStream
{
public:
    MemoryStream() = default;
    explicit MemoryStream (std::vector<char> bytesIn) : bytes (std::move (bytesIn)) {}
    virtual ~MemoryStream() = default;

    // The reference sees later writes, but pointers or iterators into the vector do not survive a
    // write or resize that reallocates it.
    const std::vector<char>& data() const { return bytes; }

    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        // A read past the end is shortened, not refused: with 10 bytes and the position at 8, a
        // request for 4 yields 2 and still returns kResultOk. Callers learn of the end only from
        // numBytesRead. A negative request counts as zero, and since position never exceeds the
        // size, n is never negative.
        const auto n = (int32) std::min<int64> (std::max (numBytes, 0), (int64) bytes.size() - position);
        if (n > 0)
            std::memcpy (buffer, bytes.data() + position, (size_t) n);
        position += n;
        if (numBytesRead != nullptr)
            *numBytesRead = n;
        return kResultOk;
    }
    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        const auto n = std::max (numBytes, 0);
        // Writing overwrites in place and grows the vector only for the part beyond the end: at
        // position 8 of 10 bytes, writing 4 replaces two bytes and extends the size to 12. Growth
        // allocates, unlike the block containers below.
        if ((int64) bytes.size() < position + n)
            bytes.resize ((size_t) (position + n));
        if (n > 0)
            std::memcpy (bytes.data() + position, buffer, (size_t) n);
        position += n;
        if (numBytesWritten != nullptr)
            *numBytesWritten = n;
        return kResultOk;
    }
    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
    {
        // Any mode other than current or end counts from the start of the stream.
        const int64 base = mode == kIBSeekCur ? position : mode == kIBSeekEnd ? (int64) bytes.size() : 0;
        // Clamping keeps position within 0 to size, which read relies on for its subtraction. In a
        // stream of 10 bytes, seeking 20 back from the end lands on 0 and seeking to 15 lands on
        // 10, so a write can never leave a gap.
        position = std::clamp<int64> (base + pos, 0, (int64) bytes.size());
        if (result != nullptr)
            *result = position;
        return kResultTrue;
    }
    tresult PLUGIN_API tell (int64* pos) override
    {
        if (pos != nullptr)
            *pos = position;
        return kResultTrue;
    }
    tresult PLUGIN_API getStreamSize (int64& size) override
    {
        size = (int64) bytes.size();
        return kResultTrue;
    }
    tresult PLUGIN_API setStreamSize (int64 size) override
    {
        // Growing appends zero bytes. Shrinking may leave position beyond the new end, so the next
        // line pulls it back to keep read and write in bounds.
        bytes.resize ((size_t) std::max<int64> (size, 0));
        position = std::min (position, (int64) bytes.size());
        return kResultTrue;
    }

    // Written out instead of using the macro because this class has two interface bases at
    // different addresses: each id must yield the pointer to its own base. FUnknown is reachable
    // through both, and is answered through IBStream.
    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
    {
        if (FUnknownPrivate::iidEqual (iid, IBStream::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
            *object = static_cast<IBStream*> (this);
        else if (FUnknownPrivate::iidEqual (iid, ISizeableStream::iid))
            *object = static_cast<ISizeableStream*> (this);
        else
            *object = nullptr;
        return *object != nullptr ? kResultOk : kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

private:
    std::vector<char> bytes;
    int64 position = 0;
};

// Capacities are fixed at compile time; the defaults are what an ordinary block needs, and a
// host that sends dense automation or MIDI names larger ones.
template <size_t pointCapacity> class BasicParameterQueue : public IParamValueQueue
{
public:
    // Takes the queue over for another parameter. Old points stay in the array but are
    // unreachable, because getPoint checks against count.
    void reset (ParamID idIn)
    {
        id = idIn;
        count = 0;
    }

    ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return count; }
    tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, ParamValue& value) override
    {
        if (index < 0 || index >= count)
            return kResultFalse;
        sampleOffset = points[(size_t) index].offset;
        value = points[(size_t) index].value;
        return kResultTrue;
    }
    // Appends in call order without sorting or merging equal offsets, so the caller must add
    // points in ascending offset order. A full queue refuses the point and leaves index untouched.
    tresult PLUGIN_API addPoint (int32 sampleOffset, ParamValue value, int32& index) override
    {
        if (count >= (int32) points.size())
            return kResultFalse;
        points[(size_t) count] = { sampleOffset, value };
        index = count++;
        return kResultTrue;
    }
    ORVEK_FIXED_LIFETIME_UNKNOWN (IParamValueQueue)

private:
    struct Point
    {
        int32 offset;
        ParamValue value;
    };
    ParamID id = 0;
    int32 count = 0;
    std::array<Point, pointCapacity> points{};
};

// One queue per changed parameter, with the first `used` entries live. The array never moves, so a
// returned queue pointer stays valid, though after clear() the same queue may be handed to another
// parameter.
template <size_t queueCapacity, size_t pointCapacity> class BasicParameterChanges : public IParameterChanges
{
public:
    // Queues keep their old points here; addParameterData resets each one when it is taken again.
    void clear() { used = 0; }

    int32 PLUGIN_API getParameterCount() override { return used; }
    IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        return index >= 0 && index < used ? &queues[(size_t) index] : nullptr;
    }
    IParamValueQueue* PLUGIN_API addParameterData (const ParamID& id, int32& index) override
    {
        // A parameter already present gets its existing queue: adding ids 7, 9, 7 gives indices 0,
        // 1, 0. The linear search is bounded by queueCapacity.
        for (int32 i = 0; i < used; ++i)
            if (queues[(size_t) i].getParameterId() == id)
                return &queues[(size_t) (index = i)];
        if (used >= (int32) queues.size())
            return nullptr;
        queues[(size_t) used].reset (id);
        index = used;
        return &queues[(size_t) used++];
    }
    ORVEK_FIXED_LIFETIME_UNKNOWN (IParameterChanges)

    void add (ParamID id, int32 offset, double value)
    {
        // Both indices are only there to satisfy the interface. A change that finds no free queue
        // or no free point is dropped silently; with the default sizes that is the 129th
        // parameter, or the fifth point of one parameter.
        int32 index = 0, point = 0;
        if (auto* queue = addParameterData (id, index))
            queue->addPoint (offset, value, point);
    }

private:
    std::array<BasicParameterQueue<pointCapacity>, queueCapacity> queues{};
    int32 used = 0;
};

using ParameterChanges = BasicParameterChanges<128, 4>;

// Events are stored as copies in the order they are added, not sorted by sample offset.
template <size_t capacity> class BasicEventList : public IEventList
{
public:
    void clear() { count = 0; }

    int32 PLUGIN_API getEventCount() override { return count; }
    tresult PLUGIN_API getEvent (int32 index, Event& e) override
    {
        if (index < 0 || index >= count)
            return kResultFalse;
        e = events[(size_t) index];
        return kResultTrue;
    }
    tresult PLUGIN_API addEvent (Event& e) override
    {
        if (count >= (int32) events.size())
            return kResultFalse;
        events[(size_t) count++] = e;
        return kResultTrue;
    }
    ORVEK_FIXED_LIFETIME_UNKNOWN (IEventList)

    void note (bool on, int16 pitch, int32 offset, int16 channel = 0, float velocity = 0.8f)
    {
        // Zeroes the fields not set below, such as the musical position and the flags.
        Event e{};
        e.busIndex = 0;
        e.sampleOffset = offset;
        if (on)
        {
            e.type = Event::kNoteOnEvent;
            // The order is channel, pitch, tuning, velocity, length, note id. An id of -1 means
            // none is given, so the plug-in matches note-off to note-on by channel and pitch.
            e.noteOn = { channel, pitch, 0.0f, velocity, 0, -1 };
        }
        else
        {
            e.type = Event::kNoteOffEvent;
            // The fields are ordered differently from a note-on: release velocity comes third,
            // then note id, then tuning. The velocity argument is not used for a note-off.
            e.noteOff = { channel, pitch, 0.0f, -1, 0.0f };
        }
        addEvent (e);
    }

private:
    std::array<Event, capacity> events{};
    int32 count = 0;
};

using EventList = BasicEventList<64>;

// The plug-in binary of a bundle, loaded and entered, with its factory.
struct Module
{
    // A plain handle with no destructor: copies share the same library and factory, so pass just
    // one of them to exitModule, once.
    void* library = nullptr;
    IPluginFactory* factory = nullptr;
    // Empty after a successful load. It can be set while library is non-null, when the binary
    // loaded but its entry or factory failed.
    std::string error;
};

// <bundle>/Contents/x86_64-linux/<name>.so
inline std::string binaryOfBundle (std::string bundle)
{
    // Trailing slashes would leave the name empty. "/p/Foo.vst3/" becomes "/p/Foo.vst3", then the
    // name "Foo", then "/p/Foo.vst3/Contents/x86_64-linux/Foo.so".
    while (! bundle.empty() && bundle.back() == '/')
        bundle.pop_back();
    // Without a slash, find_last_of returns npos and adding 1 wraps to 0, so the whole string is
    // the name.
    auto name = bundle.substr (bundle.find_last_of ('/') + 1);
    name = name.substr (0, name.rfind (".vst3"));
    return bundle + "/Contents/x86_64-linux/" + name + ".so";
}

inline Module loadModule (const std::string& bundle)
{
    Module module;
    const auto binary = binaryOfBundle (bundle);
    // RTLD_NOW makes unresolved functions fail here instead of at their first call; RTLD_LOCAL
    // keeps the plug-in's symbols from resolving those of libraries loaded later.
    module.library = dlopen (binary.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module.library == nullptr)
    {
        module.error = "cannot load " + binary + ": " + dlerror();
        return module;
    }
    using ModuleEntry = bool (*) (void*);
    using GetFactory = IPluginFactory* (*) ();
    auto moduleEntry = reinterpret_cast<ModuleEntry> (dlsym (module.library, "ModuleEntry"));
    auto getFactory = reinterpret_cast<GetFactory> (dlsym (module.library, "GetPluginFactory"));
    // The order matters: both symbols must exist before the entry is called, and the entry must
    // succeed before the factory is requested.
    if (moduleEntry == nullptr || getFactory == nullptr || ! moduleEntry (module.library))
        module.error = "not a VST3 module: " + binary;
    else if ((module.factory = getFactory()) == nullptr)
        module.error = "no plug-in factory in " + binary;
    return module;
}

// Releases the factory and leaves the module, as a host does before it unloads the binary.
inline void exitModule (Module& module)
{
    // The factory's code belongs to the module, so it is released before ModuleExit runs. The null
    // checks let a Module that failed to load pass through.
    if (module.factory != nullptr)
        module.factory->release();
    module.factory = nullptr;
    // The binary stays loaded and library keeps its value: dlclose is left to the caller.
    if (module.library != nullptr)
        if (auto moduleExit = reinterpret_cast<bool (*)()> (dlsym (module.library, "ModuleExit")))
            moduleExit();
}

// The class id of the factory's first class in a category (kVstAudioEffectClass: the component).
inline bool findClass (IPluginFactory& factory, const char* category, TUID cid)
{
    // Classes whose info cannot be read are skipped. The category must match exactly.
    for (int32 i = 0; i < factory.countClasses(); ++i)
    {
        PClassInfo info{};
        if (factory.getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, category) == 0)
        {
            std::memcpy (cid, info.cid, sizeof (TUID));
            return true;
        }
    }
    // Nothing matched, and cid has not been written.
    return false;
}
} // namespace vemla::orvek::vst3host
