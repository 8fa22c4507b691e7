#pragma once
// A picture of a plug-in's editor: the editor opens in a window on the current display (X, or the Windows desktop), its
// timers run for a moment, and the window's pixels are written to a PNG file.

#include <juce_audio_processors/juce_audio_processors.h>

namespace vemla::orvek::host
{

struct SnapshotOptions
{
    int width = 0; // 0: the editor's own size
    int height = 0;
    int settleMilliseconds = 1500; // how long the editor runs before the picture is taken
};

// True when any argument asks for a snapshot; such a run must call prepareForWindows first.
bool wantsEditorSnapshot (int argc, char* argv[]);
// Makes the program count as a windowed one before JUCE starts, so that JUCE installs its X error
// handlers (without them an X error ends the process).
void prepareForWindows();

// An error text for the user; empty on success.
juce::String snapshotEditor (juce::AudioPluginInstance& plugin, const juce::File& png, const SnapshotOptions& options);

} // namespace vemla::orvek::host
