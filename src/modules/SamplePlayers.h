#pragma once
// The sample players: a triggerable clip with a voltage-addressed window and direction (clip-cell),
// a player that cuts one file into eight equal slices (slice-harbor) and an eight-pad one-shot bank
// with one file per pad (hit-constellation). They read the slot's bound samples and keep their
// voices in the slot's SamplePlayState; the audio belongs to the processor's decoded assets.

#include "modules/ModuleFrame.h"

namespace vemla::orvek
{

void processClipCell (ModuleContext& m) noexcept;
void processSliceHarbor (ModuleContext& m) noexcept;
void processHitConstellation (ModuleContext& m) noexcept;

// Folds a position that left the window [start, end) back into it by the window's length, in
// either direction; the result is always inside the window.
double wrapIntoWindow (double position, double start, double end) noexcept;

} // namespace vemla::orvek
