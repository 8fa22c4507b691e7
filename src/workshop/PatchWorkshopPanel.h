#pragma once
// The patch workshop panel at the bottom of the editor: a title, five tabs (INSPIRE LAB, PATCH
// DOCTOR, LEARN, SCENES, PERFORM) over one scrolling content area, and a status line. It never
// edits the rack itself: every action is one processor call (one undo step), after which the panel
// re-reads the rack into its copy, rebuilds its controls and tells the editor. While showing, an
// 83 ms timer refreshes it whenever the processor's change sum moved. Every write names the
// document of the rack the panel showed (a drag: the one it showed when the drag began), so that
// a host's state or a patch load that arrived before the panel's refresh is never written over;
// a refused write refreshes the panel as its timer would.
//
// The shell is in PatchWorkshopPanel.cpp; each tab's controls and handlers are in a file of its
// own (PatchWorkshopInspire.cpp, PatchWorkshopDoctor.cpp, PatchWorkshopScenes.cpp,
// PatchWorkshopPerform.cpp). Texts and layouts come from WorkshopPanelModel and
// WorkshopPanelLayout.

#include "core/RackModel.h"
#include "workshop/PatchDoctor.h"
#include "workshop/WorkshopPanelLayout.h"
#include "workshop/WorkshopPanelModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vemla::orvek
{

class OrvekProcessor;

// Adds each text as an item with ids 1, 2, 3 ... (an empty text is skipped but uses up its id)
// and selects id 1 without a change notification.
void fillComboBox (juce::ComboBox& box, const std::vector<juce::String>& texts);
// Range with step (0 = continuous) and an editable 104 x 24 text box to the right.
void configureSlider (juce::Slider& slider, double minimum, double maximum, double step);

class PatchWorkshopPanel : public juce::Component, public juce::Timer, public juce::ListBoxModel
{
public:
    explicit PatchWorkshopPanel (OrvekProcessor& processor);
    ~PatchWorkshopPanel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override { listRowClicked (row); }
    void selectedRowsChanged (int lastRowSelected) override;

    // Modules and cables the rack canvas is asked to highlight; empty lists clear it.
    std::function<void (const std::vector<std::uint32_t>& moduleIds, const std::vector<std::uint32_t>& cableIds)>
        onHighlightRequest;
    // After every workshop edit of the rack; true only when the whole rack was replaced.
    std::function<void (bool replaced)> onPatchChanged;

    // The shell (tests call these as the controls would).
    int getActiveTab() const { return activeTab; }
    void setActiveTab (int tab);
    // Re-reads the rack when forced or when the change sum moved, and rebuilds every tab.
    void refresh (bool force);
    void setStatus (const juce::String& text);
    void notifyPatchChanged (bool replaced);
    void listRowClicked (int row);

    // INSPIRE LAB
    std::uint64_t parseSeed() const;
    void runNewPatch();
    void runVariation (int mode);
    // PATCH DOCTOR and LEARN
    void runAutoPatch();
    void recomputeFindings();
    void showLesson (int index);
    void updateLiveLine();
    // SCENES
    void storeScene (int scene);
    void recallScene (int scene);
    void clearScene (int scene);
    void applyMorphSettings();
    // PERFORM
    void saveMacroName (int macro);
    void fillMappingParameters();
    void applyMacroTarget (bool update);
    void removeMacroTarget();
    void selectMacroTarget (int row);
    void updateMacroButtons();

    OrvekProcessor& processor;
    RackState rackCopy;
    std::uint64_t lastChangeSum = 0;
    int activeTab = 0;
    int currentLesson = 0;
    int selectedTargetRow = -1;
    bool refreshing = false;
    std::array<juce::TextButton, numWorkshopTabs> tabButtons;
    juce::Label titleLabel;
    juce::Label statusLabel;
    juce::Viewport contentViewport;
    juce::Component contentComponent;
    juce::TextEditor capturedControlsText;
    std::array<std::vector<juce::Component*>, numWorkshopTabs> tabControls;
    std::vector<std::unique_ptr<juce::Label>> hintLabels;
    juce::ListBox workshopList;

    juce::ComboBox goalBox, modeBox, complexityBox;
    juce::TextEditor seedEditor;
    juce::TextButton newPatchButton{ "NEW PATCH" };
    std::array<juce::TextButton, 6> variationButtons;

    juce::TextButton checkButton{ "CHECK NOW" }, autoPatchButton{ "AUTO PATCH" };
    std::vector<DoctorFinding> findings;
    std::vector<PatchLesson> lessons;
    juce::TextEditor lessonText;
    juce::Label liveLabel;
    juce::TextButton previousButton{ "PREVIOUS" }, nextButton{ "NEXT" };

    std::array<juce::TextEditor, numWorkshopScenes> sceneNameEditors;
    std::array<juce::TextButton, numWorkshopScenes> storeButtons, recallButtons, clearButtons;
    juce::ComboBox sceneABox, sceneBBox, cvSourceBox;
    juce::ToggleButton morphToggle{ "ENABLE MORPH" };
    juce::Slider morphSlider, depthSlider;

    std::array<juce::Slider, numWorkshopMacros> macroSliders;
    std::array<juce::TextEditor, numWorkshopMacros> macroNameEditors;
    juce::ComboBox macroSelectBox, mappingModuleBox, mappingParameterBox;
    juce::Slider minSlider, maxSlider, curveSlider;
    juce::TextButton addTargetButton{ "ADD TARGET" }, updateTargetButton{ "UPDATE TARGET" },
        removeTargetButton{ "REMOVE TARGET" };
    std::vector<std::uint32_t> mappingModuleIds;
    std::vector<MorphCvSource> morphCvSources;

    // A drag on the morph slider, a macro knob or the depth slider: the document the panel showed
    // when it began, which every write of the drag names, and whether its host gesture opened.
    struct SliderDrag
    {
        std::optional<std::uint64_t> document;
        bool gestureOpen = false;
    };
    SliderDrag morphDrag, depthDrag;
    std::array<SliderDrag, numWorkshopMacros> macroDrags;

private:
    void addToTab (juce::Component& control, int tab, const juce::String& name);
    void addHintLabel (int tab, const juce::String& text);
    juce::Label& hintLabel (int index) { return *hintLabels[(size_t) index]; }
    // What Patch Doctor and the live line read: the engine's published output readings.
    OutputReader engineReader() const;

    // Each tab: its controls (created in tab order), its part of refresh, its layout, its rows.
    void createInspireControls();
    void createDoctorControls();
    void createLearnControls();
    void createScenesControls();
    void createPerformControls();
    void refreshScenes();
    void refreshPerform();
    void refreshMorphCv();
    // The morph slider's and the macro knobs' drags and moves: Rack Controls 56 to 64.
    void beginControlDrag (SliderDrag& drag, int hostControl);
    void moveControl (SliderDrag& drag, int hostControl, double value);
    void endControlDrag (SliderDrag& drag, int hostControl);
    void applyMorphSettings (std::uint64_t document);
    // After a workshop write: an applied one refreshes the panel and tells the editor; a refused
    // one refreshes the panel as its timer would, so that it shows the rack that is there.
    void showWrite (bool applied);
    void layoutActiveTab (juce::Rectangle<int> content);
    void paintLockRow (int row, juce::Graphics& g, int width, int height);
    void paintFindingRow (int row, juce::Graphics& g, int width, int height);
    void paintTargetRow (int row, juce::Graphics& g, int width, int height);
    void toggleLock (int row);
    // The chosen macro (0..7) of the mapping box; at least 0.
    int chosenMacro() const;
    const std::vector<MacroTarget>& chosenMacroTargets() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatchWorkshopPanel)
};

} // namespace vemla::orvek
