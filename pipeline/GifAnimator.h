// Animated GIF files: the canvas the frames are composed on, and the animation steps.
#pragma once

#include "pipeline/AnimationMath.h"
#include "shell/Messages.h"

#include <windows.h>

#include <FreeImage.h>

#include <cstdint>

struct AnimationCanvas {
    RECT canvasRect;
    // Not null exactly while a canvas bitmap is selected into canvasDC.
    HGDIOBJ canvasOldBitmap;
    // Null when the GIF has no background colour.
    HBRUSH backgroundBrush;
    int32_t frameDelay;
    uint8_t previousDisposal;
    // Pixels of the selected canvas: the source of the display buffer while the GIF plays.
    uint8_t* canvasBits;
    // What the background is filled with: the opaque background colour, else transparent.
    uint32_t backgroundPixel;
    // The rectangle of the frame composed last, clipped to the canvas.
    FrameBounds previousRect;
    // What that rectangle held before the frame was drawn, kept for restore-to-previous; big
    // enough for every frame of the GIF that asks for it.
    uint8_t* savedPixels;
    uint64_t savedBytes;
};

extern AnimationCanvas g_animationCanvas;

// A canvas made for a GIF that is being loaded and is not shown yet.
struct PreparedCanvas {
    HBITMAP bitmap;
    uint8_t* bits;
    int32_t width;
    int32_t height;
    HBRUSH brush;
    uint32_t backgroundPixel;
    uint8_t* savedPixels;
    uint64_t savedBytes;
};

// Makes the canvas of the GIF's logical screen, grown to cover every frame, with its
// background brush. Fails when a surface cannot be made; nothing is left behind then.
bool PrepareAnimationCanvas(FIBITMAP* const* decodedPages, uint32_t pageCount,
                            PreparedCanvas* canvas);
void DiscardAnimationCanvas(PreparedCanvas* canvas);

// Makes a prepared canvas and its brush current, replacing the previous ones.
void InstallAnimationCanvas(PreparedCanvas const& canvas);

// Stops the animation on the view window and deletes the canvas and its brush.
void StopAnimation(HWND viewWindow);

// Composes the next frame (and the frames of delay 0 after it) onto the canvas, re-renders
// the canvas into the existing display buffer, invalidates it and arms AnimationTimer.
void AdvanceAnimation(HWND viewWindow);
