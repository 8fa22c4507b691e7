#pragma once
// The recording of a particle-loom medium: stereo frames in one of three formats, written by a
// head that runs downward, with four guard frames after the end that mirror frames 0..3 so a
// reader always takes four consecutive frames without wrapping, and the freeze splice that
// joins the audio before a freeze to the first frames that arrived during it.
//
// All media share one 768 KB memory; only the running medium writes it. Its last 2,048 bytes
// hold the splice buffer (256 float frames); every format's recording ends before them.

#include "hosted/common/MuLaw.h"
#include "hosted/common/SampleConversion.h"
#include "hosted/particle/ParticleFrames.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vemla::orvek
{

inline constexpr std::size_t particleRecordingBytes = 786432;
inline constexpr int particleSpliceFrames = 256;
inline constexpr std::size_t particleSpliceBytes = particleSpliceFrames * sizeof (StereoFrame);
inline constexpr std::size_t particleSpliceOffset = particleRecordingBytes - particleSpliceBytes;
inline constexpr int particleGuardFrames = 4;

// "DIGITAL": two signed 16-bit samples.
struct ParticleFormat16
{
    static constexpr int frameBytes = 4;
    static constexpr int length = 192000;
    static constexpr std::uint8_t silenceByte = 0;

    static void write (std::uint8_t* at, StereoFrame f) noexcept
    {
        const std::int16_t s[2] = { quantiseToInt16 (f.left), quantiseToInt16 (f.right) };
        std::memcpy (at, s, sizeof s);
    }
    static StereoFrame read (const std::uint8_t* at) noexcept
    {
        std::int16_t s[2];
        std::memcpy (s, at, sizeof s);
        return { (float) s[0] * (1.0f / 32768.0f), (float) s[1] * (1.0f / 32768.0f) };
    }
};

// "VINT DIG" and "CLEAN": the top 12 bits of each 16-bit sample, the two of a frame packed into
// three bytes (left's low byte, left's high nibble with right's low nibble, right's high byte),
// which fits 256,000 frames into the memory where two 16-bit cells per frame would fit 196,092.
struct ParticleFormat12
{
    static constexpr int frameBytes = 3;
    static constexpr int length = 256000;
    static constexpr std::uint8_t silenceByte = 0;

    static void write (std::uint8_t* at, StereoFrame f) noexcept
    {
        const int a = quantiseToInt16 (f.left) >> 4; // arithmetic shift: -1 stays -1
        const int b = quantiseToInt16 (f.right) >> 4;
        at[0] = (std::uint8_t) (a & 0xFF);
        at[1] = (std::uint8_t) (((a >> 8) & 0x0F) | ((b & 0x0F) << 4));
        at[2] = (std::uint8_t) ((b >> 4) & 0xFF);
    }
    static StereoFrame read (const std::uint8_t* at) noexcept
    {
        const int a = at[0] | ((at[1] & 0x0F) << 8);
        const int b = (at[1] >> 4) | (at[2] << 4);
        return { (float) signExtend12 (a) * (1.0f / 2048.0f), (float) signExtend12 (b) * (1.0f / 2048.0f) };
    }
    static int signExtend12 (int v) noexcept { return v >= 0x800 ? v - 0x1000 : v; }
};

// "DIRTY": two 8-bit mu-law codes.
struct ParticleFormatMuLaw
{
    static constexpr int frameBytes = 2;
    static constexpr int length = 384000;
    static constexpr std::uint8_t silenceByte = 0xFF; // encodeMuLaw (0)

    static void write (std::uint8_t* at, StereoFrame f) noexcept
    {
        at[0] = encodeMuLaw (quantiseToInt16 (f.left));
        at[1] = encodeMuLaw (quantiseToInt16 (f.right));
    }
    static StereoFrame read (const std::uint8_t* at) noexcept { return { muLawToFloat[at[0]], muLawToFloat[at[1]] }; }
};

static_assert ((std::size_t) (ParticleFormat16::length + particleGuardFrames) * ParticleFormat16::frameBytes
               <= particleSpliceOffset);
static_assert ((std::size_t) (ParticleFormat12::length + particleGuardFrames) * ParticleFormat12::frameBytes
               <= particleSpliceOffset);
static_assert ((std::size_t) (ParticleFormatMuLaw::length + particleGuardFrames) * ParticleFormatMuLaw::frameBytes
               <= particleSpliceOffset);

template <typename Format> class ParticleRecorder
{
public:
    static constexpr int length = Format::length;

    void bind (std::uint8_t* recordingMemory) noexcept { memory = recordingMemory; }

    // Fills the memory with the format's silence, clears the splice buffer and the head.
    void reset() noexcept
    {
        std::memset (memory, Format::silenceByte, particleSpliceOffset);
        std::memset (memory + particleSpliceOffset, 0, particleSpliceBytes);
        head = spliceCount = spliceLength = 0;
        frozen = false;
    }

    void write (int index, StereoFrame frame) noexcept
    {
        Format::write (memory + (std::size_t) index * Format::frameBytes, frame);
    }

    StereoFrame frameAt (int index) const noexcept
    {
        return Format::read (memory + (std::size_t) index * Format::frameBytes);
    }

    // One frame of the recording, frozen or not. While frozen nothing is written and the first
    // 256 arrivals are kept; afterwards they are written first, oldest first, crossfading by a
    // smoothstep into the live input over as many frames as were kept.
    void record (StereoFrame w, bool freeze) noexcept
    {
        if (freeze)
        {
            if (! frozen)
                spliceCount = 0;
            if (spliceCount < particleSpliceFrames)
                setSplice (spliceCount++, w);
        }
        else
        {
            if (frozen && spliceCount > 0)
                spliceLength = spliceCount;
            if (spliceCount > 0)
            {
                const float x = (float) spliceCount / (float) spliceLength;
                const float s = smoothstep (x);
                const StereoFrame kept = splice (spliceLength - spliceCount);
                w = { w.left + (kept.left - w.left) * s, w.right + (kept.right - w.right) * s };
                --spliceCount;
            }
            write (head, w);
            if (head < particleGuardFrames)
                write (head + length, w);
            head = head > 0 ? head - 1 : length - 1;
        }
        frozen = freeze;
    }

    // The recording k + t frames back from the head (k integer, t in [0, 1)): a 4-point Hermite
    // between the frame k frames old and the one a frame older.
    StereoFrame readFrame (int k, float t) const noexcept
    {
        int i = head + k + length - 1;
        i = i % length; // non-negative: head and k are
        const auto* at = memory + (std::size_t) i * Format::frameBytes;
        const StereoFrame y0 = Format::read (at), y1 = Format::read (at + Format::frameBytes),
                          y2 = Format::read (at + 2 * Format::frameBytes),
                          y3 = Format::read (at + 3 * Format::frameBytes);
        return { hermite (y0.left, y1.left, y2.left, y3.left, t), hermite (y0.right, y1.right, y2.right, y3.right, t) };
    }

    static float hermite (float y0, float y1, float y2, float y3, float t) noexcept
    {
        const float c1 = (y2 - y0) * 0.5f;
        const float c2 = y0 - 2.5f * y1 + 2.0f * y2 - 0.5f * y3;
        const float c3 = (y3 - y0) * 0.5f + 1.5f * (y1 - y2);
        return ((c3 * t + c2) * t + c1) * t + y1;
    }

    StereoFrame splice (int index) const noexcept
    {
        StereoFrame f;
        std::memcpy (&f, memory + particleSpliceOffset + (std::size_t) index * sizeof (StereoFrame), sizeof f);
        return f;
    }

    int getHead() const noexcept { return head; }
    void setHead (int newHead) noexcept { head = newHead; }
    bool isFrozen() const noexcept { return frozen; }
    int getSpliceCount() const noexcept { return spliceCount; }
    int getSpliceLength() const noexcept { return spliceLength; }

private:
    void setSplice (int index, StereoFrame f) noexcept
    {
        std::memcpy (memory + particleSpliceOffset + (std::size_t) index * sizeof (StereoFrame), &f, sizeof f);
    }

    std::uint8_t* memory = nullptr;
    int head = 0;
    int spliceCount = 0;
    int spliceLength = 0;
    bool frozen = false;
};

} // namespace vemla::orvek
