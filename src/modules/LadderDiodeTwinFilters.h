#pragma once
// Three driven filters: ladder-orvek, a four-stage saturating low-pass ladder with resonance fed
// back from its last stage; diode-ridge, a state-variable filter behind a drive that treats the
// two half-waves differently; twin-morph, two state-variable filters spread around one cutoff
// whose responses morph in opposite directions. Each publishes its cutoff and a display record.

#include "modules/ModuleFrame.h"
#include "modules/dsp/FilterSmoothers.h"

namespace vemla::orvek
{

struct LadderState
{
    LadderSmoothers smoothers;
    float stage1[maxChannels]{};
    float stage2[maxChannels]{};
    float stage3[maxChannels]{};
    float stage4[maxChannels]{};
};

// Each channel's integrators live in its ChannelState: ic2 (low-pass) in stateA, ic1 in stateB.
struct DiodeRidgeState
{
    FilterSmoothers smoothers;
};

struct TwinMorphState
{
    MorphFilterSmoothers smoothers;
    float ic1A[maxChannels]{};
    float ic2A[maxChannels]{};
    float ic1B[maxChannels]{};
    float ic2B[maxChannels]{};
};

void processLadderOrvek (ModuleContext& m) noexcept;
void processDiodeRidge (ModuleContext& m) noexcept;
void processTwinMorph (ModuleContext& m) noexcept;

} // namespace vemla::orvek
