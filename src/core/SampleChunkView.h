#pragma once
// A WAV or AIFF file as JUCE's readers are let see it: a plain header made from the file's format
// chunk, then the file's audio bytes and nothing else. The sample decoder uses none of a file's
// metadata, and JUCE's parsers of it trust what the file declares (a smpl chunk allocated by its
// length, MARK and COMT chunks read for as many entries as their first bytes count, an iXML chunk
// parsed past its end); no byte of any chunk but the format and the audio reaches them, wherever
// it stands. The walk that finds the two reads through a buffer, stays inside the container's own
// length and stops once it has both, so whatever follows the audio is never read.

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace vemla::orvek
{

// For a RIFF (WAV), RF64 or FORM (AIFF, AIFF-C) file: a stream of a RIFF header with its `fmt `
// and `data` chunks (RF64 shown as RIFF), or of a FORM header with its `COMM` and `SSND` chunks,
// each format chunk's body as the file has it, then the audio bytes the file holds. The audio
// chunk keeps the length the file declares (RF64's from its ds64 chunk): a length longer than the
// file is for the decoder's frame checks to see. None when the file cannot be opened, when its
// format or audio chunk is missing or does not fit, or when shouldExit says to stop. Any other
// container is given as the file itself.
std::unique_ptr<juce::InputStream> openAudioChunksOnly (const juce::File& file,
                                                        const std::function<bool()>& shouldExit = {});

} // namespace vemla::orvek
