#pragma once
// A sample file opened once for everything a decode reads of it: the decoder's reads and the hash
// come from the same open file, each at its own offset, so they share no position. A file renamed
// over the path meanwhile leaves the open one whole; one written in place shows in its identity.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace vemla::orvek
{

// Which file a handle or a path names, and how it stood: the device and file number, the size,
// the modification time and the change time (nanoseconds), which every write moves, also one that
// sets the modification time back.
struct SampleFileIdentity
{
    std::uint64_t device = 0, number = 0;
    std::int64_t bytes = 0;
    std::int64_t modified = 0, changed = 0;

    // The same file, as far as a path shows it: the change time is left out, as the file's own
    // unlinking moves it too.
    bool sameFileAs (const SampleFileIdentity& other) const noexcept
    {
        return device == other.device && number == other.number && bytes == other.bytes && modified == other.modified;
    }
    bool operator== (const SampleFileIdentity&) const = default;

    // The file the path names now; none when there is no such file.
    static std::optional<SampleFileIdentity> ofPath (const juce::File& file);
};

// Why a path gave no open file.
enum class SampleFileRefusal : std::uint8_t
{
    missing,      // nothing at the path
    notAFile,     // a folder, pipe, socket or device: opening or reading it could wait for ever
    notPermitted, // the file is there, but this user may not read it
    failed,       // any other reason the system gave
};

class SampleFile
{
public:
    // None when the path does not name a regular file that can be opened for reading; why, in
    // refusal when given. Never waits: what is not a regular file is refused without a read.
    static std::unique_ptr<SampleFile> open (const juce::File& file, SampleFileRefusal* refusal = nullptr);
    ~SampleFile();

    SampleFile (const SampleFile&) = delete;
    SampleFile& operator= (const SampleFile&) = delete;

    // The open file's identity now; none when the system cannot tell it.
    std::optional<SampleFileIdentity> identity() const;
    // Reads up to bytes at offset: the count read (fewer only at the file's end), or -1 when the
    // read failed.
    int readAt (std::int64_t offset, void* destination, int bytes) const;

private:
    explicit SampleFile (std::intptr_t handle) : handle (handle) {}

    std::intptr_t handle; // a file descriptor, or a Windows HANDLE
};

} // namespace vemla::orvek
