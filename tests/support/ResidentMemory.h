#pragma once
// The process's resident memory and its peak, from the kernel's own count (Linux): what a load
// really made resident, which an allocator's figures do not show (pages of a buffer that were
// never written are not resident).

#include <cstdint>
#include <fstream>
#include <string>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vemla::orvek::testing
{

struct ResidentMemory
{
    // False where the kernel gives no such count (not Linux), or under a sanitizer, whose
    // allocator and shadow memory make its own pages resident.
    static bool measurable()
    {
#if defined(__linux__) && ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__)
        return bytes ("VmRSS:") > 0;
#else
        return false;
#endif
    }

    // Starts a new peak from the memory resident now. The heap's free pages are given back first,
    // and large blocks are mapped afresh for each allocation from then on: memory freed earlier in
    // the process would otherwise serve the next allocation from pages already resident, which the
    // count would not see.
    static void resetPeak()
    {
#if defined(__GLIBC__)
        mallopt (M_MMAP_THRESHOLD, 256 * 1024);
        malloc_trim (0);
#endif
        std::ofstream ("/proc/self/clear_refs") << "5";
    }

    static std::int64_t now()
    {
        return bytes ("VmRSS:");
    }
    static std::int64_t peak()
    {
        return bytes ("VmHWM:");
    }

    // The bytes the C heap has handed out and not taken back, written or not (what a heap that
    // commits whole blocks would commit); -1 where the allocator gives no count, or a sanitizer's
    // allocator replaces it.
    static std::int64_t allocated()
    {
#if defined(__GLIBC__) && ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__)
        const auto info = mallinfo2();
        return (std::int64_t) (info.uordblks + info.hblkhd);
#else
        return -1;
#endif
    }

private:
    static std::int64_t bytes (const char* field)
    {
        std::ifstream status ("/proc/self/status");
        const std::string name (field);
        for (std::string line; std::getline (status, line);)
            if (line.rfind (name, 0) == 0)
                return std::stoll (line.substr (name.size())) * 1024;
        return 0;
    }
};

} // namespace vemla::orvek::testing
