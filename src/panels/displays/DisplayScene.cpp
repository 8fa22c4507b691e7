/*
 * Records drawing calls as a list of plain items and later replays that list on a juce::Graphics.
 * Each adding method appends one item, so call order is drawing order and later items cover
 * earlier ones. The query methods look into the list without needing a graphics context.
 * paintDisplayScene hands each item to the paintItem overload for its type, which sets its own
 * colour, so no colour carries over from one item to the next.
 */
#include "panels/displays/DisplayScene.h"

#include "editor/EditorFonts.h"
#include "editor/ShapeClip.h"

namespace vemla::orvek
{

void DisplayScene::text (const juce::String& s, juce::Rectangle<float> box, juce::Colour colour, float fontHeight,
                         bool bold, juce::Justification justification)
{
    items.emplace_back (SceneText{ s, box, colour, fontHeight, bold, justification });
}

void DisplayScene::fillRect (juce::Rectangle<float> box, juce::Colour colour)
{
    // Corner and line thickness keep their defaults of 0 and 1, as a plain rectangle uses neither
    // when painted.
    items.emplace_back (SceneShape{ SceneShape::Kind::fillRect, box, colour });
}

void DisplayScene::fillRoundedRect (juce::Rectangle<float> box, float corner, juce::Colour colour)
{
    items.emplace_back (SceneShape{ SceneShape::Kind::fillRoundedRect, box, colour, corner });
}

void DisplayScene::outlineRoundedRect (juce::Rectangle<float> box, float corner, float thickness, juce::Colour colour)
{
    items.emplace_back (SceneShape{ SceneShape::Kind::outlineRoundedRect, box, colour, corner, thickness });
}

void DisplayScene::fillEllipse (juce::Rectangle<float> box, juce::Colour colour)
{
    items.emplace_back (SceneShape{ SceneShape::Kind::fillEllipse, box, colour });
}

void DisplayScene::strokePath (std::vector<juce::Point<float>> points, float thickness, juce::Colour colour)
{
    items.emplace_back (ScenePath{ std::move (points), colour, thickness });
}

juce::StringArray DisplayScene::texts() const
{
    juce::StringArray all;
    for (const auto& item : items)
        if (const auto* t = std::get_if<SceneText> (&item))
            all.add (t->text);
    return all;
}

// Returns null when no text matches. The pointer refers into items, so adding another item can
// invalidate it.
const SceneText* DisplayScene::findText (const juce::String& prefix) const
{
    for (const auto& item : items)
        if (const auto* t = std::get_if<SceneText> (&item); t != nullptr && t->text.startsWith (prefix))
            return t;
    return nullptr;
}

// The pointers refer into items, in drawing order, and have the same lifetime limit as the one
// from findText.
std::vector<const ScenePath*> DisplayScene::paths() const
{
    std::vector<const ScenePath*> all;
    for (const auto& item : items)
        if (const auto* p = std::get_if<ScenePath> (&item))
            all.push_back (p);
    return all;
}

std::vector<const SceneShape*> DisplayScene::shapes() const
{
    std::vector<const SceneShape*> all;
    for (const auto& item : items)
        if (const auto* s = std::get_if<SceneShape> (&item))
            all.push_back (s);
    return all;
}

namespace
{
void paintItem (juce::Graphics& g, const SceneText& t)
{
    g.setColour (t.colour);
    g.setFont (editorFont (t.fontHeight, t.bold));
    g.drawText (t.text, t.box, t.justification, true);
}

void paintItem (juce::Graphics& g, const SceneShape& s)
{
    g.setColour (s.colour);
    // A plain rectangle is filled directly and needs no clip, so it returns before paintWithin.
    if (s.kind == SceneShape::Kind::fillRect)
    {
        g.fillRect (s.box);
        return;
    }
    // The other shapes are paths, filled inside a clip around them (ShapeClip.h).
    paintWithin (g, s.box.expanded (s.lineThickness),
                 [&]
                 {
                     switch (s.kind)
                     {
                     // Handled above; the case stays so that the switch names all the kinds.
                     case SceneShape::Kind::fillRect:
                         return;
                     case SceneShape::Kind::fillRoundedRect:
                         g.fillRoundedRectangle (s.box, s.corner);
                         return;
                     case SceneShape::Kind::outlineRoundedRect:
                         // The stroke is centred on the box edge, so half its thickness lies
                         // outside the box. The clip is widened by the full thickness and
                         // therefore does not cut it.
                         g.drawRoundedRectangle (s.box, s.corner, s.lineThickness);
                         return;
                     case SceneShape::Kind::fillEllipse:
                         g.fillEllipse (s.box);
                         return;
                     }
                 });
}

void paintItem (juce::Graphics& g, const ScenePath& p)
{
    // front() on an empty vector is undefined, so a path without points has to stop here.
    if (p.points.empty())
        return;
    juce::Path path;
    path.startNewSubPath (p.points.front());
    for (size_t i = 1; i < p.points.size(); ++i)
        path.lineTo (p.points[i]);
    g.setColour (p.colour);
    // Mitered corners reach at most a few widths past the points.
    paintWithin (g, path.getBounds().expanded (3.0f * p.thickness),
                 [&]
                 {
                     g.strokePath (path, juce::PathStrokeType (p.thickness, juce::PathStrokeType::mitered,
                                                               juce::PathStrokeType::butt));
                 });
}
} // namespace

// std::visit picks the paintItem overload at compile time, so a new type in SceneItem needs an
// overload of its own before this builds.
void paintDisplayScene (juce::Graphics& g, const DisplayScene& scene)
{
    for (const auto& item : scene.items)
        std::visit ([&g] (const auto& x) { paintItem (g, x); }, item);
}

} // namespace vemla::orvek
