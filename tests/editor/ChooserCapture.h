#pragma once
// File choosers caught instead of shown: the flags each was launched with and its callback, for
// the test to answer with the file the user picks.

#include "editor/EditorSeams.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace vemla::orvek::testing
{

struct ChooserCapture
{
    // Answers the one open dialog.
    void answer (const juce::File& chosen)
    {
        ASSERT_EQ (dialogs.size(), 1u);
        auto done = std::move (dialogs.front());
        dialogs.clear();
        done (chosen);
    }

    std::vector<std::function<void (const juce::File&)>> dialogs;
    std::vector<int> flags;
    ScopedEditorSeam<FileChooserLauncher> seam{ &EditorSeams::launchFileChooser,
                                                [this] (juce::FileChooser&, int launchFlags,
                                                        std::function<void (const juce::File&)> callback)
                                                {
                                                    flags.push_back (launchFlags);
                                                    dialogs.push_back (std::move (callback));
                                                } };
};

} // namespace vemla::orvek::testing
