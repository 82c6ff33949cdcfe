// View layout arithmetic on plain values: fit modes, zoom, scroll-bar space and centring.
// Nothing here knows about windows, so every rule can be checked from tables.
#pragma once

#include <cstdint>

// A view's zoom state is a FitMode or this.
int32_t const CustomZoom = 4;

// Orientation bits: the two low bits turn clockwise by quarter turns, then the mirrors.
uint32_t const RotateQuarter = 1;
uint32_t const MirrorLeftRight = 8;
uint32_t const MirrorTopBottom = 16;

struct ViewGeometry {
    int32_t availableWidth;
    int32_t availableHeight;
    int32_t orientedWidth;
    int32_t orientedHeight;
    int32_t targetWidth;
    int32_t targetHeight;
    int32_t offsetX;
    int32_t offsetY;
    int32_t fittedWidth;
    int32_t fittedHeight;
    double currentZoom;
    double standardZoom;
    double fullScreenZoom;
    int32_t standardZoomState;
    int32_t fullScreenZoomState;
    uint32_t zoomPercent;
};

// Everything a layout reads besides the geometry itself, as plain sizes.
struct LayoutInputs {
    int32_t sourceWidth;
    int32_t sourceHeight;
    bool standardView;
    // Full screen with an always-visible toolbar; never in a slideshow.
    bool toolbarTakesSpace;
    int32_t imageAreaWidth;
    int32_t imageAreaHeight;
    int32_t fullClientWidth;
    int32_t fullClientHeight;
    int32_t fullToolbarHeight;
    int32_t hScrollHeight;
    int32_t vScrollWidth;
};

// Integer part of size × factor + 0.5, kept inside the 32-bit range.
int32_t ScaleSize(int32_t size, double factor);

void OrientedSize(int32_t sourceWidth, int32_t sourceHeight, uint32_t orientation,
                  int32_t* width, int32_t* height);

// Takes the scroll bars an image of w × h needs out of the area aw × ah: horizontal,
// vertical, then horizontal again; each bar at most once. Nothing is clamped here.
void ReserveScrollBarSpace(int32_t w, int32_t h, int32_t hScrollHeight, int32_t vScrollWidth,
                           int32_t* aw, int32_t* ah);

void CenterTarget(ViewGeometry* geometry);

void ComputeFitLayoutFrom(ViewGeometry* geometry, LayoutInputs const& inputs, int32_t fitMode,
                          uint32_t orientation);
void LayoutStandardViewFrom(ViewGeometry* geometry, LayoutInputs const& inputs);
void LayoutStandardZoomFrom(ViewGeometry* geometry, LayoutInputs const& inputs,
                            uint32_t orientation);
void LayoutFullScreenZoomFrom(ViewGeometry* geometry, LayoutInputs const& inputs,
                              uint32_t orientation);

// Bytes per row of a bottom-up pixel buffer: 24-bit rows are padded to 4 bytes. Computed in
// 64 bits; a caller refuses a stride that does not fit in 32.
uint64_t RowStride(int64_t width, int32_t bytesPerPixel);
