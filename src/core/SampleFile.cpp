#include "core/SampleFile.h"

#if JUCE_WINDOWS
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vemla::orvek
{

namespace
{
// No open file, and why, where the caller asked.
std::unique_ptr<SampleFile> refused (SampleFileRefusal* refusal, SampleFileRefusal why)
{
    if (refusal != nullptr)
        *refusal = why;
    return nullptr;
}
} // namespace

#if JUCE_WINDOWS
namespace
{
HANDLE nativeOf (std::intptr_t handle)
{
    return reinterpret_cast<HANDLE> (handle);
}

std::int64_t fromParts (DWORD high, DWORD low)
{
    return (std::int64_t) (((std::uint64_t) high << 32) | low);
}
} // namespace

std::unique_ptr<SampleFile> SampleFile::open (const juce::File& file, SampleFileRefusal* refusal)
{
    const auto refuse = [refusal] (SampleFileRefusal why) { return refused (refusal, why); };
    // Others may still write, rename or delete the file while it is read, as they may any file.
    // Opening a pipe or a device returns at once (a pipe with no free instance fails); reading one
    // could wait for ever, so only a disk file is kept.
    const auto handle = CreateFileW (file.getFullPathName().toWideCharPointer(), GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
    {
        switch (GetLastError())
        {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
            return refuse (SampleFileRefusal::missing);
        case ERROR_ACCESS_DENIED:
            return refuse (file.isDirectory() ? SampleFileRefusal::notAFile : SampleFileRefusal::notPermitted);
        case ERROR_PIPE_BUSY:
            return refuse (SampleFileRefusal::notAFile);
        default:
            return refuse (SampleFileRefusal::failed);
        }
    }
    if (GetFileType (handle) != FILE_TYPE_DISK)
    {
        CloseHandle (handle);
        return refuse (SampleFileRefusal::notAFile);
    }
    return std::unique_ptr<SampleFile> (new SampleFile (reinterpret_cast<std::intptr_t> (handle)));
}

SampleFile::~SampleFile()
{
    CloseHandle (nativeOf (handle));
}

std::optional<SampleFileIdentity> SampleFile::identity() const
{
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_BASIC_INFO times{};
    if (! GetFileInformationByHandle (nativeOf (handle), &info) ||
        ! GetFileInformationByHandleEx (nativeOf (handle), FileBasicInfo, &times, sizeof (times)))
        return std::nullopt;
    return SampleFileIdentity{ info.dwVolumeSerialNumber,
                               (std::uint64_t) fromParts (info.nFileIndexHigh, info.nFileIndexLow),
                               fromParts (info.nFileSizeHigh, info.nFileSizeLow), times.LastWriteTime.QuadPart * 100,
                               times.ChangeTime.QuadPart * 100 };
}

int SampleFile::readAt (std::int64_t offset, void* destination, int bytes) const
{
    OVERLAPPED at{};
    at.Offset = (DWORD) (std::uint64_t) offset;
    at.OffsetHigh = (DWORD) ((std::uint64_t) offset >> 32);
    DWORD got = 0;
    if (ReadFile (nativeOf (handle), destination, (DWORD) bytes, &got, &at))
        return (int) got;
    return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
}

std::optional<SampleFileIdentity> SampleFileIdentity::ofPath (const juce::File& file)
{
    const auto opened = SampleFile::open (file);
    return opened != nullptr ? opened->identity() : std::nullopt;
}
#else
namespace
{
std::optional<SampleFileIdentity> identityOf (const struct stat& info)
{
    if (! S_ISREG (info.st_mode))
        return std::nullopt;
    const auto nanoseconds = [] (const timespec& t) { return (std::int64_t) t.tv_sec * 1000000000 + t.tv_nsec; };
    return SampleFileIdentity{ (std::uint64_t) info.st_dev, (std::uint64_t) info.st_ino, (std::int64_t) info.st_size,
                               nanoseconds (info.st_mtim), nanoseconds (info.st_ctim) };
}
} // namespace

std::optional<SampleFileIdentity> SampleFileIdentity::ofPath (const juce::File& file)
{
    // Asked on the message thread: the path's status only, never an open, which a pipe or a slow
    // device could hold up.
    struct stat info
    {
    };
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return std::nullopt;
    return identityOf (info);
}

std::unique_ptr<SampleFile> SampleFile::open (const juce::File& file, SampleFileRefusal* refusal)
{
    const auto refuse = [refusal] (SampleFileRefusal why) { return refused (refusal, why); };
    const auto refusalFor = [] (int error)
    {
        switch (error)
        {
        case ENOENT:
        case ENOTDIR:
        case ELOOP:
        case ENAMETOOLONG:
            return SampleFileRefusal::missing;
        case EACCES:
        case EPERM:
            return SampleFileRefusal::notPermitted;
        case ENXIO: // a socket, or a device with nothing behind it
        case ENODEV:
            return SampleFileRefusal::notAFile;
        default:
            return SampleFileRefusal::failed;
        }
    };

    // The path's status first: a pipe, socket or device is never opened (opening some devices does
    // something). O_NONBLOCK keeps the open from waiting for a writer, should the path have become
    // a pipe since; the open handle is then checked again, and only a regular file is kept.
    const auto path = file.getFullPathName();
    struct stat info
    {
    };
    if (::stat (path.toRawUTF8(), &info) != 0)
        return refuse (refusalFor (errno));
    if (! S_ISREG (info.st_mode))
        return refuse (SampleFileRefusal::notAFile);

    const int fd = ::open (path.toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return refuse (refusalFor (errno));
    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (fd);
        return refuse (SampleFileRefusal::notAFile);
    }
    // Reading a regular file never waits for a writer; the reads go on as blocking reads.
    if (const int flags = ::fcntl (fd, F_GETFL); flags >= 0)
        ::fcntl (fd, F_SETFL, flags & ~O_NONBLOCK);
    return std::unique_ptr<SampleFile> (new SampleFile (fd));
}

SampleFile::~SampleFile()
{
    ::close ((int) handle);
}

std::optional<SampleFileIdentity> SampleFile::identity() const
{
    struct stat info
    {
    };
    if (::fstat ((int) handle, &info) != 0)
        return std::nullopt;
    return identityOf (info);
}

int SampleFile::readAt (std::int64_t offset, void* destination, int bytes) const
{
    auto* out = static_cast<char*> (destination);
    int done = 0;
    while (done < bytes)
    {
        const auto got = ::pread ((int) handle, out + done, (size_t) (bytes - done), (off_t) (offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += (int) got;
    }
    return done;
}
#endif

} // namespace vemla::orvek
