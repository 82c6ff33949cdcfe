// What the shell sets up before the pipeline can load and build: the memory device contexts,
// a hidden view window and the view sizes, plus a snapshot of every record a load may change.
#pragma once

#include "pipeline/DisplayRenderer.h"
#include "pipeline/GifAnimator.h"
#include "pipeline/ImageDocument.h"
#include "pipeline/LayoutMath.h"
#include "shell/ImageWindow.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// Creates the device contexts and the hidden view window once per process, and sets the view
// sizes to a standard image area of areaWidth × areaHeight and a full-screen client of
// 1280 × 1024. Returns the view window.
HWND PrepareViewerForPipeline(int areaWidth = 800, int areaHeight = 600);

// Every record a load, a build or a layout may write, with the bytes of the buffer drawn.
struct PipelineSnapshot {
    ImageDocument document;
    ViewGeometry geometry;
    ScrollState scroll;
    DisplayImage display;
    AnimationCanvas canvas;
    std::vector<uint8_t> drawnBytes;
    HGDIOBJ compositeBitmap;
    // Width and height of the composite bitmap; 0 while compositeDC holds its own.
    long compositeWidth;
    long compositeHeight;
};

PipelineSnapshot TakePipelineSnapshot();

// Empty when nothing differs, else the names of the records that differ.
std::string DifferencesFrom(PipelineSnapshot const& before);
