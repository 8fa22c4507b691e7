#pragma once
// A decode stage that only reads (the hash, a codec's own loop over its input) asks whether it
// should stop at each read of its input: once asked, the input gives no more bytes without being
// exhausted, which the stage takes as a read error and ends. Its caller then sees why.

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace vemla::orvek
{

class StoppableInput final : public juce::InputStream
{
public:
    StoppableInput (std::unique_ptr<juce::InputStream> source, std::function<bool()> shouldStop);

    int read (void* destination, int bytes) override;
    bool isExhausted() override { return source->isExhausted(); }
    juce::int64 getTotalLength() override { return source->getTotalLength(); }
    juce::int64 getPosition() override { return source->getPosition(); }
    bool setPosition (juce::int64 position) override { return source->setPosition (position); }

private:
    std::unique_ptr<juce::InputStream> source;
    std::function<bool()> shouldStop;
};

// The file opened for reading, behind a StoppableInput when shouldStop is given; none when it
// cannot be opened.
std::unique_ptr<juce::InputStream> openStoppableFile (const juce::File& file, const std::function<bool()>& shouldStop);

} // namespace vemla::orvek
