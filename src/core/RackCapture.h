#pragma once
// The rack as it is heard at one moment: host values, macros and the scene morph folded into the
// parameters, with the host value words they came from.

#include "core/RackModel.h"

#include <array>
#include <cstdint>

namespace vemla::orvek
{

struct RackCapture
{
    RackState state;
    std::array<std::uint64_t, numHostControls> hostValueWords{}; // each host control's valueWord
};

} // namespace vemla::orvek
