/*
 * Puts a stop callback in front of an input stream, and opens files behind it only when there is a
 * callback to ask.
 */
#include "core/StoppableInput.h"

namespace vemla::orvek
{

StoppableInput::StoppableInput (std::unique_ptr<juce::InputStream> sourceIn, std::function<bool()> shouldStopIn)
    : source (std::move (sourceIn)), shouldStop (std::move (shouldStopIn))
{
}

int StoppableInput::read (void* destination, int bytes)
{
    // Returns before the source is touched, so its position and isExhausted() stay as they were.
    if (shouldStop && shouldStop())
        return 0;
    return source->read (destination, bytes);
}

std::unique_ptr<juce::InputStream> openStoppableFile (const juce::File& file, const std::function<bool()>& shouldStop)
{
    auto input = std::make_unique<juce::FileInputStream> (file);
    if (! input->openedOk())
        return nullptr;
    if (! shouldStop)
        return input;
    return std::make_unique<StoppableInput> (std::move (input), shouldStop);
}

} // namespace vemla::orvek
