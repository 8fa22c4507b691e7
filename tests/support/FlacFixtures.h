#pragma once
// FLAC files that JUCE's writer does not make, written straight through libFLAC's encoder: 8- and
// 32-bit samples and more than two channels; and crafted metadata that a hostile file may carry.

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace vemla::orvek::testing
{

// Writes the audio as FLAC of any channel count (1..8) and sample width (4..32 bits): each sample
// becomes round (x * (2^(bits - 1) - 1)). Throws when libFLAC refuses.
juce::File writeFlacThroughLibFlac (const juce::File& file, const juce::AudioBuffer<float>& audio, unsigned sampleRate,
                                    int bitsPerSample);

// A FLAC stream as libFLAC's encoder writes it, in pieces: "fLaC" and the metadata, then each
// frame's bytes from its header to its check (fixed blocks of blockSize frames). Joined, the pieces
// are the whole file.
struct FlacPieces
{
    std::vector<std::uint8_t> head;
    std::vector<std::vector<std::uint8_t>> frames;

    std::vector<std::uint8_t> joined() const;
};

// The audio encoded as writeFlacThroughLibFlac encodes it, kept in pieces.
FlacPieces encodeFlacPieces (const juce::AudioBuffer<float>& audio, unsigned sampleRate, int bitsPerSample,
                             unsigned blockSize = 4096);

// What a STREAMINFO block says about the audio; 0 keeps the original's value.
struct StreamInfoChange
{
    int channels = 0;
    int bitsPerSample = 0;
    unsigned sampleRate = 0;
};

// The FLAC file's bytes with a zero-length metadata block and then a second STREAMINFO inserted
// after the first one: a copy of it with the changes made. libFLAC fails its metadata pass at the
// zero-length block and delivers the second STREAMINFO with the first call for audio.
std::vector<std::uint8_t> withSecondStreamInfo (const std::vector<std::uint8_t>& flac, StreamInfoChange change);

} // namespace vemla::orvek::testing
