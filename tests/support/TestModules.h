#pragma once
// Stand-in processing for a few module types, for tests of the engine's wiring and frame that
// must not depend on any type's real processing:
//   vca (3)           out 0 = in 0, record for record (voltages and channel count)
//   attenuverter (9)  out 0 = in 0 + 1 V on every channel of in 0
//   noise (8)         out 0 = four channels 1, 2, 3, 4 V; out 1 = 10.25 V; out 2 = NaN
//   lfo (4)           out 0 = a count of the samples since its voices last restarted
//   hostInlet (67)    out 0 and 1 = the host input words
//   audioOutput (7)   adds in 0 to the host output's left word and NaN to the right one
//   prismTable (25)   out 0 = a count kept in its type state (restarted by a preparation)
//   vco (1)           out 0 = a count kept in its type state (kept by a preparation)

#include "engine/RackEngine.h"

namespace vemla::orvek::testing
{

void installTestModules (RackEngine& engine);

} // namespace vemla::orvek::testing
