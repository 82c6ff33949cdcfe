// The display buffer: the page resampled to the layout's size and oriented, ready to draw.
#pragma once

#include <windows.h>

#include <cstdint>

struct DisplayImage {
    // Bottom-up: biWidth is the built width, biHeight the visible height.
    BITMAPINFOHEADER header;
    // What is drawn: resizeBuffer, orientBuffer or sourceBits; null while nothing is drawn.
    uint8_t* pixels;
    uint8_t* resizeBuffer;
    uint8_t* orientBuffer;
    // Size of the orientation buffer of the current layout, whether made or not.
    uint64_t bufferBytes;
    // Owned by the page bitmap or the GIF canvas, never freed here.
    uint8_t* sourceBits;
    uint32_t sourceStride;
    int32_t bytesPerPixel;
    uint32_t intermediateStride;
    uint32_t displayStride;
    int32_t scaledWidth;
    int32_t scaledHeight;
    int32_t builtWidth;
    int32_t builtHeight;
    bool scaledFirst;
    RECT placement;
    int32_t visibleWidth;
    int32_t visibleHeight;
    // Not null exactly while a composite bitmap is selected into compositeDC.
    HGDIOBJ compositeOldBitmap;
    // The zoom the buffer was built at, so a kept buffer can restore a matching zoom.
    double builtZoom;
};

extern DisplayImage g_displayImage;

// Builds the buffer for the layout just computed. On failure nothing changes: the previous
// buffer, placement, orientation and composite bitmap stay as they were.
bool BuildDisplayImage(bool reuseIfSameSize, uint32_t orientation, uint8_t* sourceBits,
                       int32_t bitsPerPixel);

// Reduces by super-sampling when downscale is true, else enlarges with the filter chosen in
// the settings. Writes nothing into the destination when it fails.
bool ResampleImage(uint8_t const* source, int32_t sourceWidth, int32_t sourceHeight,
                   uint32_t sourceStride, uint8_t* destination, int32_t destinationWidth,
                   int32_t destinationHeight, uint32_t destinationStride, int32_t channels,
                   bool downscale);

// Quarter turns first, then the mirror the remaining bits name. Without a quarter turn the
// source is read with the destination's stride and may be the destination itself.
bool OrientImage(uint32_t orientation, int32_t destinationWidth, int32_t destinationHeight,
                 uint8_t const* source, uint32_t sourceStride, uint8_t* destination,
                 uint32_t destinationStride, int32_t bytesPerPixel);

// Mirrors a buffer in place or into another of the same size and stride; axis 0 reverses
// the rows, 1 the pixels of every row, 2 both.
bool MirrorPixels(int32_t axis, int32_t width, int32_t height, uint8_t const* source,
                  uint8_t* destination, uint32_t stride, int32_t bytesPerPixel);

// Gives compositeDC a 32-bit surface of the visible size when the buffer has 32 bits per
// pixel. Returns false when the surface cannot be made; the previous one then stays.
bool RecreateCompositeBitmap();

// Moves the visible part to the layout's placement; a composite bitmap, when given, replaces
// the one in compositeDC.
void ApplyDisplayPlacement(HBITMAP composite);

// A 32-bit top-down surface for compositing, or true with null when a size is 0.
bool CreateCompositeBitmap(int32_t width, int32_t height, HBITMAP* bitmap);

// Selects compositeDC's own bitmap back and deletes the composite bitmap, if there is one.
void DeleteCompositeBitmap();

// Frees both buffers; nothing is drawn until the next build.
void ReleaseDisplayBuffers();

// Half turns and flips, which keep the layout: mirrors the buffer drawn by axis (0 top-bottom,
// 1 left-right, 2 both) into newOrientation, which has the recorded orientation's quarter
// turn; 0 (or 26) returns to the unoriented picture, and the Save controls follow. On failure
// the picture, the recorded orientation, the buffers and the Save controls are as before.
bool MirrorDisplayImage(uint32_t newOrientation, int32_t axis);

// The display record and its buffers, kept while a build replaces them so that the build can
// be undone without allocating anything.
struct SetAsideDisplay {
    DisplayImage display;
    uint32_t orientation;
};

// After this the next build leaves the current buffers alone.
void SetDisplayAside(SetAsideDisplay* aside);
// Frees what was built since and shows the set-aside buffers again. The composite bitmap
// stays: the placement, and with it its size, is the same.
void PutDisplayBack(SetAsideDisplay const& aside);
void ReleaseSetAsideDisplay(SetAsideDisplay* aside);
