#pragma once
// The engine of a slot that has no engine of its own yet: silence on both outputs.

#include "hosted/spectrum/MacroEngine.h"

namespace vemla::orvek::macro
{

class SilentEngine final : public Engine
{
public:
    void reset() noexcept override {}
    void render (const EngineBlock& block, float* main, float* aux) noexcept override
    {
        for (int i = 0; i < block.frames; ++i)
            main[i] = aux[i] = 0.0f;
    }
};

} // namespace vemla::orvek::macro
