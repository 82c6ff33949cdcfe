/*
 * Builds the buffer drawn for the current page by resampling its source bits to the zoom and
 * applying its orientation, and keeps the result in g_displayImage. BuildDisplayImage checks the
 * layout in g_viewGeometry against the source and fills a BuildPlan with new buffers. CommitBuild
 * hands them over only once every step has worked; a failed build frees the plan and leaves the
 * previous display untouched. For 32-bit pixels a DIB section of the visible size is selected into
 * the composite DC. MirrorDisplayImage changes only the mirror part of the orientation, and the
 * set-aside calls move buffer ownership to and from a saved copy.
 */
#include "pipeline/DisplayRenderer.h"

#include "pipeline/ImageDocument.h"
#include "pipeline/LayoutMath.h"
#include "pipeline/PixelMemory.h"
#include "pipeline/ViewLayout.h"
#include "resample/Resample.h"
#include "shell/AppStartup.h"
#include "shell/SettingsStore.h"
#include "shell/ToolbarState.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

// biBitCount stays 0 until a build, so RecreateCompositeBitmap does nothing before then, and no
// buffer is owned yet.
DisplayImage g_displayImage = {{sizeof(BITMAPINFOHEADER), 0, 0, 1, 0, BI_RGB, 0, 0, 0, 0, 0},
                               nullptr, nullptr, nullptr, 0, nullptr, 0, 0, 0, 0, 0, 0, 0, 0,
                               false, {0, 0, 0, 0}, 0, 0, nullptr, 0.0};

// An orientation equal to this counts as none: the build and mirror entry points turn it into 0
// before comparing or storing it.
uint32_t const IdentityOrientation = 26;
// Side, in pixels, of the square tiles TurnQuarter works in.
int32_t const TileSize = 64;

bool ResampleImage(uint8_t const* source, int32_t sourceWidth, int32_t sourceHeight,
                   uint32_t sourceStride, uint8_t* destination, int32_t destinationWidth,
                   int32_t destinationHeight, uint32_t destinationStride, int32_t channels,
                   bool downscale)
{
    SourceImage const from = {source, sourceWidth, sourceHeight, sourceStride};
    TargetImage const to = {destination, destinationWidth, destinationHeight, destinationStride};
    // A reduction always uses SuperSample, whatever the setting. Only an enlargement follows the
    // chosen interpolation, and any setting other than the three named gets the cubic with
    // parameters 1 and 0.
    if (downscale)
        return SuperSample(from, to, channels);
    switch (g_settings.interpolation) {
    case Linear:
        return ResizeLinear(from, to, channels);
    case CatmullRom:
        return ResizeCubic(from, to, channels, 0.0f, 0.5f);
    case Mitchell:
        return ResizeCubic(from, to, channels, 1.0f / 3.0f, 1.0f / 3.0f);
    default:
        return ResizeCubic(from, to, channels, 1.0f, 0.0f);
    }
}

bool MirrorPixels(int32_t axis, int32_t width, int32_t height, uint8_t const* source,
                  uint8_t* destination, uint32_t stride, int32_t bytesPerPixel)
{
    // Source and destination share width, height and stride; callers here pass one buffer for both
    // to mirror in place.
    SourceImage const from = {source, width, height, stride};
    TargetImage const to = {destination, width, height, stride};
    return MirrorImage(from, to, bytesPerPixel, static_cast<MirrorAxis>(axis));
}

