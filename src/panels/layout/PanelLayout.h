#pragma once
// Where every child of a module panel goes, as free functions over the panel width, the knobs'
// parameter indices, the jacks' port descriptors and a label-width function. The result is a
// set of rectangles that the panel's resized() applies; nothing here touches a component.
//
// Two passes, as the panel runs them: the hand pass places the remove button and the controls of
// the hand-placed types; the row pass then places knob rows and labelled jack rows (or a type's
// fixed rectangles) and sets the areas the painters draw into. What the row pass positions
// replaces what the hand pass gave it.

#include "core/ModuleCatalogue.h"
#include "editor/EditorSeams.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <optional>
#include <vector>

namespace vemla::orvek
{

using PanelRect = juce::Rectangle<int>;

// One jack of a panel as the layout sees it: its address within its direction and its legend.
struct PanelJack
{
    int portIndex = 0;
    bool output = false;
    juce::String label;
};

// The rectangles of the type buttons, named after the panel members they belong to. A button
// whose type does not show it keeps an empty rectangle.
struct PanelButtonBounds
{
    std::array<PanelRect, 6> grainCitadelButtons;
    std::array<PanelRect, 12> scaleDegreeButtons;
    std::array<PanelRect, 4> channelMuteButtons;
    PanelRect carouselRunButton, resetModeButton;
    std::array<PanelRect, 8> carouselGateButtons;
    PanelRect directionButton, loadSampleButton, loopButton, reverseButton;
    std::array<PanelRect, 8> sampleSelectButtons;
};

// The matrix sequencer's header row and editing controls, named after the panel members they
// are for; the editing rows are set only when the panel has its editing knobs.
struct SequencerControlBounds
{
    PanelRect sequencerRunButton, recordButton;
    std::array<PanelRect, 8> patternButtons;
    PanelRect chainButton, chainOrderButton, copyPatternButton, pastePatternButton, mutateButton, patternUndoButton;
    PanelRect chainLengthKnob, patternRepeatsKnob;
    PanelRect rampUpButton, rampDownButton, triangleButton, randomShapeButton, sceneButton, sceneMuteButton;
    PanelRect stepPitchKnob, stepGateKnob, stepTimingKnob, stepVelocityKnob, stepProbabilityKnob, stepRatchetKnob;
    PanelRect stepGateButton, loopConditionButton, slideButton, skipButton;
    PanelRect trackLengthKnob, trackDivisionKnob, trackStartKnob, shiftEarlierButton, shiftLaterButton;
    PanelRect liveFillButton, captureFillButton, fillFourButton, clearTrackButton, copyTrackButton, pasteTrackButton;
    PanelRect trackMuteButton, trackSoloButton, trackDirectionButton, cvLinkButton;
    PanelRect modLaneValueKnob, modLaneButton, modSlewButton, modLengthButton, modDivisionButton, modCurveButton,
        modDirectionButton, modCopyButton, modPasteButton;
};

// The sequencer's controls; the editing rows only when withEditingControls.
SequencerControlBounds matrixSequencerControlBounds (bool withEditingControls);

struct PanelLayout
{
    PanelRect removeButton;
    // One entry per knob (knob-list order) and per jack (jack-list order); an empty optional
    // means the layout does not place that child and it keeps the bounds it had.
    std::vector<std::optional<PanelRect>> knobs, jacks;
    PanelButtonBounds buttons;
    SequencerControlBounds sequencerControls; // matrix sequencer only
    PanelRect informationBounds, sampleDisplayBounds, filterOutputBounds;
    std::array<PanelRect, 4> functionDisplayBounds;
    // The generic jack bay was lifted 22 px so that its bottom legends stay clear of the edges.
    bool jackBayRaised = false;
};

struct PanelLayoutRequest
{
    ModuleType type = ModuleType::midiCv;
    int width = 0;
    std::vector<int> knobParameters; // the parameter each knob edits, knob-list order
    std::vector<PanelJack> jacks;    // jack-list order (catalogue order)
    LabelWidthFunction labelWidth;   // text width in a font; the panel passes measureLabelWidth
};

// The whole layout of one panel: the hand pass, then the row pass.
PanelLayout layoutModulePanel (const PanelLayoutRequest& request);

// Knob rows of a type: each row lists parameter indices left to right. Hand-placed types have
// no rows; a type without knobs (and any value above 96) has neither rows nor the flag.
struct ControlRowSpec
{
    std::vector<std::vector<int>> rows;
    bool handPlaced = false;
};
ControlRowSpec controlRowSpecForType (ModuleType type);

// --- Jack rows ---------------------------------------------------------------------------------

inline constexpr float jackLegendFontHeight = 10.0f; // Bold
inline constexpr float minimumJackLegendWidth = 34.0f;

// A legend's width in Bold 10 pt, rounded up, never below 34.
float jackLegendWidth (const juce::String& label, const LabelWidthFunction& labelWidth);
// The width a labelled row of the jacks first..end-1 needs, from their legend widths.
float measureJackRowWidth (const std::vector<float>& legendWidths, int first, int end);
// 26 px jacks spread so that their legends span the panel 6 px in from each side.
std::vector<PanelRect> layoutLabelledJackRow (const std::vector<float>& legendWidths, int y, int width);
// The legend box under a jack, bounded by its neighbours in the same row (all = every jack of
// the panel) and, near the bottom, moved inside the 16 px side margins when the text fits.
PanelRect jackLabelBounds (PanelRect jack, const std::vector<PanelRect>& all, int width, float legendWidth);

// Even spreads of n jacks between x0 and x1: 24 px jacks, 26 px jacks, and 26 px jacks over the
// panel less 24 px on each side.
std::vector<PanelRect> layoutJackRow (int count, int y, int x0, int x1);
std::vector<PanelRect> layoutJackRowBetween (int count, int y, int x0, int x1);
std::vector<PanelRect> layoutInsetJackRow (int count, int y, int width);

// The inputs and the outputs, each as positions in the jack list, in jack-list order.
struct JackSplit
{
    std::vector<int> inputs, outputs;
};
JackSplit splitJacksByDirection (const std::vector<PanelJack>& jacks);

// The knob rectangle of a parameter on the modulation effects; empty for a parameter without one.
PanelRect controlSlotBounds (ModuleType type, int parameterIndex);

// --- Internals shared by the layout files ------------------------------------------------------

namespace panel_layout
{
// Gives the first knob editing parameter p the rectangle; nothing when no knob edits p.
void setKnobBoundsForParameter (PanelLayout& layout, const PanelLayoutRequest& request, int p, PanelRect bounds);
// Places the listed jacks (positions in the jack list) at the given rectangles, pairwise.
void placeJacks (PanelLayout& layout, const std::vector<int>& which, const std::vector<PanelRect>& bounds);
// One labelled row of the listed jacks at y.
void placeLabelledJackRow (PanelLayout& layout, const PanelLayoutRequest& request, const std::vector<int>& which,
                           int y);
// Centres x (26 px jacks at y), one per listed jack; jacks past the list of centres stay unplaced.
void placeJacksAtCentres (PanelLayout& layout, const std::vector<int>& which, const std::vector<int>& centres, int y);

bool isHandPassType (ModuleType type); // the twelve types with a hand layout
void layoutHandPass (PanelLayout& layout, const PanelLayoutRequest& request);
void layoutHandRowPass (PanelLayout& layout, const PanelLayoutRequest& request);
bool isEffectLayoutType (ModuleType type); // 86 and 90..96
void layoutEffectPanel (PanelLayout& layout, const PanelLayoutRequest& request);
} // namespace panel_layout

} // namespace vemla::orvek
