// GIF frame composition on plain pixels: the canvas size, disposal of a frame's rectangle and
// laying a frame over the canvas. The canvas is bottom-up, 4 bytes per pixel (blue, green, red,
// premultiplied alpha) with rows of exactly 4 × width bytes; frame rectangles are measured from
// the top left of the logical screen, as the file gives them.
#pragma once

#include <cstdint>

struct FrameBounds {
    int32_t left;
    int32_t top;
    int32_t width;
    int32_t height;
};

struct CanvasPixels {
    uint8_t* bits;
    int32_t width;
    int32_t height;
};

// GIF disposal methods.
uint8_t const DisposalNone = 0;
uint8_t const DisposalLeave = 1;
uint8_t const DisposalBackground = 2;
uint8_t const DisposalPrevious = 3;

// Grows a canvas size so that it covers the frame; a logical screen smaller than its frames
// (0 × 0 included) would otherwise cut them off.
void IncludeFrame(FrameBounds const& frame, int32_t* canvasWidth, int32_t* canvasHeight);

// Most pixels a canvas may have: the most FreeImage allocates for a bitmap.
uint64_t const MaxCanvasPixels = 2147483647;

// Whether a canvas of this size is made for frames of framePixels pixels in all. One beyond
// MaxCanvasPixels is not, nor one of more than 2^24 pixels that is more than 256 times all its
// frames together: a tiny file declaring a huge logical screen would cost gigabytes, and seconds
// at every step, for pixels that no frame draws.
bool CanvasWorthMaking(int32_t canvasWidth, int32_t canvasHeight, uint64_t framePixels);

// The part of the rectangle that lies on the canvas; empty (width or height 0) when none.
FrameBounds ClipToCanvas(FrameBounds rect, int32_t canvasWidth, int32_t canvasHeight);

// Bytes that hold the pixels of the rectangle, tightly packed.
uint64_t RectBytes(FrameBounds const& rect);

// The opaque canvas pixel of a colour, as a little-endian 32-bit value.
uint32_t OpaquePixel(uint8_t red, uint8_t green, uint8_t blue);

void FillCanvasRect(CanvasPixels const& canvas, FrameBounds rect, uint32_t pixel);

// Copies the rectangle's pixels out of the canvas into `saved` (RectBytes of the clipped
// rectangle) and back.
void SaveCanvasRect(CanvasPixels const& canvas, FrameBounds rect, uint8_t* saved);
void RestoreCanvasRect(CanvasPixels const& canvas, FrameBounds rect, uint8_t const* saved);

// Lays a bottom-up, premultiplied 32-bit frame of rect.width × rect.height pixels over the
// canvas at its rectangle (source over destination); what falls outside the canvas is dropped.
void ComposeFrame(CanvasPixels const& canvas, FrameBounds const& rect, uint8_t const* frameBits,
                  uint32_t frameStride);

// Period of the animation timer after a step that ended on a frame of this delay. A step ends
// on a delay of 0 only after a whole cycle of such frames; it then shows the same picture at
// every step, which is not worth redoing at the system's minimum period.
uint32_t const ZeroDelayCyclePeriod = 100;
uint32_t AnimationPeriod(int32_t frameDelay);
