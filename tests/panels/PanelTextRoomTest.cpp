// Texts on the panels that sit close together, probed in painted pixels: the matrix sequencer's
// lane legends above its pitch-output labels, and the knob value texts at their widest above the
// next row's captions on the tightly packed panels.

#include "editor/EditorFonts.h"
#include "editor/OrvekLookAndFeel.h"
#include "editor/PanelFixtures.h"
#include "editor/PanelSkin.h"
#include "editor/RackGeometry.h"

#include "core/RackStore.h"

#include <gtest/gtest.h>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
// A panel of one type alone, painted with the editor's look and feel.
struct LonePanel
{
    explicit LonePanel (ModuleType type, const std::function<void (ModulePlacement&)>& adjust = {})
    {
        addDefaultPatchModule (scratch, 40, type, 0, 0);
        if (adjust)
            adjust (scratch.placements.front());
        panel = std::make_unique<RackCanvas::ModulePanel> (*rig.canvas, *rig.rig.processor, scratch.placements.front());
        panel->setLookAndFeel (&lookAndFeel);
        panel->setBounds (modulePanelBounds (0, 0, (int) getModuleDescriptor (type).widthHp));
    }
    ~LonePanel() { panel->setLookAndFeel (nullptr); }

    juce::Image paint (juce::Rectangle<int> area) const { return panel->createComponentSnapshot (area, true, 1.0f); }

    PanelRig rig{ RackState{} };
    OrvekLookAndFeel lookAndFeel;
    RackState scratch;
    std::unique_ptr<RackCanvas::ModulePanel> panel;
};

int channelDistance (juce::Colour a, juce::Colour b)
{
    return std::abs ((int) a.getRed() - (int) b.getRed()) + std::abs ((int) a.getGreen() - (int) b.getGreen()) +
           std::abs ((int) a.getBlue() - (int) b.getBlue());
}

// The rows of an image area holding ink nearer to `colour` than to `other`.
std::vector<int> inkRows (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, juce::Colour other)
{
    std::vector<int> rows;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            const int d = channelDistance (p, colour);
            if (d < 80 && d < channelDistance (p, other))
            {
                rows.push_back (y);
                break;
            }
        }
    return rows;
}
} // namespace

// MOD 2..MOD 4 sit in the jack row above the bay of pitch outputs: each legend must end at least one
// blank pixel row above the P14..P16 label under it.
TEST (PanelTextRoom, SequencerLaneLegendsClearThePitchLabels)
{
    LonePanel p (ModuleType::matrixSequencer);
    const auto image = p.paint (p.panel->getLocalBounds());
    const auto legendColour = portKindColour (PortKind::gate), labelColour = portKindColour (PortKind::pitch);
    int checked = 0;
    for (const auto& jack : p.panel->jacks)
    {
        const auto address = jack->getJackAddress();
        if (address.isOutput == 0 || address.portIndex < 35)
            continue;
        const auto b = jack->getBounds();
        const juce::Rectangle<int> columns (b.getX() - 12, b.getBottom(), b.getWidth() + 24, 24);
        const auto legend = inkRows (image, columns, legendColour, labelColour);
        const auto label = inkRows (image, columns, labelColour, legendColour);
        ASSERT_FALSE (legend.empty()) << jack->getPortDescriptor().label;
        ASSERT_FALSE (label.empty()) << jack->getPortDescriptor().label;
        EXPECT_LT (legend.back() + 1, label.front()) << jack->getPortDescriptor().label;
        ++checked;
    }
    EXPECT_EQ (checked, 3);
}

// Every knob of the tightly packed panels set to its widest value text: the text is never cut (JUCE
// squeezes a text to 70 % of its width at most, then truncates it) and its ink ends above the ink
// of the captions below it.
TEST (PanelTextRoom, WidestKnobTextsFitAndClearTheCaptionsBelow)
{
    using T = ModuleType;
    for (const auto type : { T::voltagePalette, T::crossroadsMatrix, T::memoryGates, T::adsr, T::contourBank,
                             T::eventOrvek, T::impulseTerrain })
    {
        // The widest text of each knob, found on a first panel and set in the placement of a second.
        const auto widest = [type] (ModulePlacement& placement)
        {
            LonePanel probe (type);
            for (size_t k = 0; k < probe.panel->knobs.size(); ++k)
            {
                auto& knob = *probe.panel->knobs[k];
                const auto range = knob.getRange();
                double best = range.getStart();
                float bestWidth = -1.0f;
                for (int i = 0; i <= 400; ++i)
                {
                    const double v = range.getStart() + range.getLength() * i / 400.0;
                    const float width = editorFont (15.0f, false).getStringWidthFloat (knob.getTextFromValue (v));
                    if (width > bestWidth)
                        bestWidth = width, best = v;
                }
                placement.parameters[probe.panel->knobParameterIndices[k]] = (float) best;
            }
        };
        LonePanel p (type, widest);
        auto& panel = *p.panel;
        const auto name = getModuleDescriptor (type).displayName;

        juce::Image captions (juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);
        {
            juce::Graphics g (captions);
            g.setFont (editorFont (10.0f, true));
            for (size_t k = 0; k < panel.knobs.size(); ++k)
                if (const auto parameter = getParameterDescriptor (type, panel.knobParameterIndices[k]))
                {
                    const auto knob = panel.knobs[k]->getBounds();
                    g.drawFittedText (parameter->label, knob.getX() - 2, knob.getY() - 13, knob.getWidth() + 4, 13,
                                      juce::Justification::centred, 1);
                }
        }

        for (auto& knob : panel.knobs)
        {
            juce::Label* box = nullptr;
            for (auto* child : knob->getChildren())
                if (auto* label = dynamic_cast<juce::Label*> (child))
                    box = label;
            if (box == nullptr || ! box->isVisible())
                continue;
            const auto text = box->getText();
            const auto textWidth = box->getFont().getStringWidthFloat (text);
            EXPECT_LE (textWidth * 0.7f, (float) box->getBorderSize().subtractedFrom (box->getLocalBounds()).getWidth())
                << name << ": " << text;

            // The text's ink: what changes when its box is hidden.
            const auto area = panel.getLocalArea (box, box->getLocalBounds()).withHeight (box->getHeight() + 20);
            const auto shown = p.paint (area);
            box->setVisible (false);
            const auto hidden = p.paint (area);
            box->setVisible (true);
            for (int x = 0; x < area.getWidth(); ++x)
            {
                int inkBottom = -1;
                for (int y = 0; y < box->getHeight(); ++y)
                    if (channelDistance (shown.getPixelAt (x, y), hidden.getPixelAt (x, y)) > 60)
                        inkBottom = y;
                if (inkBottom < 0)
                    continue;
                for (int y = 0; y < area.getHeight(); ++y)
                    if (captions.getPixelAt (area.getX() + x, area.getY() + y).getAlpha() > 60)
                    {
                        EXPECT_LT (inkBottom + 1, y) << name << ": " << text << " at x " << area.getX() + x;
                        break;
                    }
            }
        }
    }
}
