// The knob rows of each module type: parameter indices from left to right, rows from the top.
// Every parameter of a row-laid type appears exactly once.

#include "panels/layout/PanelLayout.h"

#include <initializer_list>

namespace vemla::orvek
{
namespace
{
using Rows = std::vector<std::vector<int>>;

// The case numbers are the integer values of ModuleType, and the entries are that module's
// parameter indices. Renumbering either side without editing this table puts knobs in the wrong
// places. Indices need not ascend: type 11 starts its top row with parameter 1 and puts parameter
// 0 third.
Rows rowsFor (int t)
{
    switch (t)
    {
        case 0: case 67: return { { 0 } };
        case 1: return { { 0, 1, 2 }, { 3, 4 } };
        case 2: case 19: return { { 0 }, { 1, 2, 3 } };
        case 3: case 53: return { { 0 }, { 1, 2 } };
        case 4: return { { 0, 1 }, { 2 } };
        case 5: return { { 0, 1, 2, 3 }, { 4 } };
        case 6: return { { 0, 1 }, { 2, 3, 4 } };
        case 7: case 20: case 22: case 37: case 69: return { { 0, 1 } };
        case 8: case 9: return { { 0 }, { 1 } };
        case 11: return { { 1, 2, 0, 3 }, { 4, 6, 5 }, { 7, 9, 10, 11, 8 } };
        case 12: return { { 0, 2, 3, 4, 1 }, { 5, 6, 7 }, { 8, 9, 10 } };
        case 13: return { { 0, 1, 5, 4, 11 }, { 2, 3, 7 }, { 9, 6, 8, 10 } };
        case 14: return { { 0, 3, 1, 5, 2 }, { 4, 6, 7, 10 }, { 8, 9 } };
        case 15: return { { 0, 2, 8, 6, 1 }, { 3, 4, 5, 7, 10 }, { 9, 11 } };
        case 16: return { { 4, 0, 1 }, { 2, 3, 7 }, { 5, 6 } };
        case 17: return { { 0, 1, 2, 3, 11 }, { 4, 5, 6, 7 }, { 8, 9, 10 } };
        case 21: case 55: case 56: return { { 0, 1 }, { 2, 3 } };
        case 24: return { { 0, 1, 5, 6 }, { 2, 3, 14, 4, 7, 8, 15, 9 }, { 10, 11, 12, 13 } };
        case 26: return { { 0, 1, 2 }, { 3, 4, 5, 6, 7 } };
        case 29: case 32: return { { 0, 2, 4, 6 }, { 1, 3, 5, 7 } };
        case 34: return { { 0, 2 }, { 1, 3 } };
        case 35: return { { 0, 1, 2, 3, 4 }, { 5, 6, 7, 8, 9 } };
        case 36: return { { 0, 2, 3, 1 }, { 4, 5, 6, 7 } };
        case 38: case 68: return { { 0, 1, 2 } };
        case 39: return { { 0, 1, 2, 3, 7 }, { 4, 5, 6, 8 } };
        case 40: return { { 0, 1, 2, 5 }, { 3, 4, 6, 7, 8 } };
        // Read by column here: each column holds three consecutive parameters, so 3, 4 and 5 stand
        // above one another in the second column.
        case 41: return { { 0, 3, 6, 9 }, { 1, 4, 7, 10 }, { 2, 5, 8, 11 } };
        // Groups of four run across the three rows: parameters 4 to 7 put 4 on top, 5 in the
        // middle and the pair 6, 7 at the bottom.
        case 43: return { { 0, 4, 8, 12 }, { 1, 5, 9, 13 }, { 2, 3, 6, 7, 10, 11, 14, 15 } };
        case 45: return { { 4 }, { 0, 1, 2, 3 } };
        case 46: return { { 1, 2 }, { 0, 3, 4 } };
        case 47: return { { 0, 3, 5 }, { 1, 2, 4, 6, 7, 8 } };
        case 48: return { { 0, 1, 4, 5 }, { 2, 3, 6, 7 } };
        case 50: return { { 3, 5, 7, 9 }, { 4, 6, 8, 10 }, { 0, 1, 2 } };
        case 54: return { { 0, 1, 3 }, { 2, 4, 5 } };
        case 57: return { { 0, 1, 4, 5, 8, 9, 12, 13 }, { 2, 3, 6, 7, 10, 11, 14, 15 } };
        case 58: case 74: return { { 8 }, { 0, 1, 2, 3, 4, 5, 6, 7 } };
        case 59: case 64: return { { 0, 1, 2, 3 } };
        case 60: return { { 0, 1, 3, 4, 2 }, { 5, 6, 7, 8 } };
        case 61: return { { 1, 0, 4 }, { 2, 3, 5 } };
        case 62: return { { 0, 1 }, { 2, 4, 5, 3 } };
        case 63: return { { 0, 1, 4 }, { 2, 3, 5 } };
        case 65: case 70: case 71: case 73: case 81: return { { 0, 1, 2 }, { 3, 4, 5 } };
        case 66: return { { 0, 1, 5, 6, 10, 11, 15, 16 }, { 2, 3, 4, 7, 8, 9, 12, 13, 14, 17, 18, 19 } };
        case 72: return { { 0, 1, 6 }, { 2, 3, 4, 5 } };
        case 75: return { { 8, 9 }, { 0, 1, 2, 3, 4, 5, 6, 7 } };
        case 76: case 78: return { { 0, 1, 2, 3 }, { 4, 5, 6, 7, 8 } };
        case 77: return { { 0, 1, 6, 7 }, { 2, 3, 4, 5 } };
        case 79: return { { 0, 1 }, { 2, 3, 4, 5 } };
        case 80: return { { 0, 1 }, { 2, 3, 4 } };
        case 82: return { { 0, 1, 2 }, { 3, 4, 5, 6 } };
        case 83: return { { 0, 1 }, { 2, 3, 4, 5, 6 } };
        // Parameters 0 and 1 lead the top row; after them come groups of five split one, two, two.
        // The group 7 to 11 gives 7, then 8 and 9, then 10 and 11.
        case 85: return { { 0, 1, 2, 7, 12, 17 }, { 3, 4, 8, 9, 13, 14, 18, 19 }, { 5, 6, 10, 11, 15, 16, 20, 21 } };
        case 87: return { { 0, 1, 17, 2, 3, 9, 4, 5, 7 }, { 14, 15, 16, 10, 11, 12, 6, 13, 8 } };
        // Laid out by fixed rectangles; their rows list every parameter once.
        case 25: case 44: return { { 0, 1, 2, 3, 4, 5, 6, 7, 8 } };
        case 88: case 89: return { { 0, 1, 2, 3, 4, 5, 6, 7 } };
        // An unlisted number gets no rows. Hand-placed types never reach this point, because
        // controlRowSpecForType returns before the lookup.
        default: return {};
    }
}

// True for types whose controls get fixed rectangles. The list must agree with isHandPassType,
// which has the same numbers except 86, and with isEffectLayoutType, which covers the numbers from
// 90 up.
bool handPlaced (int t)
{
    for (int h : { 18, 23, 27, 28, 30, 31, 33, 42, 49, 51, 52, 84, 86 })
        if (t == h)
            return true;
    // The range is closed at 96 here but open in isEffectLayoutType, so a type numbered 97 would
    // need this bound raised too.
    return t >= 90 && t <= 96;
}
} // namespace

// The second field tells hand placement apart from a type that merely has no rows. Type 18 gives
// empty rows and true; type 1 gives the rows 0, 1, 2 and 3, 4 with false.
ControlRowSpec controlRowSpecForType (ModuleType type)
{
    const int t = (int) type;
    if (handPlaced (t))
        return { {}, true };
    return { rowsFor (t), false };
}

} // namespace vemla::orvek
