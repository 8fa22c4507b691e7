#pragma once
// The small controls of module panels, with the rack's mouse conventions: the right button runs
// an optional callback (the host-automation menu), a middle-button press alone is left to the
// rack view for panning, a knob turns with the wheel only over its circle, and Ctrl (Cmd) + wheel
// zooms the rack view everywhere.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vemla::orvek
{

class RackKnob : public juce::Slider
{
public:
    RackKnob();
    ~RackKnob() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;

    std::function<void()> onRightClick;

private:
    bool ignoreGesture = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RackKnob)
};

class RackButton : public juce::TextButton
{
public:
    RackButton();
    explicit RackButton (const juce::String& text);
    ~RackButton() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

    std::function<void()> onRightClick;

private:
    bool ignoreGesture = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RackButton)
};

// The round buttons of the grain panel. A left press held for a second runs onLongPress once, and
// the click that ends it sees longPressFired so it can stand aside. The hold is measured on the
// editor clock seam; the timer only wakes the check.
class GrainCitadelButton : public juce::Button, private juce::Timer
{
public:
    GrainCitadelButton();
    ~GrainCitadelButton() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    // The timer's check, public so that tests can run it with a stepped clock.
    void timerCallback() override;

    static constexpr double longPressMs = 1000.0;

    std::function<void()> onLongPress;
    std::function<void()> onRightClick;
    bool longPressFired = false;

private:
    bool leftGesture = false;
    double pressTime = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GrainCitadelButton)
};

} // namespace vemla::orvek
