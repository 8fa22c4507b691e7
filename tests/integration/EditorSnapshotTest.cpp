// The host's editor snapshot: the real plug-in's editor opened on a virtual display and written
// as a PNG (checked by sampling pixels at known points), and a clear failure without a display.
#include "../support/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
struct Run
{
    int exitCode = -1;
    juce::String output;
};

Run runHost (const juce::StringArray& arguments)
{
    juce::ChildProcess child;
    Run run;
    if (! child.start (arguments, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return run;
    run.output = child.readAllProcessOutput();
    if (child.waitForProcessToFinish (60000))
        run.exitCode = (int) child.getExitCode();
    return run;
}
} // namespace

TEST (EditorSnapshot, FailsClearlyWithoutADisplay)
{
    vemla::orvek::testing::TemporaryFolder folder ("orvek-snapshot");
    const auto png = folder.file ("editor.png");
    // env -u DISPLAY: the host sees no display at all.
    const auto run =
        runHost ({ "env", "-u", "DISPLAY", ORVEK_HOST_PROGRAM, "--editor-snapshot", png.getFullPathName() });
    EXPECT_EQ (run.exitCode, 1) << run.output;
    EXPECT_TRUE (run.output.contains ("no X display")) << run.output;
    EXPECT_FALSE (png.exists());

    EXPECT_EQ (runHost ({ ORVEK_HOST_PROGRAM, "--width", "900" }).exitCode, 1);
}

TEST (EditorSnapshot, WritesTheEditorWindowUnderAVirtualDisplay)
{
    const auto xvfbRun = juce::File ("/usr/bin/xvfb-run");
    ASSERT_TRUE (xvfbRun.existsAsFile()) << "xvfb-run is missing: scripts/setup installs xvfb and xauth";
    vemla::orvek::testing::TemporaryFolder folder ("orvek-snapshot");
    const auto png = folder.file ("editor.png");
    const juce::StringArray command{ xvfbRun.getFullPathName(),
                                     "-a",
                                     "-s",
                                     "-screen 0 1280x1024x24",
                                     ORVEK_HOST_PROGRAM,
                                     "--editor-snapshot",
                                     png.getFullPathName(),
                                     "--width",
                                     "1000",
                                     "--height",
                                     "700" };
    auto run = runHost (command);
    // Two virtual displays started at the same moment can pick the same number: try once more.
    if (run.exitCode != 0 && run.output.contains ("Xvfb failed to start"))
        run = runHost (command);
    ASSERT_EQ (run.exitCode, 0) << run.output;

    juce::ScopedJuceInitialiser_GUI juce;
    const auto image = juce::ImageFileFormat::loadFrom (png);
    ASSERT_TRUE (image.isValid());
    ASSERT_EQ (image.getWidth(), 1000);
    ASSERT_EQ (image.getHeight(), 700);

    auto near = [] (juce::Colour actual, juce::uint32 expected, int tolerance)
    {
        const juce::Colour e (expected);
        return std::abs (actual.getRed() - e.getRed()) <= tolerance &&
               std::abs (actual.getGreen() - e.getGreen()) <= tolerance &&
               std::abs (actual.getBlue() - e.getBlue()) <= tolerance;
    };
    // Below 1300 px the header has two rows and its last pixel row is the brass line at y = 85.
    EXPECT_TRUE (near (image.getPixelAt (500, 85), 0xff6f5134, 3)) << image.getPixelAt (500, 85).toString();
    // The window background at the top is the gradient's start, 0xff222527.
    EXPECT_TRUE (near (image.getPixelAt (2, 2), 0xff222527, 4)) << image.getPixelAt (2, 2).toString();
    // The rack view (from x = 244, y = 86 + 44 + 36) starts with the wood's left margin.
    const auto wood = image.getPixelAt (244 + 8, 166 + 200);
    EXPECT_GT (wood.getRed(), wood.getBlue() + 40) << wood.toString();
}
