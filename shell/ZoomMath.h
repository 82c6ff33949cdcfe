// Zoom steps, factor limits, the wheel, the fixed point of a zoom and the zoom box's text, on
// plain values.
#pragma once

#include <cstddef>
#include <cstdint>

double const SmallestZoomStep = 0.01;  // zooming out stops at 1 %
double const LargestZoomStep = 100.0;  // zooming in stops at 10000 %
double const ZoomInStep = 1.25;
double const ZoomOutStep = 0.8;
int32_t const WheelNotch = 120;
// What the zoom box accepts, in whole percent.
uint32_t const SmallestZoomPercent = 1;
uint32_t const LargestZoomPercent = 10000;

// Whether the factor `requested` may replace the view's remembered factor `current`; the
// factor to apply goes to `applied`. A step never leaves 1 % .. 10000 %, but a fit mode can
// leave that range and then only steps back towards it are taken. NaN is refused.
bool LimitZoomFactor(double current, double requested, double* applied);

// The factor of a wheel turn: whole notches only, 1.25 per notch up and 0.8 per notch down.
double WheelZoomFactor(int32_t wheelDelta);

// Where a buffer position lies after zooming by `ratio`: `scroll` is the bar position (0
// while hidden), `point` the client position held still and `placementEdge` where the
// buffer's visible part starts in the window.
int64_t ZoomedBufferPosition(int32_t scroll, int32_t point, int32_t placementEdge, double ratio);

// The decimal number a text starts with, after leading blanks; 0 when it starts with no digit.
// Saturates rather than wrapping, so a long run of digits stays out of any range.
uint64_t LeadingNumber(wchar_t const* text);

// The preset to step to from `percent`: the first one larger (searching up the ascending
// list) or smaller (searching down); false when there is none.
bool NextPreset(uint32_t const* presets, size_t count, uint32_t percent, bool larger,
                uint32_t* preset);
