/*
 * Wraps a rack's serialised bytes in a checked file and unwraps them again. Writing goes limits,
 * digest, temporary file, then replacement of the target. Reading goes from the cheapest check to
 * the dearest: total size, magic, version, length, and only then the payload and its digest. Each
 * step returns its own error text at once, and the read steps must keep the order in which the
 * fields were written.
 */
#include "PatchFileContainer.h"

#include <juce_cryptography/juce_cryptography.h>

#include <array>
#include <cstring>

namespace vemla::orvek
{
namespace
{
constexpr char magic[8] = { 'V', 'M', 'O', 'P', 'A', 'T', 'C', 'H' };
constexpr int digestBytes = 32;

// A stream may deliver fewer bytes than asked for, so a short read counts as failure.
bool readExactly (juce::InputStream& in, void* destination, int numBytes)
{
    return in.read (destination, numBytes) == numBytes;
}

bool readUint32 (juce::InputStream& in, std::uint32_t& value)
{
    std::array<std::uint8_t, 4> bytes{};
    if (! readExactly (in, bytes.data(), 4))
        return false;
    value = juce::ByteOrder::littleEndianInt (bytes.data());
    return true;
}

bool writeUint32 (juce::OutputStream& out, std::uint32_t value)
{
    // Shifting fixes the byte order whatever the machine: 300 becomes 44, 1, 0, 0.
    const std::uint8_t bytes[4] = { (std::uint8_t) value, (std::uint8_t) (value >> 8), (std::uint8_t) (value >> 16),
                                    (std::uint8_t) (value >> 24) };
    return out.write (bytes, 4);
}
} // namespace

juce::String writePatchFileContainer (const juce::File& file, const juce::MemoryBlock& payload)
{
    // The reader refuses the same sizes, so a payload that could not be loaded again is never
    // written.
    if (payload.getSize() == 0 || payload.getSize() > maxPatchPayloadBytes)
        return "The patch is empty or exceeds the 8 MB patch-file limit.";
    if (file.getFullPathName().isEmpty() || file.isDirectory())
        return "Choose a patch filename in a writable folder.";

    const juce::SHA256 digest (payload);

    // The temporary file is deleted when this goes out of scope, whatever happened.
    juce::TemporaryFile temporary (file);
    {
        // The inner scope closes the stream before the replacement below, since Windows does not
        // normally replace a file that is still open.
        juce::FileOutputStream out (temporary.getFile(), 16384);
        if (! out.openedOk())
            return "Could not create the patch file: " + out.getStatus().getErrorMessage();

        const auto length = (std::uint32_t) payload.getSize();
        if (! out.write (magic, sizeof (magic)) || ! writeUint32 (out, patchFileVersion) ||
            ! writeUint32 (out, length) || ! out.write (digest.getRawData().getData(), digestBytes) ||
            ! out.write (payload.getData(), payload.getSize()))
            return "Could not finish writing the patch file.";

        out.flush();
        // A payload of 100 bytes must leave the position at 148.
        if (out.getStatus().failed() || out.getPosition() != (juce::int64) patchFileHeaderBytes + length)
            return "Could not flush the complete patch file to disk.";
    }

    if (! temporary.overwriteTargetFileWithTemporary())
        return "Could not replace the patch file. Check its permissions and try again.";
    return {};
}

juce::String readPatchFileContainer (const juce::File& file, juce::MemoryBlock& payload)
{
    juce::FileInputStream in (file);
    if (in.failedToOpen())
        return "Could not open the patch file: " + in.getStatus().getErrorMessage();
    return readPatchFileContainer (in, payload);
}

juce::String readPatchFileContainer (juce::InputStream& in, juce::MemoryBlock& payload)
{
    const auto totalBytes = in.getTotalLength();
    // A stream of unknown length reports -1 and fails here too. The upper bound is 48 + 8388608 =
    // 8388656 bytes.
    if (totalBytes < patchFileHeaderBytes || totalBytes > (juce::int64) patchFileHeaderBytes + maxPatchPayloadBytes)
        return "The patch file is incomplete or exceeds the 8 MB limit.";

    char storedMagic[sizeof (magic)]{};
    if (! readExactly (in, storedMagic, sizeof (storedMagic)) || std::memcmp (storedMagic, magic, sizeof (magic)) != 0)
        return "This is not a Vemla Modular Orvek patch file.";

    std::uint32_t version = 0;
    if (! readUint32 (in, version) || version != patchFileVersion)
        return "This patch-file version is not supported by this build.";

    std::uint32_t length = 0;
    // The length must account for every byte after the header: a file of 148 bytes must say 100.
    // This runs before the allocation below, so a false length never decides how much memory is
    // taken, and the length fits the int cast.
    if (! readUint32 (in, length) || length == 0 || length > maxPatchPayloadBytes ||
        totalBytes != (juce::int64) patchFileHeaderBytes + length)
        return "The patch file has an invalid payload length.";

    std::array<std::uint8_t, digestBytes> storedDigest{};
    juce::MemoryBlock stored (length);
    if (! readExactly (in, storedDigest.data(), digestBytes) || ! readExactly (in, stored.getData(), (int) length))
        return "The patch file was truncated while reading.";

    const auto digest = juce::SHA256 (stored).getRawData();
    if (digest.getSize() != digestBytes || std::memcmp (digest.getData(), storedDigest.data(), digestBytes) != 0)
        return "The patch file is damaged: its checksum does not match.";

    // The caller's block is touched only here, after the last check.
    payload.swapWith (stored);
    return {};
}

} // namespace vemla::orvek
