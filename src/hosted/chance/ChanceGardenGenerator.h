#pragma once
// One chance-garden module: the gate section (T 1 to T 3) and the voltage section (X 1 to X 3
// and Y) drawing from the module's own random word, seeded from its module id so that its whole
// sequence follows from the id. Plain values only, so a pool holds it in place.

#include "hosted/chance/GateGenerator.h"
#include "hosted/chance/VoltageGenerator.h"

#include <array>
#include <cstdint>

namespace vemla::orvek
{

// One module's controls for one host sample.
struct ChanceGardenInputs
{
    float tClock = 0.0f;
    float xClock = 0.0f;
    float reset = 0.0f;
    float rate = 0.0f;
    float rateCv = 0.0f;
    float bias = 0.5f;
    float biasCv = 0.0f;
    float jitter = 0.0f;
    float jitterCv = 0.0f;
    float pulseWidth = 0.5f;
    float spread = 0.5f;
    float spreadCv = 0.0f;
    float steps = 0.5f;
    float stepsCv = 0.0f;
    float dejaVu = 0.0f;
    float level = 0.8f;
    std::int32_t length = 8;
    std::int32_t model = 0;
    std::int32_t range = 1;
    std::int32_t scale = 0;
    bool tClockPatched = false;
    bool xClockPatched = false;
    bool resetPatched = false;
};

struct ChanceGardenGenerator
{
    // Starts from scratch at the rate (held to 8,000..384,000 Hz) with the word seeded from the id.
    void prepare (double hostRate, std::uint32_t moduleId) noexcept;
    // T 1, T 2, T 3, X 1, X 2, X 3 and Y of this sample.
    std::array<float, 7> process (const ChanceGardenInputs& inputs) noexcept;

    // The module's own random word: its whole sequence follows from the module id.
    std::uint32_t randomState = 0;
    float sampleRate = 48000.0f;
    GateGenerator gates;
    VoltageGenerator voltages;
    std::array<std::uint8_t, 3> edges{}; // T CLOCK, X CLOCK, RESET
};

} // namespace vemla::orvek
