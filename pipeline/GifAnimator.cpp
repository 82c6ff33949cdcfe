/*
 * Builds the frames of an animated GIF on a 32-bit canvas bitmap selected into canvasDC, and
 * refills the display buffers from that canvas on a timer. PrepareAnimationCanvas sizes the canvas
 * and makes its brush, saved-pixel buffer and bitmap into a PreparedCanvas without touching global
 * state, so a failure discards only what it made. InstallAnimationCanvas then moves those into
 * g_animationCanvas, which owns them until StopAnimation or the next install. AdvanceAnimation
 * composes one or more frames with ComposeFrameAt, which first applies the previous frame's
 * disposal. It then redraws through RenderCanvas and rearms the timer.
 */
#include "pipeline/GifAnimator.h"

#include "pipeline/AnimationMath.h"
#include "pipeline/DisplayRenderer.h"
#include "pipeline/ImageDocument.h"
#include "pipeline/LayoutMath.h"
#include "pipeline/PixelMemory.h"
#include "shell/AppStartup.h"

#include <algorithm>
#include <cstdint>

static_assert(MaxCanvasPixels == FREEIMAGE_MAX_PIXELS, "a canvas has FreeImage's pixel limit");

AnimationCanvas g_animationCanvas;

// Null unless the tag exists, has the expected type and holds at least one value, so callers may
// read its first value directly.
static FITAG* AnimationTag(FIBITMAP* frame, char const* key, FREE_IMAGE_MDTYPE type)
{
    FITAG* tag = nullptr;
    if (!FreeImage_GetMetadata(FIMD_ANIMATION, frame, key, &tag) || tag == nullptr ||
        FreeImage_GetTagType(tag) != type || FreeImage_GetTagCount(tag) < 1 ||
        FreeImage_GetTagValue(tag) == nullptr)
        return nullptr;
    return tag;
}

static int32_t AnimationShort(FIBITMAP* frame, char const* key)
{
    FITAG* tag = AnimationTag(frame, key, FIDT_SHORT);
    // A missing tag reads as 0, so a frame without FrameLeft or FrameTop sits at the canvas edge;
    // the value is read unsigned, 0 to 65535.
    return tag != nullptr ? *static_cast<uint16_t const*>(FreeImage_GetTagValue(tag)) : 0;
}

static uint8_t DisposalOf(FIBITMAP* frame)
{
    FITAG* tag = AnimationTag(frame, "DisposalMethod", FIDT_BYTE);
    return tag != nullptr ? *static_cast<uint8_t const*>(FreeImage_GetTagValue(tag))
                          : DisposalNone;
}

// A frame without a delay keeps the delay of the frame before it.
static void ReadFrameDelay(FIBITMAP* frame, int32_t* delay)
{
    FITAG* tag = AnimationTag(frame, "FrameTime", FIDT_LONG);
    if (tag != nullptr)
        *delay = *static_cast<int32_t const*>(FreeImage_GetTagValue(tag));
}

static FrameBounds FrameBoundsOf(FIBITMAP* frame)
{
    return {AnimationShort(frame, "FrameLeft"), AnimationShort(frame, "FrameTop"),
            static_cast<int32_t>(FreeImage_GetWidth(frame)),
            static_cast<int32_t>(FreeImage_GetHeight(frame))};
}

static HBITMAP CreateCanvasBitmap(int32_t width, int32_t height, uint8_t** bits)
{
    // The byte count is formed in 64 bits before AllocationAllowed judges it, e.g. 1000 by 800
    // gives 3,200,000 bytes.
    if (width <= 0 || height <= 0 || !AllocationAllowed(uint64_t(width) * uint64_t(height) * 4))
        return nullptr;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A positive height makes the DIB bottom-up.
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* pixels = nullptr;
    // On failure the bitmap is null, and the bits pointer is whatever CreateDIBSection left.
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
    *bits = static_cast<uint8_t*>(pixels);
    return bitmap;
}

