// Whole patch files. Random bytes almost never carry a matching SHA-256, so each input is read
// twice: as given, and with the digest field set to the digest of what follows the header.

#include "core/PatchFileContainer.h"
#include "core/PatchStream.h"

#include <juce_cryptography/juce_cryptography.h>

#include <cstdint>
#include <cstdlib>

using namespace vemla::orvek;

namespace
{
void readFile (const juce::MemoryBlock& file)
{
    juce::MemoryInputStream in (file, false);
    juce::MemoryBlock payload;
    if (readPatchFileContainer (in, payload).isNotEmpty())
        return;

    // A container read succeeds only with the stored bytes intact.
    if (payload.getSize() + patchFileHeaderBytes != file.getSize())
        std::abort();
    RackState rack;
    readPatchFilePayload (payload, rack);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    juce::MemoryBlock file (data, size);
    readFile (file);

    if (size >= (std::size_t) patchFileHeaderBytes)
    {
        const auto digest = juce::SHA256 (data + patchFileHeaderBytes, size - patchFileHeaderBytes).getRawData();
        file.copyFrom (digest.getData(), 16, 32);
        readFile (file);
    }
    return 0;
}
