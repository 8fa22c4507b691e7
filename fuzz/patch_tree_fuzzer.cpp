// Bytes as the host hands them back, and as a patch file's payload. Whatever is accepted is
// normalised, written and must read back: the writer's output always passes the check.

#include "core/PatchStream.h"
#include "core/RackStore.h"

#include <cstdint>
#include <cstdlib>

using namespace vemla::orvek;

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (auto rack = readHostStateStream (data, size))
    {
        RackStore store;
        store.replaceState (std::move (*rack));
        const auto written = writePatchStream (store.copyState());
        if (! readHostStateStream (written.getData(), written.getSize()))
            std::abort();
    }

    RackState rack;
    readPatchFilePayload (juce::MemoryBlock (data, size), rack);
    return 0;
}