// Destination row y, column x of a turned picture, read from a source of dh columns and dw
// rows. Tiles of 64 × 64 destination pixels keep the rows read and written in the cache.
template <int32_t BytesPerPixel>
static void TurnQuarter(bool clockwise, int32_t dw, int32_t dh, uint8_t const* source,
                        uint32_t sourceStride, uint8_t* destination, uint32_t destinationStride)
{
    // Tiles on the right and bottom edges are cut short by endX and endY, so sizes need not be
    // multiples of 64.
    for (int32_t tileX = 0; tileX < dw; tileX += TileSize) {
        int32_t const endX = std::min(tileX + TileSize, dw);
        for (int32_t tileY = 0; tileY < dh; tileY += TileSize) {
            int32_t const endY = std::min(tileY + TileSize, dh);
            // Clockwise, destination (x, y) reads source row x, column dh − 1 − y; otherwise it
            // reads source row dw − 1 − x, column y. With dw 3 and dh 2, clockwise destination (0,
            // 0) comes from source row 0, column 1.
            if (clockwise) {
                for (int32_t y = tileY; y < endY; ++y) {
                    uint8_t* out = destination + uint64_t(y) * destinationStride
                                   + uint64_t(tileX) * BytesPerPixel;
                    uint8_t const* in = source + uint64_t(dh - 1 - y) * BytesPerPixel;
                    for (int32_t x = tileX; x < endX; ++x, out += BytesPerPixel)
                        std::memcpy(out, in + uint64_t(x) * sourceStride, BytesPerPixel);
                }
            } else {
                for (int32_t x = tileX; x < endX; ++x) {
                    uint8_t const* in = source + uint64_t(dw - 1 - x) * sourceStride;
                    for (int32_t y = tileY; y < endY; ++y)
                        std::memcpy(destination + uint64_t(y) * destinationStride
                                        + uint64_t(x) * BytesPerPixel,
                                    in + uint64_t(y) * BytesPerPixel, BytesPerPixel);
                }
            }
        }
    }
}

bool OrientImage(uint32_t orientation, int32_t destinationWidth, int32_t destinationHeight,
                 uint8_t const* source, uint32_t sourceStride, uint8_t* destination,
                 uint32_t destinationStride, int32_t bytesPerPixel)
{
    uint32_t mirror = orientation;
    uint8_t const* mirrorSource = source;
    // The turn is written into destination, and whatever mirror the other bits ask for is then
    // applied in place to the turned picture.
    if (orientation & RotateQuarter) {
        // Low two bits of 1 take the clockwise mapping; any other value with the quarter-turn bit
        // takes the other one.
        bool const clockwise = (orientation & 3) == 1;
        if (bytesPerPixel == 3)
            TurnQuarter<3>(clockwise, destinationWidth, destinationHeight, source, sourceStride,
                           destination, destinationStride);
        else
            TurnQuarter<4>(clockwise, destinationWidth, destinationHeight, source, sourceStride,
                           destination, destinationStride);
        mirror = orientation & ~uint32_t(3);
        mirrorSource = destination;
    }
    // Without a turn the mirror reads the source with destinationStride, so callers must give both
    // buffers the same stride. Values 8 and 18 mirror on axis 1, 10 and 16 on axis 0, and any
    // other nonzero value on axis 2.
    switch (mirror) {
    case 0:
        return true;
    case 8:
    case 18:
        return MirrorPixels(1, destinationWidth, destinationHeight, mirrorSource, destination,
                            destinationStride, bytesPerPixel);
    case 10:
    case 16:
        return MirrorPixels(0, destinationWidth, destinationHeight, mirrorSource, destination,
                            destinationStride, bytesPerPixel);
    default:
        return MirrorPixels(2, destinationWidth, destinationHeight, mirrorSource, destination,
                            destinationStride, bytesPerPixel);
    }
}

bool CreateCompositeBitmap(int32_t width, int32_t height, HBITMAP* bitmap)
{
    *bitmap = nullptr;
    // A zero or negative size succeeds with no bitmap, and callers then keep whatever is already
    // selected; AllocationAllowed is asked about the 4 bytes per pixel the section takes.
    if (width <= 0 || height <= 0)
        return true;
    if (!AllocationAllowed(uint64_t(width) * uint64_t(height) * 4))
        return false;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A negative height makes the section top-down.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    *bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    return *bitmap != nullptr;
}

