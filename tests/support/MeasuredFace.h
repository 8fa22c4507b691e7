#pragma once
// The face the tests measure text with: their text widths, worked layouts and reference pictures
// were all made with it (fonts-dejavu-core, which scripts/setup installs). The plug-in draws with
// the framework's default sans face, which a machine with other fonts resolves to another one
// (Liberation Sans comes first); so a test program that draws the editor makes this face the
// default for every font that asks for the default, the editor's and the framework's own widgets'
// (combo boxes, knob value boxes) alike.
//
// The name lives in the default look-and-feel, which goes when JUCE shuts down: pin it after the
// ScopedJuceInitialiser_GUI that the program's main holds for its whole run.

#include <juce_gui_basics/juce_gui_basics.h>

namespace vemla::orvek::testing
{

inline constexpr const char* measuredFaceFamily = "DejaVu Sans";

// The name pinned last through pinDefaultSansFace (empty: none).
inline juce::String& pinnedSansFamily()
{
    static juce::String family;
    return family;
}

// An empty name gives the choice back to the framework.
inline void pinDefaultSansFace (const juce::String& family = measuredFaceFamily)
{
    juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypefaceName (family);
    pinnedSansFamily() = family;
}

// The machine's own default sans face for the scope, as the plug-in has it; whatever was pinned
// comes back after.
class ScopedUnpinnedSansFace
{
public:
    ScopedUnpinnedSansFace() { pinDefaultSansFace ({}); }
    ~ScopedUnpinnedSansFace() { pinDefaultSansFace (saved); }

    ScopedUnpinnedSansFace (const ScopedUnpinnedSansFace&) = delete;
    ScopedUnpinnedSansFace& operator= (const ScopedUnpinnedSansFace&) = delete;

private:
    const juce::String saved = pinnedSansFamily();
};

} // namespace vemla::orvek::testing
