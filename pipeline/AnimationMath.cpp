/*
 * Sizes, clears, saves and composes a bottom-up canvas of 4-byte pixels for GIF frames.
 * IncludeFrame and CanvasWorthMaking settle the canvas size. Every routine that touches pixels
 * first clips its rectangle with ClipToCanvas. It then finds memory through BottomRowOf, which
 * turns a top-down rectangle into the address of its lowest row, and walks upward one canvas
 * stride at a time. A buffer filled by SaveCanvasRect holds the clipped rows lowest first, tightly
 * packed, in the order RestoreCanvasRect reads them back.
 */
#include "pipeline/AnimationMath.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

int32_t const BytesPerPixel = 4;

void IncludeFrame(FrameBounds const& frame, int32_t* canvasWidth, int32_t* canvasHeight)
{
    // Negative offsets and sizes count as 0, and the sum is taken in 64 bits and capped at
    // INT32_MAX. A frame at left -10, width 50 gives right 50; one at left INT32_MAX, width 5
    // leaves the width at INT32_MAX.
    int64_t const right = int64_t(std::max(frame.left, 0)) + std::max(frame.width, 0);
    int64_t const bottom = int64_t(std::max(frame.top, 0)) + std::max(frame.height, 0);
    *canvasWidth = static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(*canvasWidth, right),
                                                          INT32_MAX));
    *canvasHeight = static_cast<int32_t>(
        std::min<int64_t>(std::max<int64_t>(*canvasHeight, bottom), INT32_MAX));
}

bool CanvasWorthMaking(int32_t canvasWidth, int32_t canvasHeight, uint64_t framePixels)
{
    if (canvasWidth <= 0 || canvasHeight <= 0)
        return false;
    // Both factors are below 2^31, so the product fits in 64 bits.
    uint64_t const pixels = uint64_t(canvasWidth) * uint64_t(canvasHeight);
    if (pixels > MaxCanvasPixels)
        return false;
    // (pixels + 255) / 256 rounds pixels / 256 up. A 5000 × 5000 canvas has 25,000,000 pixels,
    // above 2^24 = 16,777,216, so it is made only if its frames hold at least 97,657 pixels
    // together.
    return pixels <= (uint64_t(1) << 24) || (pixels + 255) / 256 <= framePixels;
}

FrameBounds ClipToCanvas(FrameBounds rect, int32_t canvasWidth, int32_t canvasHeight)
{
    // Bounds are taken in 64 bits so left + width cannot overflow. For example, {-5, 10, 20, 30}
    // on a 100 × 30 canvas gives left 0, right 15 and bottom 30, so the result is {0, 10, 15, 20}.
    int64_t const left = std::max<int64_t>(rect.left, 0);
    int64_t const top = std::max<int64_t>(rect.top, 0);
    int64_t const right = std::min<int64_t>(int64_t(rect.left) + rect.width, canvasWidth);
    int64_t const bottom = std::min<int64_t>(int64_t(rect.top) + rect.height, canvasHeight);
    // An empty result is all zero, so callers need test only its width.
    if (right <= left || bottom <= top)
        return {0, 0, 0, 0};
    return {static_cast<int32_t>(left), static_cast<int32_t>(top),
            static_cast<int32_t>(right - left), static_cast<int32_t>(bottom - top)};
}

uint64_t RectBytes(FrameBounds const& rect)
{
    // Zero or negative sizes hold no bytes; 64-bit arithmetic lets 65536 × 65536 give
    // 17,179,869,184 without wrapping.
    if (rect.width <= 0 || rect.height <= 0)
        return 0;
    return uint64_t(rect.width) * uint64_t(rect.height) * BytesPerPixel;
}

uint32_t OpaquePixel(uint8_t red, uint8_t green, uint8_t blue)
{
    // Stored little-endian the bytes run blue, green, red, 255: OpaquePixel(255, 0, 0) is
    // 0xFFFF0000, bytes 00 00 FF FF.
    return 0xFF000000u | uint32_t(red) << 16 | uint32_t(green) << 8 | blue;
}

// First byte of the rectangle's bottom row: the canvas stores the picture's top row last.
static uint8_t* BottomRowOf(CanvasPixels const& canvas, FrameBounds const& rect)
{
    // The rectangle must already be clipped so the row lies on the canvas. On a canvas 100 high, a
    // rectangle at top 10 and 20 high has its bottom picture row, 29, in memory row 70.
    uint64_t const row = uint64_t(canvas.height) - uint64_t(rect.top) - uint64_t(rect.height);
    return canvas.bits + row * uint64_t(canvas.width) * BytesPerPixel +
           uint64_t(rect.left) * BytesPerPixel;
}

