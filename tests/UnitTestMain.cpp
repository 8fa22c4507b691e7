// The unit tests' main keeps JUCE initialised for the whole run, so that the face the tests
// measure text with stays the default sans face whatever fonts the machine has; a test's own
// ScopedJuceInitialiser_GUI then shuts nothing down.
#include "support/MeasuredFace.h"

#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    vemla::orvek::testing::pinDefaultSansFace();
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