static void SelectCompositeBitmap(HBITMAP composite)
{
    // The first selection keeps the DC's own bitmap for DeleteCompositeBitmap to put back; each
    // later one deletes the composite it replaces.
    HGDIOBJ const previous = SelectObject(g_windows.compositeDC, composite);
    if (g_displayImage.compositeOldBitmap != nullptr)
        DeleteObject(previous);
    else
        g_displayImage.compositeOldBitmap = previous;
}

bool RecreateCompositeBitmap()
{
    // Only a 32-bit display is blended through a composite; other depths need none and report
    // success.
    if (g_displayImage.header.biBitCount != 32)
        return true;
    HBITMAP composite;
    if (!CreateCompositeBitmap(g_displayImage.visibleWidth, g_displayImage.visibleHeight,
                               &composite))
        return false;
    // A visible size of zero yields no bitmap, and the current composite stays selected.
    if (composite != nullptr)
        SelectCompositeBitmap(composite);
    return true;
}

void DeleteCompositeBitmap()
{
    // The original bitmap goes back and the composite that comes out is deleted; clearing the
    // field makes the next selection record the original again.
    if (g_displayImage.compositeOldBitmap == nullptr)
        return;
    DeleteObject(SelectObject(g_windows.compositeDC, g_displayImage.compositeOldBitmap));
    g_displayImage.compositeOldBitmap = nullptr;
}

void ApplyDisplayPlacement(HBITMAP composite)
{
    ViewGeometry const& geometry = g_viewGeometry;
    // Example: offset (10, 20) and a fitted size of 300 × 200 give {10, 20, 310, 220}.
    g_displayImage.placement = {geometry.offsetX, geometry.offsetY,
                                geometry.offsetX + geometry.fittedWidth,
                                geometry.offsetY + geometry.fittedHeight};
    g_displayImage.visibleWidth = geometry.fittedWidth;
    g_displayImage.visibleHeight = geometry.fittedHeight;
    if (composite != nullptr)
        SelectCompositeBitmap(composite);
    // A positive height marks the header bottom-up, with as many rows as are visible.
    g_displayImage.header.biHeight = g_displayImage.visibleHeight;
}

void ReleaseDisplayBuffers()
{
    // Only the two buffers are owned and freed; sourceBits is left alone, and pixels is cleared
    // because it may point into a freed buffer.
    FreePixelMemory(g_displayImage.resizeBuffer);
    FreePixelMemory(g_displayImage.orientBuffer);
    g_displayImage.resizeBuffer = nullptr;
    g_displayImage.orientBuffer = nullptr;
    g_displayImage.pixels = nullptr;
}

// Everything a build decides before it touches the shared records.
struct BuildPlan {
    // Page size at the current zoom, before orientation.
    int32_t scaledWidth;
    int32_t scaledHeight;
    int32_t bytesPerPixel;
    // Row bytes of the source page.
    uint32_t sourceStride;
    // Row bytes of the picture between the two steps: reduced, or oriented at the page's size.
    uint32_t intermediateStride;
    // Row bytes of the buffer drawn.
    uint32_t displayStride;
    // Size an orientation buffer needs; MirrorOrientedPicture allocates this much when none
    // exists.
    uint64_t bufferBytes;
    // Set when either side shrinks, which picks ReduceThenOrient.
    bool scaledFirst;
    // Both buffers belong to the plan until CommitBuild hands them over or DiscardPlan frees them.
    uint8_t* resizeBuffer;
    uint8_t* orientBuffer;
    // The buffer drawn: one of the two above or the source bits themselves.
    uint8_t* pixels;
    // Not yet selected into the DC, so DiscardPlan must delete it on failure.
    HBITMAP composite;
};

static bool Stride32(int64_t width, int32_t bytesPerPixel, uint32_t* stride)
{
    // Strides are stored in 32 bits, so a longer row fails the build instead of wrapping.
    uint64_t const bytes = RowStride(width, bytesPerPixel);
    if (bytes > UINT32_MAX)
        return false;
    *stride = static_cast<uint32_t>(bytes);
    return true;
}

