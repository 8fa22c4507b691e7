/*
 * Fills the table that sine() interpolates, its extra end entry sparing an index wrap.
 */
#include "hosted/spectrum/MacroOscillators.h"

namespace vemla::orvek::macro
{
namespace
{
std::array<float, sineTableSize + 1> makeSineTable()
{
    std::array<float, sineTableSize + 1> table{};
    for (int i = 0; i <= sineTableSize; ++i)
        table[(size_t) i] = (float) std::sin (6.283185307179586 * i / sineTableSize);
    // Rounded pi leaves sin(2 pi) slightly off zero; the copy closes the cycle exactly.
    table[sineTableSize] = table[0];
    return table;
}
} // namespace

const std::array<float, sineTableSize + 1> sineTable = makeSineTable();

} // namespace vemla::orvek::macro
