#pragma once
// The GRAIN CITADEL panel's live display: the status line in the information box, the input and
// output level lamps, the TIME and BANK lamp rows with their bank dots, the HOLD lamp, the
// captions over the six buttons and the brand label; and the toggle states the HOLD and MUTE
// buttons mirror, so they follow automation, CV and recalls.

#include "core/ModuleCatalogue.h"
#include "hosted/grain/GrainCitadelStatus.h"
#include "panels/displays/DisplayScene.h"

#include <array>

namespace vemla::orvek
{

struct GrainDisplayInputs
{
    GrainCitadelStatus status; // the last status read whole
    std::array<float, maxParameters> parameters{};
    juce::Rectangle<int> information;
    std::array<juce::Rectangle<int>, 6> buttons; // TIME, HOLD, TRIG, BANK, MUTE in, MUTE out
    bool modeSelectOpen = false;                 // a long press of TIME opened mode selection
    bool blinkOn = true;                         // the blink phase, see grainBlinkPhaseOn
};

struct GrainDisplayModel
{
    DisplayScene scene;
    bool holdOn = false, inputMuted = false, outputMuted = false; // the three buttons' toggles
};

// A slot that has not run yet reports nothing: mode, time, bank and hold then follow the knobs.
GrainCitadelStatus grainStatusShown (const GrainCitadelStatus& cached, const std::array<float, maxParameters>& parameters);

// "GRAIN  1s STEREO 16b  REC 0%  BANK A" and its variants.
juce::String grainStatusText (const GrainCitadelStatus& status, bool modeSelectOpen);

// Blinking lamps are lit for 250 ms, then dark for 250 ms, on the editor's millisecond clock.
bool grainBlinkPhaseOn (double milliseconds) noexcept;

// One round lamp with a dark ring, dimmed when unlit and with a highlight when lit.
void addGrainStatusLed (DisplayScene& scene, int centreX, int centreY, int diameter, bool lit, juce::Colour colour);

GrainDisplayModel grainCitadelDisplay (const GrainDisplayInputs& inputs);

} // namespace vemla::orvek
