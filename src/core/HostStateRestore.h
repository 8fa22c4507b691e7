#pragma once
// What the plug-in's VST3 wrapper asks of the processor beyond juce::AudioProcessor: a restore of
// the host's state that says whether it took the bytes, so that the wrapper can refuse a state it
// cannot read instead of reporting it restored. The framework's setStateInformation returns nothing.

namespace vemla::orvek
{

class CheckedStateRestore
{
public:
    // Restores the rack from the host's bytes; false, with nothing changed, when they hold no
    // readable rack.
    virtual bool restoreHostState (const void* data, int sizeInBytes) = 0;

protected:
    ~CheckedStateRestore() = default;
};

} // namespace vemla::orvek