static bool MakeBuffer(uint32_t stride, int32_t rows, uint8_t** buffer)
{
    *buffer = AllocatePixelMemory(uint64_t(stride) * uint64_t(rows));
    return *buffer != nullptr;
}

// Reduce first, so the turn works on the smaller picture.
static bool ReduceThenOrient(BuildPlan* plan, uint32_t orientation, uint8_t const* sourceBits,
                             int32_t sourceWidth, int32_t sourceHeight)
{
    ViewGeometry const& geometry = g_viewGeometry;
    int32_t const bpp = plan->bytesPerPixel;
    // A failure at any step returns with its allocations still in the plan, for the caller's
    // DiscardPlan to free.
    if (!Stride32(plan->scaledWidth, bpp, &plan->intermediateStride) ||
        !MakeBuffer(plan->intermediateStride, plan->scaledHeight, &plan->resizeBuffer) ||
        !ResampleImage(sourceBits, sourceWidth, sourceHeight, plan->sourceStride,
                       plan->resizeBuffer, plan->scaledWidth, plan->scaledHeight,
                       plan->intermediateStride, bpp, true))
        return false;
    plan->displayStride = plan->intermediateStride;
    // A quarter turn swaps the sides, so drawn rows are targetWidth pixels long; without one, the
    // reduced buffer's stride is kept.
    if ((orientation & RotateQuarter) &&
        !Stride32(geometry.targetWidth, bpp, &plan->displayStride))
        return false;
    // Recorded even when no orientation buffer is made, so a later mirror can allocate one of the
    // right size.
    plan->bufferBytes = uint64_t(plan->displayStride) * uint64_t(geometry.targetHeight);
    // With no orientation the reduced buffer itself is drawn.
    if (orientation == 0) {
        plan->pixels = plan->resizeBuffer;
        return true;
    }
    if (!MakeBuffer(plan->displayStride, geometry.targetHeight, &plan->orientBuffer) ||
        !OrientImage(orientation, geometry.targetWidth, geometry.targetHeight,
                     plan->resizeBuffer, plan->intermediateStride, plan->orientBuffer,
                     plan->displayStride, bpp))
        return false;
    plan->pixels = plan->orientBuffer;
    return true;
}

// Orient first, so the turn works on the page before it is enlarged.
static bool OrientThenEnlarge(BuildPlan* plan, uint32_t orientation, uint8_t* sourceBits,
                              int32_t sourceWidth, int32_t sourceHeight)
{
    ViewGeometry const& geometry = g_viewGeometry;
    int32_t const bpp = plan->bytesPerPixel;
    if (!Stride32(geometry.orientedWidth, bpp, &plan->intermediateStride))
        return false;
    // The oriented page's size, which MirrorOrientedPicture needs when it must allocate.
    plan->bufferBytes = uint64_t(plan->intermediateStride) * uint64_t(geometry.orientedHeight);
    uint8_t* image = sourceBits;
    if (orientation != 0) {
        if (!MakeBuffer(plan->intermediateStride, geometry.orientedHeight, &plan->orientBuffer) ||
            !OrientImage(orientation, geometry.orientedWidth, geometry.orientedHeight,
                         sourceBits, plan->sourceStride, plan->orientBuffer,
                         plan->intermediateStride, bpp))
            return false;
        image = plan->orientBuffer;
    }
    // At the page's own size nothing is resampled, and pixels may be the source bits, which the
    // display never frees.
    if (plan->scaledWidth == sourceWidth && plan->scaledHeight == sourceHeight) {
        plan->displayStride = plan->intermediateStride;
        plan->pixels = image;
        return true;
    }
    if (!Stride32(geometry.targetWidth, bpp, &plan->displayStride) ||
        !MakeBuffer(plan->displayStride, geometry.targetHeight, &plan->resizeBuffer) ||
        !ResampleImage(image, geometry.orientedWidth, geometry.orientedHeight,
                       plan->intermediateStride, plan->resizeBuffer, geometry.targetWidth,
                       geometry.targetHeight, plan->displayStride, bpp, false))
        return false;
    plan->pixels = plan->resizeBuffer;
    return true;
}

