#pragma once
// Which live display a module type draws in its information box. Types without one show the
// status line and the output readout there instead.

#include "core/ModuleCatalogue.h"

namespace vemla::orvek
{

enum class PanelDisplay
{
    statusLine,
    envelope,
    carousel,
    grain,
    modulationEffect,
    studioEffect,
    filter,
    prism,
    harmonic,
    phaseCanopy,
    sideband,
    memory,
};

PanelDisplay panelDisplayFor (ModuleType type);

// The information box's activity lamp: every type but the envelope types, grain citadel and the
// six effects.
bool showsActivityLamp (ModuleType type);

} // namespace vemla::orvek
