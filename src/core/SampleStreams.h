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
    // The length the header claims; unknownLength when it gives none (a FLAC total of 0), to be
    // read to the stream's end; untoldLength when the codec cannot tell it though audio follows.
    std::int64_t claimedFrames() const noexcept { return claimed; }
    static constexpr std::int64_t unknownLength = -1;
    static constexpr std::int64_t untoldLength = -2;

    // Decodes up to frames more frames, one pointer per channel (channels() of them, fixed when the
    // stream opened): the count written, fewer only where the stream ends (0 once it has ended),
    // or -1 when the stream cannot be decoded; damaged() then tells whether its data is broken.
    virtual int read (float* const* destination, int frames) = 0;
    bool damaged() const noexcept { return dataDamaged; }

protected:
    int channelCount = 0;
    double rate = 0.0;
    std::int64_t claimed = 0;
    bool dataDamaged = false;
};

// A stream over the input (a file, or any other) whose header was read, or none when the input is
// missing, not of that format or its header cannot be trusted (metadata the codec fails on, a
// shape that changes after the first header). An input that stops giving bytes before it is
// exhausted ends the stream as unreadable (-1, not damaged).
std::unique_ptr<SampleStream> openFlacStream (std::unique_ptr<juce::InputStream> input);
std::unique_ptr<SampleStream> openVorbisStream (std::unique_ptr<juce::InputStream> input);

} // namespace vemla::orvek
