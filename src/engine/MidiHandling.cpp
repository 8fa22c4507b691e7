#include "engine/RackEngine.h"

namespace vemla::orvek
{

void RackEngine::handleMidiEvent (const RackMidiEvent&) {}

} // namespace vemla::orvek
