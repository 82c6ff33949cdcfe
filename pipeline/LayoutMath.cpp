/*
 * Turns a source size, an orientation, a fit mode or stored zoom, and the view's area sizes into a
 * ViewGeometry. Every layout first takes the oriented size, then the available area. That area is
 * the standard image area, less any scroll bars the image needs, or the full-screen client area,
 * less an always-visible toolbar. The layout then picks a target size. CenterTarget last derives
 * the visible size and offset from target and area, so it must run after both are set.
 */
#include "pipeline/LayoutMath.h"

#include <algorithm>
#include <cstdint>

// Fit modes as the settings store them.
int32_t const FitModeLargeOnly = 1;
int32_t const FitModeSmallOnly = 2;
int32_t const FitModeAll = 3;
// Any value other than these three, such as 0 or CustomZoom, never scales in FitModeScales.
int32_t const FitModeActualSize = 0;

int32_t ScaleSize(int32_t size, double factor)
{
    // The 0.5 rounds to the nearest size. Example: 1000 × 0.3335 + 0.5 = 334.0, giving 334.
    double const scaled = size * factor + 0.5;
    // Written as a negation so that NaN, as well as a negative result, gives 0.
    if (!(scaled >= 0.0))
        return 0;
    if (scaled >= static_cast<double>(INT32_MAX))
        return INT32_MAX;
    return static_cast<int32_t>(scaled);
}

void OrientedSize(int32_t sourceWidth, int32_t sourceHeight, uint32_t orientation,
                  int32_t* width, int32_t* height)
{
    // Only bit 0 matters: one or three quarter turns swap the sides, while half turns and mirrors
    // keep them.
    bool const turned = (orientation & RotateQuarter) != 0;
    *width = turned ? sourceHeight : sourceWidth;
    *height = turned ? sourceWidth : sourceHeight;
}

void ReserveScrollBarSpace(int32_t w, int32_t h, int32_t hScrollHeight, int32_t vScrollWidth,
                           int32_t* aw, int32_t* ah)
{
    // The third test exists because the vertical bar narrows the width. Example: area 1000 × 800,
    // image 990 × 900, bars 17. The height needs a vertical bar, leaving 983, and 990 then needs a
    // horizontal bar too, leaving 783.
    bool horizontalTaken = false;
    if (w > *aw) {
        *ah -= hScrollHeight;
        horizontalTaken = true;
    }
    if (h > *ah)
        *aw -= vScrollWidth;
    if (!horizontalTaken && w > *aw)
        *ah -= hScrollHeight;
}

// A minimised window can leave less room than a scroll bar takes; an area below 0 would
// give negative visible sizes and an inverted placement.
static void SetAvailableArea(ViewGeometry* geometry, int32_t aw, int32_t ah)
{
    geometry->availableWidth = std::max(aw, 0);
    geometry->availableHeight = std::max(ah, 0);
}

static void CenterAxis(int32_t target, int32_t available, int32_t* offset, int32_t* fitted)
{
    // Example: target 300 in 1000 gives offset 350 and 300 shown. A target of 1000 or more gives
    // offset 0 and the whole area shown.
    if (target < available) {
        *fitted = target;
        *offset = (available - target) / 2;
    } else {
        *offset = 0;
        *fitted = available;
    }
}

void CenterTarget(ViewGeometry* geometry)
{
    CenterAxis(geometry->targetWidth, geometry->availableWidth, &geometry->offsetX,
               &geometry->fittedWidth);
    CenterAxis(geometry->targetHeight, geometry->availableHeight, &geometry->offsetY,
               &geometry->fittedHeight);
}

static void FullScreenArea(LayoutInputs const& inputs, int32_t* aw, int32_t* ah)
{
    *aw = inputs.fullClientWidth;
    *ah = inputs.fullClientHeight;
    if (inputs.toolbarTakesSpace)
        *ah -= inputs.fullToolbarHeight;
}

static bool FitModeScales(int32_t fitMode, int32_t w, int32_t h, int32_t aw, int32_t ah)
{
    // Larger when either side exceeds the area, smaller only when both sides fall short. An image
    // that matches on one side and is smaller on the other is never scaled.
    bool const larger = w > aw || h > ah;
    bool const smaller = w < aw && h < ah;
    switch (fitMode) {
    case FitModeLargeOnly:
        return larger;
    case FitModeAll:
        return larger || smaller;
    case FitModeSmallOnly:
        return smaller;
    default:
        return false;
    }
}

