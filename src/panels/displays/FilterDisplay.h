#pragma once
// The information box of the seven filter panels: header lines, a response plot with level and
// frequency scales, a legend and the output box. The model picks the engine's record when it
// is valid and otherwise the panel's own parameters; makeFilterDisplay lays out the scene.

#include "core/ModuleCatalogue.h"
#include "panels/displays/DisplayScene.h"
#include "panels/displays/FilterResponseModels.h"

#include <array>

namespace vemla::orvek
{

// The last records each snapshot-driven filter type read successfully; all start not valid.
struct FilterSnapshotCaches
{
    SaturatingFilterSnapshot ladderSnapshotCache, diodeSnapshotCache;
    TwinFilterSnapshot twinSnapshotCache;
    RidgeFilterSnapshot formantSnapshotCache, spectralSnapshotCache;
    ToneFilterSnapshot toneSnapshotCache;
};

bool isFilterDisplayType (ModuleType type) noexcept;

// The parameters' model at the processor's rate (48 kHz when it has none): channel count 0, valid.
FilterResponseModel filterModelFromParameters (ModuleType type, const float* parameters, double processorRate);

inline constexpr std::array<juce::uint32, 4> filterCurveColours{ 0xff8ed8b4, 0xffe6c178, 0xff87cde5, 0xffd5a2e8 };

// The curve names, also the labels of the outputs 0..3; three or four.
juce::StringArray filterCurveNames (const FilterResponseModel& model);

float filterPlotY (juce::Rectangle<float> plot, int lowDb, int highDb, double levelDb) noexcept;

struct FilterDisplayInput
{
    FilterResponseModel model;
    bool live = false;
    std::array<OutputReading, 4> outputs{};
    juce::Rectangle<int> box, outputBounds;
};

// The cascade vcf works from its display word, the others from their cache; a record that is
// not valid gives way to the parameters' model, and the display is then not live.
FilterDisplayInput filterDisplayInputFor (ModuleType type, const FilterDisplay& cascadeWord,
                                          const FilterSnapshotCaches& caches, const float* parameters,
                                          double processorRate);

DisplayScene makeFilterDisplay (const FilterDisplayInput& input);

} // namespace vemla::orvek
