// Animated GIF files: the canvas the frames are composed on, and the animation steps.
#pragma once

#include "shell/Messages.h"

#include <windows.h>

#include <FreeImage.h>

#include <cstdint>

struct AnimationCanvas {
    RECT canvasRect;
    // Not null exactly while a canvas bitmap is selected into canvasDC.
    HGDIOBJ canvasOldBitmap;
    HBRUSH backgroundBrush;
    int32_t frameDelay;
    uint8_t previousDisposal;
};

extern AnimationCanvas g_animationCanvas;

// A canvas made for a GIF that is being loaded and is not shown yet.
struct PreparedCanvas {
    HBITMAP bitmap;
    uint8_t* bits;
    int32_t width;
    int32_t height;
    HBRUSH brush;
};

// Makes the canvas of the GIF's logical screen from its first frame.
bool PrepareAnimationCanvas(FIBITMAP* firstFrame, PreparedCanvas* canvas);
void DiscardAnimationCanvas(PreparedCanvas* canvas);

// Makes a prepared canvas and its brush current, replacing the previous ones.
void InstallAnimationCanvas(PreparedCanvas const& canvas);

// Stops the animation on the view window and deletes the canvas and its brush.
void StopAnimation(HWND viewWindow);

// Composes the next frame into the display buffer and arms the animation timer.
void AdvanceAnimation(HWND viewWindow);