bool PrepareAnimationCanvas(FIBITMAP* const* decodedPages, uint32_t pageCount,
                            PreparedCanvas* canvas)
{
    *canvas = {};
    if (pageCount == 0)
        return false;
    // The logical size of the first page is the starting size; each frame's bounds are then passed
    // to IncludeFrame with it.
    canvas->width = AnimationShort(decodedPages[0], "LogicalWidth");
    canvas->height = AnimationShort(decodedPages[0], "LogicalHeight");
    uint64_t framePixels = 0;
    for (uint32_t i = 0; i < pageCount; ++i) {
        FrameBounds const rect = FrameBoundsOf(decodedPages[i]);
        IncludeFrame(rect, &canvas->width, &canvas->height);
        // The sum of all frame areas goes to CanvasWorthMaking together with the canvas size.
        framePixels += uint64_t(rect.width) * uint64_t(rect.height);
        // One saved buffer serves every restore-to-previous frame, so it is sized for the largest
        // of them.
        if (DisposalOf(decodedPages[i]) == DisposalPrevious)
            canvas->savedBytes = std::max(canvas->savedBytes, RectBytes(rect));
    }
    if (!CanvasWorthMaking(canvas->width, canvas->height, framePixels)) {
        *canvas = {};
        return false;
    }
    bool made = true;
    RGBQUAD colour;
    // Without a background colour there is no brush and backgroundPixel stays 0 from the reset
    // above.
    if (FreeImage_GetBackgroundColor(decodedPages[0], &colour)) {
        canvas->brush = CreateSolidBrush(RGB(colour.rgbRed, colour.rgbGreen, colour.rgbBlue));
        canvas->backgroundPixel = OpaquePixel(colour.rgbRed, colour.rgbGreen, colour.rgbBlue);
        made = canvas->brush != nullptr;
    }
    if (made && canvas->savedBytes != 0) {
        canvas->savedPixels = AllocatePixelMemory(canvas->savedBytes);
        made = canvas->savedPixels != nullptr;
    }
    if (made) {
        canvas->bitmap = CreateCanvasBitmap(canvas->width, canvas->height, &canvas->bits);
        made = canvas->bitmap != nullptr;
    }
    // Releases whatever was made so far and zeroes the record, so the caller owns nothing after a
    // false return.
    if (!made)
        DiscardAnimationCanvas(canvas);
    return made;
}

void DiscardAnimationCanvas(PreparedCanvas* canvas)
{
    if (canvas->bitmap != nullptr)
        DeleteObject(canvas->bitmap);
    if (canvas->brush != nullptr)
        DeleteObject(canvas->brush);
    FreePixelMemory(canvas->savedPixels);
    *canvas = {};
}

static void DeleteCanvasBitmap()
{
    if (g_animationCanvas.canvasOldBitmap == nullptr)
        return;
    // Putting the DC's original bitmap back returns the canvas bitmap, which is deleted only once
    // it is no longer selected.
    DeleteObject(SelectObject(g_windows.canvasDC, g_animationCanvas.canvasOldBitmap));
    g_animationCanvas.canvasOldBitmap = nullptr;
    g_animationCanvas.canvasBits = nullptr;
}

static void ReplaceBackgroundBrush(HBRUSH brush)
{
    if (g_animationCanvas.backgroundBrush != nullptr)
        DeleteObject(g_animationCanvas.backgroundBrush);
    g_animationCanvas.backgroundBrush = brush;
}

static void ReplaceSavedPixels(uint8_t* saved, uint64_t bytes)
{
    FreePixelMemory(g_animationCanvas.savedPixels);
    g_animationCanvas.savedPixels = saved;
    g_animationCanvas.savedBytes = bytes;
}

void InstallAnimationCanvas(PreparedCanvas const& canvas)
{
    AnimationCanvas& animation = g_animationCanvas;
    animation.canvasRect = {0, 0, canvas.width, canvas.height};
    animation.previousDisposal = DisposalLeave;
    animation.previousRect = {0, 0, 0, 0};
    animation.frameDelay = 0;
    animation.backgroundPixel = canvas.backgroundPixel;
    // The previous brush and saved buffer are freed here; the global record takes ownership of the
    // prepared ones.
    ReplaceBackgroundBrush(canvas.brush);
    ReplaceSavedPixels(canvas.savedPixels, canvas.savedBytes);
    HGDIOBJ const previous = SelectObject(g_windows.canvasDC, canvas.bitmap);
    // Only the first install records the DC's original bitmap; a later install deletes the canvas
    // bitmap it replaces, keeping the original for DeleteCanvasBitmap.
    if (animation.canvasOldBitmap == nullptr)
        animation.canvasOldBitmap = previous;
    else
        DeleteObject(previous);
    animation.canvasBits = canvas.bits;
}

void StopAnimation(HWND viewWindow)
{
    KillTimer(viewWindow, AnimationTimer);
    DeleteCanvasBitmap();
    ReplaceBackgroundBrush(nullptr);
    ReplaceSavedPixels(nullptr, 0);
}

