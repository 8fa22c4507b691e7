#pragma once
// FLAC and Ogg Vorbis files read straight through their codec libraries, so that the decoder sees
// where a stream really ends: JUCE's readers pad whatever a header claims beyond it with silence.
// The samples are those JUCE's readers give for the same file.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>

namespace vemla::orvek
{

class SampleStream
{
public:
    virtual ~SampleStream() = default;

    int channels() const noexcept { return channelCount; }
    double sampleRate() const noexcept { return rate; }
    // The length the header claims, or unknownLength when it gives none (a FLAC total of 0).
    std::int64_t claimedFrames() const noexcept { return claimed; }
    static constexpr std::int64_t unknownLength = -1;

    // Decodes up to frames more frames, one pointer per channel: the count written, fewer only
    // where the stream ends (0 once it has ended), or -1 when the stream cannot be decoded.
    virtual int read (float* const* destination, int frames) = 0;

protected:
    int channelCount = 0;
    double rate = 0.0;
    std::int64_t claimed = 0;
};

// A stream whose header was read, or none when the file is not of that format.
std::unique_ptr<SampleStream> openFlacStream (const juce::File& file);
std::unique_ptr<SampleStream> openVorbisStream (const juce::File& file);

} // namespace vemla::orvek
