// Memory handed to the plug-in between canary bytes: a write past either end shows as a changed
// canary, and a write through an out-pointer on a refusal as a changed fill.
#pragma once

#include <cstddef>
#include <cstring>
#include <vector>

namespace vemla::orvek::hostcalls
{
class GuardedBytes
{
public:
    explicit GuardedBytes (size_t sizeIn) : size (sizeIn), bytes (guard + sizeIn + guard)
    {
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = patternAt (i);
    }

    unsigned char* data() { return bytes.data() + guard; }
    const unsigned char* data() const { return bytes.data() + guard; }

    // The bytes on both sides, which nobody may write.
    bool guardsIntact() const { return unchanged (0, guard) && unchanged (guard + size, bytes.size()); }
    // The fill too: nothing written at all.
    bool untouched() const { return unchanged (0, bytes.size()); }

private:
    // A pattern that changes from byte to byte, so that a shifted copy of it shows too.
    static unsigned char patternAt (size_t i) { return (unsigned char) (0xa5 ^ (i * 29)); }

    bool unchanged (size_t from, size_t to) const
    {
        for (size_t i = from; i < to; ++i)
            if (bytes[i] != patternAt (i))
                return false;
        return true;
    }

    // Wide enough to keep what it guards aligned for any type the interfaces hand over.
    static constexpr size_t guard = 64;
    size_t size;
    std::vector<unsigned char> bytes;
};

// One value or out-struct, or an array of them, between canaries. The value starts as canary
// fill; set() gives it a content for calls that read it.
template <typename T> class Guarded : public GuardedBytes
{
public:
    explicit Guarded (size_t countIn = 1) : GuardedBytes (sizeof (T) * countIn), count (countIn) {}

    T* get() { return reinterpret_cast<T*> (data()); }
    T& operator*() { return *get(); }
    T* operator->() { return get(); }
    T& operator[] (size_t i) { return get()[i]; }

    void set (const T& value, size_t index = 0)
    {
        std::memcpy ((void*) (get() + index), (const void*) &value, sizeof (T));
    }
    void fill (const T& value)
    {
        for (size_t i = 0; i < count; ++i)
            set (value, i);
    }

private:
    size_t count;
};
} // namespace vemla::orvek::hostcalls
