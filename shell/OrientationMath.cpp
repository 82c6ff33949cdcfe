/*
 * Plain arithmetic on orientation values held as bit flags: RotateQuarter, RotateHalf and the two
 * mirrors.
 */
#include "shell/OrientationMath.h"

#include "pipeline/LayoutMath.h"
#include "resources/resource.h"

OrientationStep OrientationCommandStep(uint32_t command, uint32_t current)
{
    // odd tells whether a quarter turn is set. The rotation cases then clear or set that bit, or
    // toggle the two low bits with 3u: rotating left from 0 gives 3.
    bool const odd = (current & RotateQuarter) != 0;
    switch (command) {
    case IDM_INITIAL_POSITION:
        if (current == 0)
            return {current, NoOrientationChange, 0};
        // Going back to 0 from a turned state takes the quarter-turn road; from any other state it
        // is a mirror of both axes.
        return {0, odd ? QuarterTurnRoad : MirrorRoad, MirrorBoth};
    case IDM_ROTATE_LEFT:
        return {odd ? current & ~RotateQuarter : current ^ 3u, QuarterTurnRoad, 0};
    case IDM_ROTATE_RIGHT:
        return {odd ? current ^ 3u : current | RotateQuarter, QuarterTurnRoad, 0};
    case IDM_ROTATE_180:
        return {current ^ RotateHalf, MirrorRoad, MirrorBoth};
    case IDM_FLIP_HORIZONTAL:
        return {current ^ MirrorLeftRight, MirrorRoad, MirrorColumns};
    case IDM_FLIP_VERTICAL:
        return {current ^ MirrorTopBottom, MirrorRoad, MirrorRows};
    }
    return {current, NoOrientationChange, 0};
}

uint32_t NormalizeOrientation(uint32_t orientation)
{
    if (orientation == IdentityOrientationValue)
        return 0;
    uint32_t const mirrors = orientation & (MirrorLeftRight | MirrorTopBottom);
    if (mirrors == MirrorLeftRight || mirrors == MirrorTopBottom)
        orientation ^= RotateHalf;
    return orientation;
}
