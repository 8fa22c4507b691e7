#pragma once
// A view of an open sample file for one reader (a codec, the chunk walk, JUCE's PCM reader, the
// hash), with a position of its own, over the length the file had when it was opened. Each read
// first asks whether to stop. Once asked, the view is stopped for good: reads give nothing while
// the view is not exhausted and seeks are refused, which every reader takes as a failed read and
// ends on. A read the system fails ends the view the same way.

#include "core/SampleFile.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace vemla::orvek
{

class SampleFileInput final : public juce::InputStream
{
public:
    // The file outlives the view; shouldStop may be empty.
    SampleFileInput (const SampleFile& file, std::int64_t length, std::function<bool()> shouldStop = {});

    int read (void* destination, int bytes) override;
    bool isExhausted() override { return ! failed && position >= length; }
    juce::int64 getTotalLength() override { return length; }
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64 newPosition) override;

private:
    const SampleFile& file;
    std::int64_t length;
    std::function<bool()> shouldStop;
    std::int64_t position = 0;
    bool failed = false;
};

} // namespace vemla::orvek