static void DiscardPlan(BuildPlan* plan)
{
    // The composite has not been selected, so nothing else would delete it.
    FreePixelMemory(plan->resizeBuffer);
    FreePixelMemory(plan->orientBuffer);
    if (plan->composite != nullptr)
        DeleteObject(plan->composite);
}

// The layout must describe the picture the source gives at this orientation; a mismatch
// would turn or resample outside the buffers.
static bool LayoutMatchesSource(uint32_t orientation, int32_t scaledWidth, int32_t scaledHeight)
{
    ViewGeometry const& geometry = g_viewGeometry;
    int32_t orientedWidth, orientedHeight, targetWidth, targetHeight;
    OrientedSize(g_imageDocument.sourceWidth, g_imageDocument.sourceHeight, orientation,
                 &orientedWidth, &orientedHeight);
    OrientedSize(scaledWidth, scaledHeight, orientation, &targetWidth, &targetHeight);
    return orientedWidth == geometry.orientedWidth && orientedHeight == geometry.orientedHeight &&
           targetWidth == geometry.targetWidth && targetHeight == geometry.targetHeight;
}

static void CommitBuild(BuildPlan const& plan, uint32_t orientation, uint8_t* sourceBits)
{
    DisplayImage& display = g_displayImage;
    ViewGeometry const& geometry = g_viewGeometry;
    // biWidth is the built width, while biHeight follows the visible height that
    // ApplyDisplayPlacement sets.
    display.header.biWidth = geometry.targetWidth;
    display.header.biBitCount = static_cast<WORD>(plan.bytesPerPixel * 8);
    display.sourceBits = sourceBits;
    display.pixels = plan.pixels;
    display.sourceStride = plan.sourceStride;
    display.bytesPerPixel = plan.bytesPerPixel;
    display.scaledFirst = plan.scaledFirst;
    display.intermediateStride = plan.intermediateStride;
    display.displayStride = plan.displayStride;
    display.bufferBytes = plan.bufferBytes;
    ApplyDisplayPlacement(plan.composite);
    // The old buffers are freed only now, after the whole build has worked.
    FreePixelMemory(display.resizeBuffer);
    FreePixelMemory(display.orientBuffer);
    display.resizeBuffer = plan.resizeBuffer;
    display.orientBuffer = plan.orientBuffer;
    display.builtWidth = geometry.targetWidth;
    display.builtHeight = geometry.targetHeight;
    display.scaledWidth = plan.scaledWidth;
    display.scaledHeight = plan.scaledHeight;
    display.builtZoom = geometry.currentZoom;
    // Recorded so the reuse check and MirrorDisplayImage compare against the orientation actually
    // built.
    g_imageDocument.orientation = orientation;
}