void ComputeFitLayoutFrom(ViewGeometry* geometry, LayoutInputs const& inputs, int32_t fitMode,
                          uint32_t orientation)
{
    int32_t w, h;
    OrientedSize(inputs.sourceWidth, inputs.sourceHeight, orientation, &w, &h);
    geometry->orientedWidth = w;
    geometry->orientedHeight = h;

    int32_t aw, ah;
    if (inputs.standardView) {
        aw = inputs.imageAreaWidth;
        ah = inputs.imageAreaHeight;
        // Only these modes can leave the image bigger than the area, so only they reserve scroll
        // bars. The modes that shrink to fit never need them.
        if (fitMode == FitModeActualSize || fitMode == FitModeSmallOnly)
            ReserveScrollBarSpace(w, h, inputs.hScrollHeight, inputs.vScrollWidth, &aw, &ah);
    } else {
        FullScreenArea(inputs, &aw, &ah);
    }
    SetAvailableArea(geometry, aw, ah);

    // A page without pixels in a dimension (a GIF with an empty logical screen) has no
    // scale to fit; it is laid out at its own size, which gives an empty display.
    bool const hasArea = w > 0 && h > 0;
    if (hasArea && FitModeScales(fitMode, w, h, geometry->availableWidth,
                                 geometry->availableHeight)) {
        // The smaller ratio makes both sides fit. Example: 4000 × 3000 into 1600 × 900 gives
        // min(0.3, 0.4) = 0.3, so 1200 × 900.
        double const scale = std::min(static_cast<double>(geometry->availableHeight) / h,
                                      static_cast<double>(geometry->availableWidth) / w);
        geometry->targetWidth = ScaleSize(w, scale);
        geometry->targetHeight = ScaleSize(h, scale);
        geometry->currentZoom = scale;
    } else {
        geometry->currentZoom = 1.0;
        geometry->targetWidth = w;
        geometry->targetHeight = h;
    }
    CenterTarget(geometry);
}

// Keeps the target size already chosen and only recomputes the area, with scroll bars for that
// size, and the centring.
void LayoutStandardViewFrom(ViewGeometry* geometry, LayoutInputs const& inputs)
{
    int32_t aw = inputs.imageAreaWidth;
    int32_t ah = inputs.imageAreaHeight;
    ReserveScrollBarSpace(geometry->targetWidth, geometry->targetHeight, inputs.hScrollHeight,
                          inputs.vScrollWidth, &aw, &ah);
    SetAvailableArea(geometry, aw, ah);
    CenterTarget(geometry);
}

void LayoutStandardZoomFrom(ViewGeometry* geometry, LayoutInputs const& inputs,
                            uint32_t orientation)
{
    OrientedSize(inputs.sourceWidth, inputs.sourceHeight, orientation, &geometry->orientedWidth,
                 &geometry->orientedHeight);
    geometry->currentZoom = geometry->standardZoom;
    geometry->targetWidth = ScaleSize(geometry->orientedWidth, geometry->currentZoom);
    geometry->targetHeight = ScaleSize(geometry->orientedHeight, geometry->currentZoom);
    LayoutStandardViewFrom(geometry, inputs);
}

void LayoutFullScreenZoomFrom(ViewGeometry* geometry, LayoutInputs const& inputs,
                              uint32_t orientation)
{
    OrientedSize(inputs.sourceWidth, inputs.sourceHeight, orientation, &geometry->orientedWidth,
                 &geometry->orientedHeight);
    int32_t aw, ah;
    FullScreenArea(inputs, &aw, &ah);
    SetAvailableArea(geometry, aw, ah);
    geometry->targetWidth = ScaleSize(geometry->orientedWidth, geometry->fullScreenZoom);
    geometry->targetHeight = ScaleSize(geometry->orientedHeight, geometry->fullScreenZoom);
    // A zoom too large for the full screen falls back to fitting all. standardView is cleared so
    // that the fit measures the full-screen area and sets currentZoom itself.
    if (geometry->targetWidth > geometry->availableWidth ||
        geometry->targetHeight > geometry->availableHeight) {
        LayoutInputs fullScreen = inputs;
        fullScreen.standardView = false;
        ComputeFitLayoutFrom(geometry, fullScreen, FitModeAll, orientation);
        return;
    }
    geometry->currentZoom = geometry->fullScreenZoom;
    CenterTarget(geometry);
}

uint64_t RowStride(int64_t width, int32_t bytesPerPixel)
{
    if (width <= 0)
        return 0;
    uint64_t const bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(bytesPerPixel);
    // Example: 5 pixels of 3 bytes are 15 bytes, rounded up to 16. Other depths are not padded.
    return bytesPerPixel == 3 ? (bytes + 3) & ~uint64_t(3) : bytes;
}
