// What the host hears belongs to the document that was live when it was raised. An edit that starts
// a new document takes its undo step first, which collects the engine's feedback: a grain bank the
// engine reloaded moves TIME, and so the value of the Rack Control on TIME, in the older document.
// That value must not reach the host as one of the new document, or a VST3 host hands it back into
// the loaded patch. UNDO and REDO tell the host that the state changed, as every edit with an undo
// step does, so that the project asks to be saved.

#include "support/CitadelTimeBench.h"
#include "support/HostHearing.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
using Bench = CitadelTimeBench;
using Kind = HostHearing::Kind;

// Every value heard of the Rack Control is the live one, and so is its document.
void expectOnlyLiveValues (Bench& b, const HostHearing& hearing)
{
    const auto live = b.p().hostControls[(size_t) Bench::timeControl]->getValue();
    const auto document = b.p().rackStore.currentDocument();
    for (const auto& h : hearing.heardOf (Bench::timeControl))
    {
        if (h.kind != Kind::value)
            continue;
        EXPECT_FLOAT_EQ (h.value, live) << "a value of an older document";
        EXPECT_EQ (h.document, document);
    }
}

bool heardStateChange (const HostHearing& hearing, std::uint64_t document)
{
    for (const auto& h : hearing.heard())
        if (h.kind == Kind::stateChanged && h.document == document && h.onMessageThread)
            return true;
    return false;
}
} // namespace

// The patch file holds TIME 0.5 (Rack Control 05 at 1/6); the rack it replaces holds 1.0 and has a
// reloaded bank's TIME 2.0 waiting, which the load's undo step collects. Then the UNDO back across
// the documents, with a TIME of 3.0 waiting in the loaded one.
TEST (HostNotificationDocument, ANewDocumentsHostHearsNoValueOfTheOlderOne)
{
    Bench b;
    auto& p = b.p();
    TemporaryFolder folder;
    const auto file = folder.file ("slow.vemla");
    ASSERT_TRUE (p.setModuleParameter (Bench::citadel, Bench::timeParameter, 0.5f));
    ASSERT_EQ (p.savePatchFile (file), "");
    ASSERT_TRUE (p.setModuleParameter (Bench::citadel, Bench::timeParameter, 1.0f));
    ProcessorRig::pumpMessages (5);

    {
        b.feedbackWaits (2.0f);
        HostHearing hearing (p);
        ASSERT_EQ (p.loadPatchFile (file), "");
        ProcessorRig::pumpMessages (20);
        EXPECT_FLOAT_EQ (b.time(), 0.5f);
        EXPECT_FLOAT_EQ (p.hostControls[(size_t) Bench::timeControl]->getValue(), 0.5f / 3.0f);
        expectOnlyLiveValues (b, hearing);
        EXPECT_TRUE (heardStateChange (hearing, p.rackStore.currentDocument()))
            << "the load did not tell the host the state changed";
    }
    {
        // The older document's undo step took the first reloaded TIME with it.
        b.feedbackWaits (3.0f);
        HostHearing hearing (p);
        p.undo();
        ProcessorRig::pumpMessages (20);
        EXPECT_FLOAT_EQ (b.time(), 2.0f);
        EXPECT_FLOAT_EQ (p.hostControls[(size_t) Bench::timeControl]->getValue(), 2.0f / 3.0f);
        expectOnlyLiveValues (b, hearing);
        EXPECT_TRUE (heardStateChange (hearing, p.rackStore.currentDocument()));
    }
}

// An UNDO and a REDO within one document, and across two.
TEST (HostNotificationDocument, UndoAndRedoTellTheHostTheStateChanged)
{
    Bench b;
    auto& p = b.p();
    TemporaryFolder folder;
    const auto file = folder.file ("fast.vemla");
    ASSERT_EQ (p.savePatchFile (file), "");
    {
        const auto edit = p.beginEdit();
        p.pushUndoCheckpoint();
        ASSERT_TRUE (p.setModuleParameter (Bench::citadel, Bench::timeParameter, 2.5f));
    }
    ASSERT_EQ (p.loadPatchFile (file), "");
    ProcessorRig::pumpMessages (5);

    struct Step
    {
        const char* name;
        void (OrvekProcessor::*run)();
    };
    const Step steps[] = { { "UNDO of the load", &OrvekProcessor::undo },
                           { "UNDO of the knob", &OrvekProcessor::undo },
                           { "REDO of the knob", &OrvekProcessor::redo },
                           { "REDO of the load", &OrvekProcessor::redo } };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        HostHearing hearing (p);
        (p.*step.run)();
        ProcessorRig::pumpMessages (5);
        EXPECT_TRUE (heardStateChange (hearing, p.rackStore.currentDocument()));
    }
    EXPECT_FALSE (p.canRedo());
}