bool BuildDisplayImage(bool reuseIfSameSize, uint32_t orientation, uint8_t* sourceBits,
                       int32_t bitsPerPixel)
{
    ViewGeometry const& geometry = g_viewGeometry;
    // The identity value becomes 0 so the reuse check compares like with like.
    if (orientation == IdentityOrientation)
        orientation = 0;

    // Same built size and orientation: the pixels still fit, so only placement is renewed, plus a
    // composite of the fitted size for 32 bits.
    if (reuseIfSameSize && geometry.targetWidth == g_displayImage.builtWidth &&
        geometry.targetHeight == g_displayImage.builtHeight &&
        orientation == g_imageDocument.orientation) {
        HBITMAP composite = nullptr;
        if (g_displayImage.header.biBitCount == 32 &&
            !CreateCompositeBitmap(geometry.fittedWidth, geometry.fittedHeight, &composite))
            return false;
        ApplyDisplayPlacement(composite);
        return true;
    }

    // Only 3 or 4 bytes per pixel are handled.
    if (bitsPerPixel != 24 && bitsPerPixel != 32)
        return false;
    int32_t const sourceWidth = g_imageDocument.sourceWidth;
    int32_t const sourceHeight = g_imageDocument.sourceHeight;
    BuildPlan plan = {};
    plan.bytesPerPixel = bitsPerPixel / 8;
    plan.scaledWidth = ScaleSize(sourceWidth, geometry.currentZoom);
    plan.scaledHeight = ScaleSize(sourceHeight, geometry.currentZoom);
    if (!LayoutMatchesSource(orientation, plan.scaledWidth, plan.scaledHeight) ||
        !Stride32(sourceWidth, plan.bytesPerPixel, &plan.sourceStride))
        return false;

    if (plan.scaledWidth == 0 || plan.scaledHeight == 0) {
        // Nothing to draw, but a later zoom or re-render of this image reads what is recorded
        // here, so it must describe this image rather than the previous one.
        if (!Stride32(geometry.orientedWidth, plan.bytesPerPixel, &plan.intermediateStride) ||
            !Stride32(geometry.targetWidth, plan.bytesPerPixel, &plan.displayStride))
            return false;
        plan.bufferBytes = uint64_t(plan.intermediateStride) * uint64_t(geometry.orientedHeight);
        CommitBuild(plan, orientation, sourceBits);
        return true;
    }

    // Shrinking either side reduces first. A 4000 × 3000 page shown at 2000 × 1500 is reduced then
    // turned; a 400 × 300 page shown at 800 × 600 is turned then enlarged, and at 400 × 300 only
    // turned.
    plan.scaledFirst = plan.scaledWidth < sourceWidth || plan.scaledHeight < sourceHeight;
    bool const built =
        plan.scaledFirst
            ? ReduceThenOrient(&plan, orientation, sourceBits, sourceWidth, sourceHeight)
            : OrientThenEnlarge(&plan, orientation, sourceBits, sourceWidth, sourceHeight);
    // A 32-bit buffer is blended through a surface of the visible size; without one it
    // cannot be shown correctly, so the build fails rather than keep a surface of the wrong size.
    if (!built || (plan.bytesPerPixel == 4 &&
                   !CreateCompositeBitmap(geometry.fittedWidth, geometry.fittedHeight,
                                          &plan.composite))) {
        DiscardPlan(&plan);
        return false;
    }
    CommitBuild(plan, orientation, sourceBits);
    return true;
}

// Back to the page's own pixels, or to the reduction or enlargement of them.
static bool ShowUnoriented()
{
    DisplayImage& display = g_displayImage;
    // Only an enlargement holds the oriented picture; a reduced buffer still holds the unturned
    // reduction and can be drawn as it is.
    bool const enlarged = display.resizeBuffer != nullptr && !display.scaledFirst;
    // The source is enlarged again straight into the existing buffer; the scaled size equals the
    // built one because a quarter-turn change never reaches here.
    if (enlarged && !ResampleImage(display.sourceBits, g_imageDocument.sourceWidth,
                                   g_imageDocument.sourceHeight, display.sourceStride,
                                   display.resizeBuffer, display.scaledWidth,
                                   display.scaledHeight, display.displayStride,
                                   display.bytesPerPixel, false))
        return false;
    FreePixelMemory(display.orientBuffer);
    display.orientBuffer = nullptr;
    // Without a resize buffer the page's own bits are drawn.
    display.pixels = display.resizeBuffer != nullptr ? display.resizeBuffer : display.sourceBits;
    return true;
}