void FillCanvasRect(CanvasPixels const& canvas, FrameBounds rect, uint32_t pixel)
{
    rect = ClipToCanvas(rect, canvas.width, canvas.height);
    if (rect.width == 0)
        return;
    uint64_t const stride = uint64_t(canvas.width) * BytesPerPixel;
    uint8_t* row = BottomRowOf(canvas, rect);
    // One stride forward in memory is one row up the picture; memcpy writes each pixel without
    // assuming any alignment of the bytes.
    for (int32_t y = 0; y < rect.height; ++y, row += stride) {
        uint8_t* out = row;
        for (int32_t x = 0; x < rect.width; ++x, out += BytesPerPixel)
            std::memcpy(out, &pixel, BytesPerPixel);
    }
}

void SaveCanvasRect(CanvasPixels const& canvas, FrameBounds rect, uint8_t* saved)
{
    rect = ClipToCanvas(rect, canvas.width, canvas.height);
    if (rect.width == 0)
        return;
    uint64_t const stride = uint64_t(canvas.width) * BytesPerPixel;
    size_t const rowBytes = size_t(rect.width) * BytesPerPixel;
    uint8_t const* row = BottomRowOf(canvas, rect);
    // `saved` advances by the clipped row width, so it must hold RectBytes of the clipped
    // rectangle, and restoring needs the same rectangle and canvas size.
    for (int32_t y = 0; y < rect.height; ++y, row += stride, saved += rowBytes)
        std::memcpy(saved, row, rowBytes);
}

void RestoreCanvasRect(CanvasPixels const& canvas, FrameBounds rect, uint8_t const* saved)
{
    rect = ClipToCanvas(rect, canvas.width, canvas.height);
    if (rect.width == 0)
        return;
    uint64_t const stride = uint64_t(canvas.width) * BytesPerPixel;
    size_t const rowBytes = size_t(rect.width) * BytesPerPixel;
    uint8_t* row = BottomRowOf(canvas, rect);
    for (int32_t y = 0; y < rect.height; ++y, row += stride, saved += rowBytes)
        std::memcpy(row, saved, rowBytes);
}

// GIF pixels are either opaque or fully transparent; anything in between is blended exactly
// as premultiplied source over destination, rounded to nearest.
static void BlendPixel(uint8_t* out, uint8_t const* in)
{
    // The fourth byte is alpha; an opaque pixel replaces the canvas pixel outright.
    uint32_t const alpha = in[3];
    if (alpha == 255) {
        std::memcpy(out, in, BytesPerPixel);
        return;
    }
    uint32_t const keep = 255 - alpha;
    for (int32_t channel = 0; channel < BytesPerPixel; ++channel) {
        // Every channel, alpha included, becomes in + out × (255 − alpha) / 255, and the +128 with
        // the added high byte rounds the division exactly. With alpha 128 and a canvas channel of
        // 200, scaled is 25,528 and (25,528 + 99) >> 8 gives 100, as 200 × 127 / 255 ≈ 99.6
        // rounds.
        uint32_t const scaled = out[channel] * keep + 128;
        uint32_t const value = in[channel] + ((scaled + (scaled >> 8)) >> 8);
        // The cap keeps a sum above 255 from wrapping.
        out[channel] = static_cast<uint8_t>(std::min<uint32_t>(value, 255));
    }
}

void ComposeFrame(CanvasPixels const& canvas, FrameBounds const& rect, uint8_t const* frameBits,
                  uint32_t frameStride)
{
    FrameBounds const clipped = ClipToCanvas(rect, canvas.width, canvas.height);
    if (clipped.width == 0)
        return;
    // Frame rows are bottom-up too: the rows cut off at the picture's bottom come first.
    int64_t const skippedBottom =
        (int64_t(rect.top) + rect.height) - (int64_t(clipped.top) + clipped.height);
    int64_t const skippedLeft = int64_t(clipped.left) - rect.left;
    uint8_t const* in = frameBits + uint64_t(skippedBottom) * frameStride +
                        uint64_t(skippedLeft) * BytesPerPixel;
    uint64_t const stride = uint64_t(canvas.width) * BytesPerPixel;
    uint8_t* row = BottomRowOf(canvas, clipped);
    // Frame rows advance by frameStride, which may exceed 4 × width, while canvas rows advance by
    // the canvas stride.
    for (int32_t y = 0; y < clipped.height; ++y, row += stride, in += frameStride) {
        uint8_t* out = row;
        uint8_t const* pixel = in;
        for (int32_t x = 0; x < clipped.width; ++x, out += BytesPerPixel, pixel += BytesPerPixel) {
            uint32_t value;
            std::memcpy(&value, pixel, BytesPerPixel);
            // A transparent premultiplied pixel is all zero and leaves the canvas as it was.
            if (value != 0)
                BlendPixel(out, pixel);
        }
    }
}

uint32_t AnimationPeriod(int32_t frameDelay)
{
    // AnimationPeriod(0) and AnimationPeriod(-3) both give 100; AnimationPeriod(7) gives 7.
    return frameDelay > 0 ? static_cast<uint32_t>(frameDelay) : ZeroDelayCyclePeriod;
}
