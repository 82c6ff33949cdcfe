#include "pipeline/GifAnimator.h"

#include "pipeline/DisplayRenderer.h"
#include "shell/AppStartup.h"

AnimationCanvas g_animationCanvas;

static uint16_t AnimationShort(FIBITMAP* frame, char const* key)
{
    FITAG* tag = nullptr;
    if (!FreeImage_GetMetadata(FIMD_ANIMATION, frame, key, &tag) || tag == nullptr ||
        FreeImage_GetTagType(tag) != FIDT_SHORT || FreeImage_GetTagValue(tag) == nullptr)
        return 0;
    return *static_cast<uint16_t const*>(FreeImage_GetTagValue(tag));
}

bool PrepareAnimationCanvas(FIBITMAP* firstFrame, PreparedCanvas* canvas)
{
    *canvas = {};
    canvas->width = AnimationShort(firstFrame, "LogicalWidth");
    canvas->height = AnimationShort(firstFrame, "LogicalHeight");
    RGBQUAD colour;
    if (FreeImage_GetBackgroundColor(firstFrame, &colour))
        canvas->brush = CreateSolidBrush(RGB(colour.rgbRed, colour.rgbGreen, colour.rgbBlue));
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = canvas->width;
    info.bmiHeader.biHeight = canvas->height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    canvas->bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (canvas->bitmap == nullptr) {
        DiscardAnimationCanvas(canvas);
        return false;
    }
    canvas->bits = static_cast<uint8_t*>(bits);
    return true;
}

void DiscardAnimationCanvas(PreparedCanvas* canvas)
{
    if (canvas->bitmap != nullptr)
        DeleteObject(canvas->bitmap);
    if (canvas->brush != nullptr)
        DeleteObject(canvas->brush);
    *canvas = {};
}

static void DeleteCanvasBitmap()
{
    if (g_animationCanvas.canvasOldBitmap == nullptr)
        return;
    DeleteObject(SelectObject(g_windows.canvasDC, g_animationCanvas.canvasOldBitmap));
    g_animationCanvas.canvasOldBitmap = nullptr;
}

static void ReplaceBackgroundBrush(HBRUSH brush)
{
    if (g_animationCanvas.backgroundBrush != nullptr)
        DeleteObject(g_animationCanvas.backgroundBrush);
    g_animationCanvas.backgroundBrush = brush;
}

void InstallAnimationCanvas(PreparedCanvas const& canvas)
{
    g_animationCanvas.canvasRect = {0, 0, canvas.width, canvas.height};
    g_animationCanvas.previousDisposal = 1;
    ReplaceBackgroundBrush(canvas.brush);
    HGDIOBJ const previous = SelectObject(g_windows.canvasDC, canvas.bitmap);
    if (g_animationCanvas.canvasOldBitmap == nullptr)
        g_animationCanvas.canvasOldBitmap = previous;
    else
        DeleteObject(previous);
}

void StopAnimation(HWND viewWindow)
{
    KillTimer(viewWindow, AnimationTimer);
    DeleteCanvasBitmap();
    ReplaceBackgroundBrush(nullptr);
}

// Frame composition comes with the animation itself; until then the canvas shows as it was
// prepared and the view is only refreshed.
void AdvanceAnimation(HWND viewWindow)
{
    KillTimer(viewWindow, AnimationTimer);
    InvalidateRect(viewWindow, &g_displayImage.placement, FALSE);
}
