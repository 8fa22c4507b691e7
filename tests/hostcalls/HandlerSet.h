// The host's component handler set on an instance's controller for as long as this lives.
#pragma once

#include "Plugin.h"

namespace vemla::orvek::hostcalls
{
struct HandlerSet
{
    HandlerSet (Instance& instanceIn, Vst::IComponentHandler& handler) : instance (instanceIn)
    {
        if (instance.controller->setComponentHandler (&handler) != kResultTrue)
            throw SetupError ("the controller refuses the host's component handler");
    }
    ~HandlerSet() { instance.controller->setComponentHandler (nullptr); }
    HandlerSet (const HandlerSet&) = delete;
    HandlerSet& operator= (const HandlerSet&) = delete;
    Instance& instance;
};
} // namespace vemla::orvek::hostcalls
