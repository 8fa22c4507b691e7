// Tests of the editor as a real window on an X display (run under xvfb-run). The program counts
// as a windowed one, so that JUCE installs its X error handlers before it opens the display. Text
// is measured with the face the tests were made with, whatever fonts the machine has.
#include "support/MeasuredFace.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
    juce::ScopedJuceInitialiser_GUI juce;
    vemla::orvek::testing::pinDefaultSansFace();
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
