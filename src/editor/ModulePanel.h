#pragma once
// One placed module's panel on the rack canvas: its face, one knob per parameter that the type
// shows as a knob, its port jacks, the remove button and the buttons its type needs. Knobs move
// the engine through the processor, one undo step and one host gesture per turn.

#include "editor/PanelControls.h"
#include "editor/PanelEdits.h"
#include "editor/PortJack.h"
#include "editor/RackCanvas.h"
#include "editor/SequencerPanelControls.h"
#include "engine/ModuleSnapshots.h"
#include "hosted/grain/GrainCitadelStatus.h"
#include "modules/dsp/PrismWavetableBank.h"
#include "panels/displays/FilterDisplay.h"
#include "panels/painting/SequencerPanelPaint.h"

#include <array>
#include <memory>
#include <vector>

namespace vemla::orvek
{

class RackCanvas::ModulePanel : public juce::Component, public juce::SettableTooltipClient
{
public:
    ModulePanel (RackCanvas& canvas, OrvekProcessor& processor, const ModulePlacement& placement);
    ~ModulePanel() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseMove (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void paint (juce::Graphics& g) override;
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;
    void resized() override;

    // Takes new values of the same module (same id and type), from the canvas's rack.
    void updateFromPlacement (const ModulePlacement& newPlacement);
    // Writes the texts and toggle states of the type's buttons from the placement copy.
    void refreshButtons();
    // Matrix sequencer: every control of its own from the panel bank.
    void refreshSequencerControls();

    // Sets one parameter as one user gesture: an undo step and a host gesture around the change,
    // the panel's copy updated when the processor took it, and a repaint.
    void setParameterFromPanel (std::uint8_t index, float value);

    // The module as this panel shows it, which every edit from its controls names.
    ShownModule shownModule() const;

    // Each writes one button's text and toggle state from the placement copy.
    void refreshRunButton();
    void refreshStepGateButton (int step);
    void updateResetModeButton();
    void refreshDirectionButton();
    void refreshSampleToggleButton (juce::Button& button, int parameterIndex, const juce::String& label);
    void refreshSliceButtons();
    void refreshCellButtons();

    // LOAD SAMPLE: the sample-file dialog of the sampler types.
    void chooseSampleFile();
    static juce::String sampleDialogTitle (ModuleType type, int selectedCell);
    // The selected slice or cell: parameter 0 rounded, limited to 0..7.
    int selectedSampleButton() const;

    // The panel's buttons other than the remove button that are children of this panel, in
    // creation order.
    std::vector<juce::Button*> typeButtons();

    RackCanvas& canvas;
    OrvekProcessor& processor;
    ModulePlacement placement;
    const ModuleDescriptor& descriptor;
    // Every write of the panel's own controls into its module.
    PanelEdits edits;

    std::array<GrainCitadelButton, 6> grainCitadelButtons;
    RackButton removeButton{ "X" };
    std::array<RackButton, 12> scaleDegreeButtons;
    std::array<RackButton, 4> channelMuteButtons;
    RackButton carouselRunButton, resetModeButton;
    std::array<RackButton, 8> carouselGateButtons;
    RackButton directionButton;
    RackButton loadSampleButton, loopButton, reverseButton;
    std::array<RackButton, 8> sampleSelectButtons;
    std::unique_ptr<juce::FileChooser> sampleFileChooser;

    std::vector<std::unique_ptr<RackKnob>> knobs;
    std::vector<std::uint8_t> knobParameterIndices;
    std::vector<std::unique_ptr<PortJack>> jacks;
    // The matrix sequencer's own controls and editing state (that type only).
    std::unique_ptr<SequencerPanelControls> sequencer;
    int hoveredCell = -1; // track * 16 + step under the pointer, -1 when none

    // Areas the painters draw into, set by resized(); empty when the type has none.
    juce::Rectangle<int> informationBounds, sampleDisplayBounds, filterOutputBounds;
    std::array<juce::Rectangle<int>, 4> functionDisplayBounds;

    // The last carousel record read successfully (voltage carousel only).
    CarouselSnapshot carouselSnapshotCache;
    // The last filter and phase canopy records read successfully (their types only).
    FilterSnapshotCaches filterSnapshotCaches;
    PhaseCanopySnapshot phaseCanopySnapshotCache;
    // The last records of these displays read whole, shown again when a read meets the writer.
    GrainCitadelStatus grainStatusCache;
    MemorySnapshot memorySnapshotCache;
    SidebandSnapshot sidebandSnapshotCache;
    PrismSnapshot prismSnapshotCache;
    HarmonicSnapshot harmonicSnapshotCache;
    // Until then (editor clock, ms) a press of TIME selects the grain mode.
    double grainModeSelectDeadline = 0.0;
    // The engine's wavetable bank, which the prism display draws its cycle from.
    std::shared_ptr<const PrismWavetableBank> prismBank;

    // The live displays paint() calls (panels/displays): each draws one family's display.
    void paintEnvelopeDisplay (juce::Graphics& g, juce::Rectangle<int> bounds);
    void paintCarouselDisplay (juce::Graphics& g, juce::Rectangle<int> bounds);
    void paintGrainDisplay (juce::Graphics& g);
    void paintModulationFxDisplay (juce::Graphics& g, juce::Rectangle<int> bounds);
    void paintPowerFxDisplay (juce::Graphics& g, juce::Rectangle<int> bounds);
    void paintFilterDisplay (juce::Graphics& g, juce::Rectangle<int> bounds);
    void paintPrismDisplay (juce::Graphics& g, juce::Rectangle<int> bounds);
    void paintHarmonicDisplay (juce::Graphics& g, juce::Rectangle<int> bounds);
    void paintPhaseCanopyDisplay (juce::Graphics& g, juce::Rectangle<int> bounds);
    void paintSidebandDisplay (juce::Graphics& g, juce::Rectangle<int> bounds);
    void paintMemoryDisplay (juce::Graphics& g, juce::Rectangle<int> bounds);
    void paintOutputReadout (juce::Graphics& g, juce::Rectangle<int> bounds);
    void paintSampleDisplay (juce::Graphics& g);
    void paintCurveDisplay (juce::Graphics& g);

    bool moduleDragActive = false;
    juce::Point<float> dragGrabOffset;

    // The areas that follow the engine (displays, lamps, meters), in panel coordinates.
    juce::RectangleList<int> liveAreas() const;
    // What lies under all else: face, title, category line and, with the flag, the information
    // box where the type draws nothing between them. While underLayerShown is set (by the image
    // cache, which put the under layer down itself), paint() leaves these out.
    void paintUnderLayer (juce::Graphics& g, bool withInformationBox);
    bool underLayerHoldsInformationBox() const;
    bool underLayerShown = false;

    // The status line's text from the engine's read-out, the parameters and the editing state.
    juce::String composeStatusText();

private:
    // The information box's display (or the status line and output readout) of this type.
    void paintInformationContent (juce::Graphics& g);
    std::vector<SequencerJackView> sequencerJackViews() const;

    void addKnob (int parameterIndex);
    void addTypeButton (RackButton& button, const juce::String& text, const juce::String& tooltip,
                        juce::uint32 onColour);
    bool parameterOn (int index) const;
    // The onClick, long-press and right-click handlers of the type's buttons.
    void wireButtonActions();
    bool flipParameter (int index);
    // The dialog's result: the chosen file goes to the sample slot (the selected cell's slot) of the
    // module shown when the dialog opened, while the live module is still that one.
    void loadChosenSample (const juce::File& file, const ShownModule& shown);
    void cycleGrainParameter (std::uint8_t index);
    void pulseGrainParameter (std::uint8_t index);

    std::vector<juce::Button*> shownTypeButtons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModulePanel)
};

} // namespace vemla::orvek
