// Streams as hosts and damaged storage hand them over: a few bytes a call, reads that fail or
// report a negative count, writes and seeks that fail.
#pragma once

#include "vst3host/HostObjects.h"

#include <algorithm>

namespace vemla::orvek::hostcalls
{
using namespace vemla::orvek::vst3host;

// Moves at most `perCall` bytes a read or write call, as IBStream allows.
class ShortStream : public MemoryStream
{
public:
    ShortStream (std::vector<char> bytes, int32 perCallIn) : MemoryStream (std::move (bytes)), perCall (perCallIn) {}
    explicit ShortStream (int32 perCallIn) : perCall (perCallIn) {}

    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        return MemoryStream::read (buffer, std::min (numBytes, perCall), numBytesRead);
    }
    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        return MemoryStream::write (buffer, std::min (numBytes, perCall), numBytesWritten);
    }

private:
    int32 perCall;
};

class FaultyStream : public MemoryStream
{
public:
    enum class Fault
    {
        failingRead,       // kResultFalse, nothing read
        negativeReadCount, // kResultOk with a count of -1000
        failingWrite,      // kResultFalse, nothing written
        failingSeek        // seek and tell fail
    };

    FaultyStream (std::vector<char> bytes, Fault faultIn) : MemoryStream (std::move (bytes)), fault (faultIn) {}

    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        if (fault == Fault::failingRead || fault == Fault::negativeReadCount)
        {
            if (numBytesRead != nullptr)
                *numBytesRead = fault == Fault::failingRead ? 0 : -1000;
            return fault == Fault::failingRead ? kResultFalse : kResultOk;
        }
        return MemoryStream::read (buffer, numBytes, numBytesRead);
    }
    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        if (fault != Fault::failingWrite)
            return MemoryStream::write (buffer, numBytes, numBytesWritten);
        if (numBytesWritten != nullptr)
            *numBytesWritten = 0;
        return kResultFalse;
    }
    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
    {
        return fault == Fault::failingSeek ? kResultFalse : MemoryStream::seek (pos, mode, result);
    }
    tresult PLUGIN_API tell (int64* pos) override
    {
        return fault == Fault::failingSeek ? kResultFalse : MemoryStream::tell (pos);
    }

private:
    Fault fault;
};
} // namespace vemla::orvek::hostcalls
