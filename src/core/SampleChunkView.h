#pragma once
// A WAV or AIFF file as JUCE's readers are let see it: its format and audio chunks only. The sample
// decoder uses none of a file's metadata, and JUCE's parsers of it trust what the file declares
// (a smpl chunk allocated by its length, an iXML chunk parsed past its end, MARK and COMT chunks
// read for as many entries as their first bytes count, a cate chunk's tags read past its buffer):
// every other chunk's id reads as "JUNK", which the readers skip. A chunk longer than the bytes
// after it refuses the file, but the audio's, whose length is checked against the file as frames
// are (a chunk after it is then out of reach).

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vemla::orvek
{

// The file as a stream JUCE's readers may open; the file itself for any other container; none
// when the file cannot be opened or a chunk does not fit in it.
std::unique_ptr<juce::InputStream> openAudioChunksOnly (const juce::File& file);

// Where the ids of the chunks to hide start in a RIFF (WAV, RF64) or FORM (AIFF) file, or nothing
// when a chunk does not fit in it. Other containers hide nothing.
std::optional<std::vector<std::int64_t>> metadataChunkIds (juce::InputStream& in);

} // namespace vemla::orvek
