#pragma once
// A plug-in's editor in a window on the current display (X, or the Windows desktop), and a picture of
// it: the editor opens, its timers run for a moment, and the window's pixels are written to a PNG file.

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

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

// Runs the message loop for a while (JUCE's own, and with it the plug-in's once its editor is open).
void pumpMessages (int milliseconds);

// The plug-in's editor in a window of its own at the screen's top-left, as a host shows it.
class EditorWindow
{
public:
    // width and height 0: the editor's own size. On failure error() says why and nothing is shown.
    EditorWindow (juce::AudioPluginInstance& plugin, int width, int height);
    ~EditorWindow();

    const juce::String& error() const { return failure; }
    juce::Rectangle<int> screenBounds() const;
    // The window's pixels as they are on the screen; an empty image and the error text on failure.
    juce::Image grab (juce::String& error) const;
    // Writes grab() to a PNG file; an error text for the user, empty on success.
    juce::String writePng (const juce::File& png) const;

private:
    struct Parts;
    std::unique_ptr<Parts> parts;
    juce::String failure;
};

// An error text for the user; empty on success.
juce::String snapshotEditor (juce::AudioPluginInstance& plugin, const juce::File& png, const SnapshotOptions& options);

} // namespace vemla::orvek::host
