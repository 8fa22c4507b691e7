#pragma once
// A WAV or AIFF file as JUCE's readers are let see it. The decoder finds the file's format and
// audio chunks, checks every format field it will use, and writes a header of its own from the
// checked values alone: JUCE's reader parses only that header, then reads the audio bytes the file
// holds, and no other byte. JUCE's parsers trust whatever a file declares (a depth they cannot
// read, a block align, a byte rate they divide by, metadata read by its counts), so none of a
// file's own header bytes reach them.
//
// The walk that finds the two chunks reads through a buffer, stays inside the container's own
// length and stops as soon as it has both: whatever comes after them is never read.

#include "core/SampleDecoding.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace vemla::orvek
{

enum class PcmContainer : std::uint8_t
{
    wav,  // RIFF or RF64 WAVE
    aiff, // FORM AIFF or AIFC
};

// The header the decoder wrote, then the file's audio bytes read at their own offset. A read of
// the file that gives fewer bytes than it should (a file cut while it is read) is noted: JUCE's
// readers would pad the difference with silence.
class PcmAudioStream final : public juce::InputStream
{
public:
    PcmAudioStream (juce::MemoryBlock header, std::unique_ptr<juce::InputStream> file, std::int64_t audioStart,
                    std::int64_t audioBytes);

    juce::int64 getTotalLength() override { return totalBytes; }
    bool isExhausted() override { return position >= totalBytes; }
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64 newPosition) override;
    int read (void* destination, int bytes) override;

    bool fellShort() const noexcept { return shortRead; }

private:
    juce::MemoryBlock header;
    std::unique_ptr<juce::InputStream> file;
    std::int64_t audioStart;
    std::int64_t totalBytes;
    std::int64_t position = 0;
    bool shortRead = false;
};

// What the decoder read of a WAV or AIFF file, every value checked.
struct PcmChunkView
{
    // The stream for JUCE's reader; none exactly when error is set.
    std::unique_ptr<PcmAudioStream> stream;
    // format: not a file of the container asked for, its format or audio chunk missing or not
    // fitting, or a format JUCE's reader does not read exactly; channels and sampleRate: as the
    // decoder's checks name them; cancelled: shouldExit stopped the walk. Checked in that order.
    SampleDecodeError error = SampleDecodeError::none;

    int channels = 0;
    int bitsPerSample = 0;          // 8, 16, 24 or 32
    bool floatingPoint = false;     // 32-bit IEEE float
    double sampleRate = 0.0;        // WAV's integer rate, or AIFF's 80-bit one as a double
    std::int64_t claimedFrames = 0; // as the header declares (WAV: the audio chunk's length in frames)
    std::int64_t heldFrames = 0;    // the whole frames the audio chunk holds in the file
};

// Reads the file's input as the container asks; the view's stream then reads the audio through
// it. The stream's header declares min(claimedFrames, heldFrames) frames, so JUCE's reader never
// reads past the audio the file holds. No input: format.
PcmChunkView openPcmChunks (std::unique_ptr<juce::InputStream> file, PcmContainer container,
                            const std::function<bool()>& shouldExit = {});

} // namespace vemla::orvek
