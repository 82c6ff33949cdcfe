/*
 * Pure arithmetic for the zoom commands: limiting a requested factor, turning wheel deltas into
 * factors, keeping a point still while zooming, reading the zoom box's digits and picking the
 * neighbouring preset. It reads no windows or shared state.
 */
#include "shell/ZoomMath.h"

#include <algorithm>
#include <cmath>

bool LimitZoomFactor(double current, double requested, double* applied)
{
    double z = requested;
    // At current 150, beyond the range after a fit, a request of 187.5 becomes 150 and is refused
    // as unchanged.
    if (z > LargestZoomStep && z > current)
        z = std::max(current, LargestZoomStep);
    if (z == current)
        return false;
    // Written so that NaN, which compares false with everything, is refused too.
    if (!(z >= SmallestZoomStep) && !(z > current))
        return false;
    *applied = z;
    return true;
}

double WheelZoomFactor(int32_t wheelDelta)
{
    // Division truncates toward zero: -200 gives -1 notch, factor 0.8; 60 gives 0, factor 1.
    int32_t const notches = wheelDelta / WheelNotch;
    if (notches > 0)
        return std::pow(ZoomInStep, notches);
    return std::pow(ZoomOutStep, -notches);
}

int64_t ZoomedBufferPosition(int32_t scroll, int32_t point, int32_t placementEdge, double ratio)
{
    double const position =
        (static_cast<double>(scroll) + point - placementEdge) * ratio + 0.5;
    // Far beyond any bar range either way; the caller clamps to the range.
    double const limit = 9.0e15;
    if (!(position > -limit))
        return -static_cast<int64_t>(limit);
    return static_cast<int64_t>(std::min(position, limit));
}

uint64_t LeadingNumber(wchar_t const* text)
{
    while (*text == L' ' || *text == L'\t')
        ++text;
    uint64_t value = 0;
    for (; *text >= L'0' && *text <= L'9'; ++text) {
        uint64_t const digit = static_cast<uint64_t>(*text - L'0');
        // Once another digit would overflow, the value sticks at UINT64_MAX.
        value = value > (UINT64_MAX - digit) / 10 ? UINT64_MAX : value * 10 + digit;
    }
    return value;
}

bool NextPreset(uint32_t const* presets, size_t count, uint32_t percent, bool larger,
                uint32_t* preset)
{
    for (size_t i = 0; i < count; ++i) {
        // With presets 50, 100, 200 and percent 150, larger gives 200, smaller 100.
        uint32_t const candidate = presets[larger ? i : count - 1 - i];
        if (larger ? candidate > percent : candidate < percent) {
            *preset = candidate;
            return true;
        }
    }
    return false;
}
