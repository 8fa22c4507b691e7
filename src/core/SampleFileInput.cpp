/*
 * Turns reads at explicit offsets into a sequential stream, moving its position only after a full
 * read; the first stop or short read sets a flag that no call clears.
 */
#include "core/SampleFileInput.h"

#include <algorithm>

namespace vemla::orvek
{

SampleFileInput::SampleFileInput (const SampleFile& fileIn, std::int64_t lengthIn, std::function<bool()> shouldStopIn)
    : file (fileIn), length (lengthIn), shouldStop (std::move (shouldStopIn))
{
}

int SampleFileInput::read (void* destination, int bytes)
{
    // With length 100 and position 90, a request for 64 bytes gives 10; a negative request gives
    // 0.
    const auto count = (int) std::clamp<std::int64_t> (length - position, 0, std::max (bytes, 0));
    if (failed || count == 0)
        return 0;
    if (shouldStop && shouldStop())
    {
        failed = true;
        return 0;
    }
    const int got = file.readAt (position, destination, count);
    // The file held these bytes when it was opened: fewer now means it changed or failed.
    if (got < count)
    {
        failed = true;
        return 0;
    }
    position += got;
    return got;
}

bool SampleFileInput::setPosition (juce::int64 newPosition)
{
    if (failed)
        return false;
    position = std::clamp<std::int64_t> (newPosition, 0, length);
    return true;
}

} // namespace vemla::orvek