// Undoes what the frame before asked for, then lays frame i over the canvas. A cycle starts
// on a cleared canvas.
static void ComposeFrameAt(uint32_t i, CanvasPixels const& canvas)
{
    AnimationCanvas& animation = g_animationCanvas;
    ImageDocument& document = g_imageDocument;
    FIBITMAP* decoded = document.decodedPages[i];
    FIBITMAP* display = document.displayPages[i];
    document.currentDecoded = decoded;
    document.currentDisplay = display;

    // Frame 0 clears the whole canvas, so a new cycle does not show the last frame of the previous
    // one.
    if (i == 0)
        FillCanvasRect(canvas, {0, 0, canvas.width, canvas.height}, animation.backgroundPixel);
    else if (animation.previousDisposal == DisposalBackground)
        FillCanvasRect(canvas, animation.previousRect, animation.backgroundPixel);
    else if (animation.previousDisposal == DisposalPrevious)
        RestoreCanvasRect(canvas, animation.previousRect, animation.savedPixels);

    FrameBounds const rect = FrameBoundsOf(decoded);
    ReadFrameDelay(decoded, &animation.frameDelay);
    animation.previousDisposal = DisposalOf(decoded);
    // The rect is clipped so that the next frame's fill or restore stays inside the canvas.
    animation.previousRect = ClipToCanvas(rect, canvas.width, canvas.height);
    if (animation.previousDisposal == DisposalPrevious) {
        // A clipped rect larger than the saved buffer cannot be restored later, so the frame is
        // treated as one that leaves its pixels.
        if (RectBytes(animation.previousRect) <= animation.savedBytes)
            SaveCanvasRect(canvas, animation.previousRect, animation.savedPixels);
        else
            animation.previousDisposal = DisposalLeave;
    }

    // A frame is laid on only when its display page is 32-bit and matches the frame's size;
    // otherwise only the disposal above changes the canvas.
    if (display != nullptr && FreeImage_GetBPP(display) == 32 &&
        static_cast<int32_t>(FreeImage_GetWidth(display)) == rect.width &&
        static_cast<int32_t>(FreeImage_GetHeight(display)) == rect.height)
        ComposeFrame(canvas, rect, FreeImage_GetBits(display), FreeImage_GetPitch(display));
}

// Refills the buffers of the last build from the canvas, in the order and with the sizes that
// build recorded. A resampling that fails (for lack of memory) leaves the previous frame shown.
static void RenderCanvas()
{
    DisplayImage const& display = g_displayImage;
    uint8_t const* canvas = g_animationCanvas.canvasBits;
    // Redraws only when the last build drew from this canvas at 4 bytes per pixel and recorded a
    // scaled size.
    if (display.pixels == nullptr || display.sourceBits != canvas || display.bytesPerPixel != 4 ||
        display.scaledWidth == 0 || display.scaledHeight == 0)
        return;
    int32_t const sourceWidth = g_imageDocument.sourceWidth;
    int32_t const sourceHeight = g_imageDocument.sourceHeight;
    uint32_t const orientation = g_imageDocument.orientation;
    // The canvas has the source size, so it needs resampling whenever the recorded scaled size
    // differs from it.
    bool const resized = display.scaledWidth != sourceWidth || display.scaledHeight != sourceHeight;
    if ((resized && display.resizeBuffer == nullptr) ||
        (orientation != 0 && display.orientBuffer == nullptr))
        return;

    // With scaledFirst the canvas is reduced into resizeBuffer and then oriented into
    // orientBuffer; otherwise it is oriented first and then enlarged.
    if (display.scaledFirst) {
        if (!ResampleImage(canvas, sourceWidth, sourceHeight, display.sourceStride,
                           display.resizeBuffer, display.scaledWidth, display.scaledHeight,
                           display.intermediateStride, 4, true))
            return;
        if (orientation != 0)
            OrientImage(orientation, display.builtWidth, display.builtHeight,
                        display.resizeBuffer, display.intermediateStride, display.orientBuffer,
                        display.displayStride, 4);
        return;
    }
    int32_t orientedWidth, orientedHeight;
    OrientedSize(sourceWidth, sourceHeight, orientation, &orientedWidth, &orientedHeight);
    uint8_t const* image = canvas;
    if (orientation != 0) {
        if (!OrientImage(orientation, orientedWidth, orientedHeight, canvas, display.sourceStride,
                         display.orientBuffer, display.intermediateStride, 4))
            return;
        image = display.orientBuffer;
    }
    if (resized)
        ResampleImage(image, orientedWidth, orientedHeight, display.intermediateStride,
                      display.resizeBuffer, display.builtWidth, display.builtHeight,
                      display.displayStride, 4, false);
}

void AdvanceAnimation(HWND viewWindow)
{
    // The timer is killed first, so no timer stays armed when this returns early.
    KillTimer(viewWindow, AnimationTimer);
    ImageDocument& document = g_imageDocument;
    AnimationCanvas& animation = g_animationCanvas;
    if (!document.isAnimated || document.pageCount == 0 || animation.canvasBits == nullptr)
        return;

    CanvasPixels const canvas = {animation.canvasBits, animation.canvasRect.right,
                                 animation.canvasRect.bottom};
    // Frames of delay 0 are never shown on their own: the next one is composed over them now.
    uint32_t composed = 0;
    // At least one frame is composed. The loop ends at the first frame with a positive delay or
    // after pageCount frames; e.g. three frames all of delay 0 are composed once each, then the
    // loop stops.
    do {
        // The modulo keeps an out-of-range currentPage inside the page list.
        uint32_t const i = document.currentPage % document.pageCount;
        ComposeFrameAt(i, canvas);
        document.currentPage = (i + 1) % document.pageCount;
        ++composed;
    } while (animation.frameDelay <= 0 && composed < document.pageCount);

    RenderCanvas();
    InvalidateRect(viewWindow, &g_displayImage.placement, FALSE);
    // The period comes from AnimationPeriod applied to the delay of the last frame composed.
    SetTimer(viewWindow, AnimationTimer, AnimationPeriod(animation.frameDelay), nullptr);
}
