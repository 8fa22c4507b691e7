#pragma once
// What a live display draws, as a list of items in drawing order: texts, filled and outlined
// shapes and stroked lines. The display models build scenes from engine records and parameters;
// paintDisplayScene is the one painter that draws any of them, so the models stay testable.

#include <juce_graphics/juce_graphics.h>

#include <variant>
#include <vector>

namespace vemla::orvek
{

struct SceneText
{
    juce::String text;
    juce::Rectangle<float> box;
    juce::Colour colour;
    float fontHeight = 10.0f;
    bool bold = false;
    juce::Justification justification = juce::Justification::centredLeft;
};

struct SceneShape
{
    enum class Kind
    {
        fillRect,
        fillRoundedRect,
        outlineRoundedRect,
        fillEllipse,
    };
    Kind kind = Kind::fillRect;
    juce::Rectangle<float> box;
    juce::Colour colour;
    float corner = 0.0f;
    float lineThickness = 1.0f;
};

// Straight lines through the points, stroked (mitered joints, butt ends).
struct ScenePath
{
    std::vector<juce::Point<float>> points;
    juce::Colour colour;
    float thickness = 1.0f;
};

using SceneItem = std::variant<SceneText, SceneShape, ScenePath>;

struct DisplayScene
{
    std::vector<SceneItem> items;

    void text (const juce::String& s, juce::Rectangle<float> box, juce::Colour colour, float fontHeight, bool bold,
               juce::Justification justification = juce::Justification::centredLeft);
    void fillRect (juce::Rectangle<float> box, juce::Colour colour);
    void fillRoundedRect (juce::Rectangle<float> box, float corner, juce::Colour colour);
    void outlineRoundedRect (juce::Rectangle<float> box, float corner, float thickness, juce::Colour colour);
    void fillEllipse (juce::Rectangle<float> box, juce::Colour colour);
    void strokePath (std::vector<juce::Point<float>> points, float thickness, juce::Colour colour);

    // Every text in drawing order, and the first text item whose string starts with prefix.
    juce::StringArray texts() const;
    const SceneText* findText (const juce::String& prefix) const;
    std::vector<const ScenePath*> paths() const;
    std::vector<const SceneShape*> shapes() const;
};

// An integer rectangle as the scene's float rectangle.
inline juce::Rectangle<float> sceneRect (int x, int y, int w, int h)
{
    return { (float) x, (float) y, (float) w, (float) h };
}

// Texts are shortened with an ellipsis when they do not fit.
void paintDisplayScene (juce::Graphics& g, const DisplayScene& scene);

} // namespace vemla::orvek
