// Writes the fuzzers' seed corpus: a few patch streams and patch files that reach every kind of
// node and value. Run once after a format change: orvek_fuzz_seeds <corpus folder>.

#include "core/PatchFileContainer.h"
#include "core/PatchStream.h"
#include "core/PatchTree.h"
#include "core/RackStore.h"
#include "support/PatchFixtures.h"

#include <iostream>

using namespace vemla::orvek;

namespace
{
juce::MemoryBlock streamOf (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}

// The rich rack without its grain banks, which would make every seed over 200 KB.
RackState smallRichRack()
{
    auto rack = testing::normalisedRack (testing::makeRichRack());
    for (auto& placement : rack.placements)
        placement.grainBanks.reset();
    return rack;
}

juce::ValueTree oddTree()
{
    auto root = writePatchTree (RackState{});
    root.setProperty ("schema", 5, nullptr);
    juce::ValueTree module ("MODULE");
    module.setProperty ("id", (juce::int64) 3, nullptr);
    module.setProperty ("type", 90, nullptr);
    module.setProperty ("grainBank2", juce::MemoryBlock ("BGCV\1\0\1\0", 8), nullptr);
    module.setProperty ("p0", juce::Array<juce::var>{ 1, "two", 3.0, juce::var::undefined() }, nullptr);
    juce::ValueTree sample ("SAMPLE_ASSET");
    sample.setProperty ("slot", 1, nullptr);
    sample.setProperty ("location", "../x.wav", nullptr);
    sample.setProperty ("storage", 1, nullptr);
    module.appendChild (sample, nullptr);
    root.appendChild (module, nullptr);
    juce::ValueTree control ("HOST_CONTROL");
    control.setProperty ("slot", 63, nullptr);
    control.setProperty ("value", "0.5", nullptr);
    root.appendChild (control, nullptr);
    return root;
}

bool save (const juce::File& folder, const char* name, const juce::MemoryBlock& bytes)
{
    return folder.createDirectory() && folder.getChildFile (name).replaceWithData (bytes.getData(), bytes.getSize());
}

juce::MemoryBlock fileOf (const juce::MemoryBlock& payload, const juce::File& scratch)
{
    juce::MemoryBlock file;
    if (writePatchFileContainer (scratch, payload).isEmpty())
        scratch.loadFileAsData (file);
    scratch.deleteFile();
    return file;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: orvek_fuzz_seeds <corpus folder>\n";
        return 2;
    }
    const juce::File corpus (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const auto trees = corpus.getChildFile ("patch_tree");
    const auto files = corpus.getChildFile ("patch_file");

    const auto defaultRack = streamOf (writePatchTree (RackStore().copyState()));
    const auto richRack = writePatchStream (smallRichRack());
    const auto odd = streamOf (oddTree());
    auto schema7 = writePatchTree (RackStore().copyState());
    schema7.setProperty ("schema", 7, nullptr);

    const auto scratch = corpus.getChildFile ("scratch.vmopatch");
    const bool ok = save (trees, "default.bin", defaultRack) && save (trees, "rich.bin", richRack) &&
                    save (trees, "odd.bin", odd) && save (files, "default.vmopatch", fileOf (defaultRack, scratch)) &&
                    save (files, "rich.vmopatch", fileOf (richRack, scratch)) &&
                    save (files, "schema7.vmopatch", fileOf (streamOf (schema7), scratch));
    if (! ok)
        std::cerr << "could not write the corpus into " << corpus.getFullPathName() << "\n";
    return ok ? 0 : 1;
}
