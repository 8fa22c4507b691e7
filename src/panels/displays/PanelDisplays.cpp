// The display of each module type, tested in the order: envelope types, carousel, grain
// citadel, modulation effects, studio effects, then the filter and wide display types.

#include "panels/displays/PanelDisplays.h"

#include "panels/displays/FilterDisplay.h"
#include "workshop/WiringProfiles.h"

namespace vemla::orvek
{
namespace
{
bool isEnvelopeType (ModuleType type)
{
    return type == ModuleType::adsr || type == ModuleType::transientQuartet || type == ModuleType::contourBank
           || type == ModuleType::impulseTerrain;
}
} // namespace

PanelDisplay panelDisplayFor (ModuleType type)
{
    if (isEnvelopeType (type))
        return PanelDisplay::envelope;
    if (type == ModuleType::voltageCarousel)
        return PanelDisplay::carousel;
    if (type == ModuleType::grainCitadel)
        return PanelDisplay::grain;
    if (isModulationEffectType (type))
        return PanelDisplay::modulationEffect;
    if (isStudioEffectType (type))
        return PanelDisplay::studioEffect;
    if (isFilterDisplayType (type))
        return PanelDisplay::filter;
    switch (type)
    {
        case ModuleType::prismTable: return PanelDisplay::prism;
        case ModuleType::harmonicBasin: return PanelDisplay::harmonic;
        case ModuleType::phaseCanopy: return PanelDisplay::phaseCanopy;
        case ModuleType::sidebandWeave: return PanelDisplay::sideband;
        case ModuleType::memoryTerrace: return PanelDisplay::memory;
        default: return PanelDisplay::statusLine;
    }
}

bool showsActivityLamp (ModuleType type)
{
    return ! isEnvelopeType (type) && (int) type < 90;
}

} // namespace vemla::orvek
