#pragma once
// A fresh folder under the system's temporary folder, deleted with everything in it. CTest runs
// test cases as parallel processes, so the name carries a random part from the system's generator: two
// cases never share (or delete) each other's folder.

#include <juce_core/juce_core.h>

namespace vemla::orvek::testing
{

class TemporaryFolder
{
public:
    explicit TemporaryFolder (const juce::String& prefix = "orvek-test")
    {
        auto base = juce::File::getSpecialLocation (juce::File::tempDirectory);
        do
            folder = base.getChildFile (prefix + "-"
                                        + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
        while (folder.exists());
        folder.createDirectory();
    }

    ~TemporaryFolder() { folder.deleteRecursively(); }

    TemporaryFolder (const TemporaryFolder&) = delete;
    TemporaryFolder& operator= (const TemporaryFolder&) = delete;

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }
    const juce::File& path() const noexcept { return folder; }

private:
    juce::File folder;
};

} // namespace vemla::orvek::testing
