#pragma once
// Mouse events built for a component, as the mouse delivers them to it, for tests that drive a
// control's own mouse handlers without a window.

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace vemla::orvek::testing
{

// A mouse event on the target; the press happened at pressAt (the position when not given).
inline juce::MouseEvent mouseAt (juce::Component& target, juce::Point<float> position, juce::ModifierKeys mods,
                                 int clicks = 1, std::optional<juce::Point<float>> pressAt = {})
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (source, position, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &target, &target, now,
                             pressAt.value_or (position), now, clicks, pressAt.has_value());
}

inline const juce::ModifierKeys leftButton{ juce::ModifierKeys::leftButtonModifier };
inline const juce::ModifierKeys rightButton{ juce::ModifierKeys::rightButtonModifier };
inline const juce::ModifierKeys middleButton{ juce::ModifierKeys::middleButtonModifier };

} // namespace vemla::orvek::testing
