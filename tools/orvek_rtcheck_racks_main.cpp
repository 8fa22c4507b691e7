// orvek-rtcheck-racks: writes the host states the real-time check renders (scripts/rtcheck) into
// a folder, one file per rack in rendering order; an empty file stands for the rack a new
// plug-in instance starts with.
#include "rtcheck/CheckRacks.h"

#include <iostream>

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: orvek-rtcheck-racks FOLDER\n";
        return 1;
    }
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    if (! folder.createDirectory())
    {
        std::cerr << "orvek-rtcheck-racks: cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    int index = 0;
    for (const auto& rack : vemla::orvek::rtcheck::makeCheckRacks())
    {
        const auto file = folder.getChildFile (juce::String (index++).paddedLeft ('0', 3) + "-"
                                               + rack.name.replaceCharacter (' ', '-') + ".state");
        file.deleteFile();
        juce::FileOutputStream out (file);
        if (! out.openedOk() || ! out.write (rack.hostState.getData(), rack.hostState.getSize()))
        {
            std::cerr << "orvek-rtcheck-racks: cannot write " << file.getFullPathName() << "\n";
            return 1;
        }
    }
    return 0;
}