// Mirrors the oriented picture (reduced, or at the page's own size) into the orientation
// buffer, then enlarges it again when the buffer drawn is an enlargement.
static bool MirrorOrientedPicture(int32_t axis)
{
    DisplayImage& display = g_displayImage;
    int32_t const bpp = display.bytesPerPixel;
    // The oriented size comes from the page and the buffer's own orientation: a failed
    // layout may have left ViewGeometry describing another one.
    int32_t orientedWidth, orientedHeight;
    OrientedSize(g_imageDocument.sourceWidth, g_imageDocument.sourceHeight,
                 g_imageDocument.orientation, &orientedWidth, &orientedHeight);
    bool const scaledFirst = display.scaledFirst;
    int32_t const width = scaledFirst ? display.builtWidth : orientedWidth;
    int32_t const height = scaledFirst ? display.builtHeight : orientedHeight;
    uint32_t const stride = scaledFirst ? display.displayStride : display.intermediateStride;

    // With an orientation buffer the mirror runs in place on it; otherwise the picture is
    // unoriented, and a new buffer of bufferBytes receives the mirror of the reduction or of the
    // source.
    uint8_t const* picture = display.orientBuffer;
    uint8_t* target = display.orientBuffer;
    bool const madeBuffer = target == nullptr;
    if (madeBuffer) {
        picture = scaledFirst ? display.resizeBuffer : display.sourceBits;
        target = AllocatePixelMemory(display.bufferBytes);
        if (target == nullptr)
            return false;
    }
    if (!MirrorPixels(axis, width, height, picture, target, stride, bpp)) {
        if (madeBuffer)
            FreePixelMemory(target);
        return false;
    }
    // For an enlargement, the mirrored picture at the page's size is enlarged again into the
    // resize buffer at the built size.
    bool const enlarged = display.resizeBuffer != nullptr && !scaledFirst;
    if (enlarged && !ResampleImage(target, orientedWidth, orientedHeight,
                                   display.intermediateStride, display.resizeBuffer,
                                   display.builtWidth, display.builtHeight,
                                   display.displayStride, bpp, false)) {
        // The enlargement drawn is untouched; undo the mirror so the buffer matches it.
        if (madeBuffer)
            FreePixelMemory(target);
        else
            MirrorPixels(axis, width, height, target, target, stride, bpp);
        return false;
    }
    // The new buffer is kept only after every step has worked.
    display.orientBuffer = target;
    display.pixels = enlarged ? display.resizeBuffer : target;
    return true;
}

bool MirrorDisplayImage(uint32_t newOrientation, int32_t axis)
{
    if (newOrientation == IdentityOrientation)
        newOrientation = 0;
    // A quarter turn changes the size and needs a layout; it cannot be mirrored.
    if ((newOrientation ^ g_imageDocument.orientation) & RotateQuarter)
        return false;
    // With nothing built only the orientation is recorded; 0 returns to the unturned picture, and
    // anything else is mirrored on the given axis.
    if (g_displayImage.pixels != nullptr &&
        !(newOrientation == 0 ? ShowUnoriented() : MirrorOrientedPicture(axis)))
        return false;
    g_imageDocument.orientation = newOrientation;
    UpdateSaveCommandState();
    return true;
}

void SetDisplayAside(SetAsideDisplay* aside)
{
    // The record is copied whole, then the live record stops owning the two buffers, so freeing it
    // later cannot free what the copy holds.
    aside->display = g_displayImage;
    aside->orientation = g_imageDocument.orientation;
    g_displayImage.resizeBuffer = nullptr;
    g_displayImage.orientBuffer = nullptr;
}

void PutDisplayBack(SetAsideDisplay const& aside)
{
    // Buffers built since the set-aside belong to the live record and are freed before it is
    // overwritten.
    FreePixelMemory(g_displayImage.resizeBuffer);
    FreePixelMemory(g_displayImage.orientBuffer);
    HGDIOBJ const compositeOldBitmap = g_displayImage.compositeOldBitmap;
    g_displayImage = aside.display;
    // The DC's original bitmap is taken from the live record, since selections made after the copy
    // may have changed it.
    g_displayImage.compositeOldBitmap = compositeOldBitmap;
    g_imageDocument.orientation = aside.orientation;
}

void ReleaseSetAsideDisplay(SetAsideDisplay* aside)
{
    // For a copy that will not be put back; clearing the pointers leaves it referring to no freed
    // memory.
    FreePixelMemory(aside->display.resizeBuffer);
    FreePixelMemory(aside->display.orientBuffer);
    aside->display.resizeBuffer = nullptr;
    aside->display.orientBuffer = nullptr;
}
