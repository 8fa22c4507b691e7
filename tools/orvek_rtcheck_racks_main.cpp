// orvek-rtcheck-racks: writes the plug-in states the real-time check renders (scripts/rtcheck) into
// a folder, one file per rack in rendering order; an empty file stands for the rack a new
// plug-in instance starts with. With --hosted, the racks the Windows check compares
// (scripts/test-windows): one per hosted type and one holding every hosted type. With
// --sample-paths, the racks whose sample paths the Windows check opens, and their sample files,
// named under HOST_FOLDER (the folder as the host sees it). With --unhashed-samples, the racks the
// host-call tests restore to have the plug-in decode files, and their files; beside each such
// state, a .sha256 file lists the hashes the plug-in finds, one a line. With --knob-rack, the
// rack the host-call tests drag a knob of, and beside it a .knob file with the knob's centre in
// the editor ("x y").
#include "rtcheck/CheckRacks.h"
#include "rtcheck/KnobRack.h"

#include <juce_events/juce_events.h>

#include <iostream>

int main (int argc, char* argv[])
{
    const juce::String mode = argc > 1 ? argv[1] : "";
    const bool hosted = argc == 3 && mode == "--hosted";
    const bool samplePaths = argc == 4 && mode == "--sample-paths";
    const bool unhashed = argc == 3 && mode == "--unhashed-samples";
    const bool knob = argc == 3 && mode == "--knob-rack";
    if (argc != 2 && ! hosted && ! samplePaths && ! unhashed && ! knob)
    {
        std::cerr << "usage: orvek-rtcheck-racks [--hosted | --unhashed-samples | --knob-rack] FOLDER\n"
                     "       orvek-rtcheck-racks --sample-paths FOLDER HOST_FOLDER\n";
        return 1;
    }
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[samplePaths ? 2 : argc - 1]);
    if (! folder.createDirectory())
    {
        std::cerr << "orvek-rtcheck-racks: cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    int index = 0;
    using namespace vemla::orvek::rtcheck;
    if (knob)
    {
        const juce::ScopedJuceInitialiser_GUI gui;
        try
        {
            const auto knobRack = makeKnobRack();
            const auto file = folder.getChildFile ("000-" + knobRack.rack.name.replaceCharacter (' ', '-') + ".state");
            if (! file.replaceWithData (knobRack.rack.hostState.getData(), knobRack.rack.hostState.getSize()) ||
                ! file.withFileExtension ("knob").replaceWithText (juce::String (knobRack.knobCentre.x) + " " +
                                                                       juce::String (knobRack.knobCentre.y) + "\n",
                                                                   false, false, "\n"))
            {
                std::cerr << "orvek-rtcheck-racks: cannot write " << file.getFullPathName() << "\n";
                return 1;
            }
        }
        catch (const std::exception& e)
        {
            std::cerr << "orvek-rtcheck-racks: " << e.what() << "\n";
            return 1;
        }
        return 0;
    }
    const auto racks = samplePaths ? makeSamplePathRacks (folder, argv[3])
                       : hosted    ? makeHostedRacks()
                       : unhashed  ? makeUnhashedSampleRacks (folder)
                                   : makeCheckRacks();
    for (const auto& rack : racks)
    {
        if (! rack.whole)
        {
            std::cerr << "orvek-rtcheck-racks: the plug-in would drop modules or cables of the " << rack.name << "\n";
            return 1;
        }
        const auto file = folder.getChildFile (juce::String (index++).paddedLeft ('0', 3) + "-" +
                                               rack.name.replaceCharacter (' ', '-') + ".state");
        file.deleteFile();
        juce::FileOutputStream out (file);
        if (! out.openedOk() || ! out.write (rack.hostState.getData(), rack.hostState.getSize()))
        {
            std::cerr << "orvek-rtcheck-racks: cannot write " << file.getFullPathName() << "\n";
            return 1;
        }
        juce::String hashes;
        for (const auto& hash : rack.sampleHashes)
            hashes << hash << "\n";
        if (hashes.isNotEmpty() && ! file.withFileExtension ("sha256").replaceWithText (hashes, false, false, "\n"))
        {
            std::cerr << "orvek-rtcheck-racks: cannot write the hashes beside " << file.getFullPathName() << "\n";
            return 1;
        }
    }
    return 0;
}
