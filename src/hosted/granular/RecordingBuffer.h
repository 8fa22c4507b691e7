#pragma once
// One channel of the granular core's recording: a ring of 16-bit samples or of 8-bit mu-law
// codes with 8 guard cells after its end that mirror its first 8, so readers may look up to
// 3 cells past any position without wrapping. The freeze splice lives here too.

#include "hosted/common/HostedMath.h"
#include "hosted/common/MuLaw.h"
#include "hosted/common/SampleConversion.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace vemla::orvek
{

inline constexpr int recordingGuardCells = 8;
inline constexpr int spliceLength = 256;

struct Linear16Format
{
    using Cell = std::int16_t;
    static constexpr Cell silence = 0;
    static constexpr int cellBytes = 2;
    static float decode (Cell c) noexcept { return (float) c; }
    static Cell encode (std::int16_t sample) noexcept { return sample; }
};

struct MuLawFormat
{
    using Cell = std::uint8_t;
    static constexpr Cell silence = 0x7F;
    static constexpr int cellBytes = 1;
    static float decode (Cell c) noexcept { return (float) muLawToInt16[c]; }
    static Cell encode (std::int16_t sample) noexcept { return encodeMuLaw (sample); }
};

template <typename Format> struct RecordingBuffer
{
    using Cell = typename Format::Cell;

    Cell* samples = nullptr;
    int length = 0; // usable ring length; the memory holds 8 guard cells more
    int writeHead = 0;
    std::int16_t* splice = nullptr; // spliceLength cells
    int spliceCount = 0;

    // Lays the ring over bytes of memory and silences it; head and splice start over.
    void attach (void* memory, std::size_t bytes, std::int16_t* spliceCells) noexcept
    {
        samples = static_cast<Cell*> (memory);
        length = (int) (bytes / Format::cellBytes) - recordingGuardCells;
        std::fill (samples, samples + length + recordingGuardCells, Format::silence);
        writeHead = 0;
        splice = spliceCells;
        spliceCount = 0;
    }

    // One input sample at the recording rate. While frozen the ring is left alone and the first
    // 256 samples are kept; afterwards the recording resumes with a 256-step crossfade from them.
    void record (float x, bool frozen) noexcept
    {
        if (frozen)
        {
            if (spliceCount < spliceLength)
                splice[spliceCount++] = quantiseToInt16 (x, 32767.0f);
            return;
        }
        if (spliceCount > 0)
        {
            const int s = spliceCount--;
            // s = 1 weighs the captured audio by 0: its index (256) lies past the splice cells.
            if (s > 1)
                x += ((float) splice[257 - s] * 0x1.0p-15f - x) * (float) (s - 1) / 256.0f;
        }
        write (Format::encode (quantiseToInt16 (x)));
    }

    void write (Cell cell) noexcept
    {
        samples[writeHead] = cell;
        if (writeHead < recordingGuardCells)
            samples[writeHead + length] = cell;
        if (++writeHead >= length)
            writeHead = 0;
    }

    float at (int i) const noexcept { return Format::decode (samples[i]); }

    // Between cells i and i + 1 (i in 0..length-1), in sample units.
    float readLinear (int i, float fraction) const noexcept
    {
        const float x0 = at (i);
        return x0 + (at (i + 1) - x0) * fraction;
    }

    // Four-point Hermite over cells i..i+3, centred between i + 1 and i + 2.
    float readHermite (int i, float fraction) const noexcept
    {
        const float x0 = at (i), x1 = at (i + 1), x2 = at (i + 2), x3 = at (i + 3);
        const float c = (x2 - x0) * 0.5f;
        const float v = x1 - x2;
        const float w = c + v;
        const float a = w + v + (x3 - x1) * 0.5f;
        const float b = w + a;
        return ((a * fraction - b) * fraction + c) * fraction + x1;
    }
};

using RecordingBuffer16 = RecordingBuffer<Linear16Format>;
using RecordingBufferMuLaw = RecordingBuffer<MuLawFormat>;

} // namespace vemla::orvek
