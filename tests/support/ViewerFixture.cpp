/*
 * Stands in for the shell so pipeline code can run in a test, and records the shared pipeline
 * globals so a test can check what a call changed. Call PrepareViewerForPipeline first to make the
 * device contexts, the view window and the view sizes. TakePipelineSnapshot copies each record,
 * the drawn pixel bytes and the bitmap selected into compositeDC. DifferencesFrom takes a fresh
 * snapshot and names each part that no longer matches an earlier one.
 */
#include "support/ViewerFixture.h"

#include "pipeline/ViewLayout.h"
#include "shell/AppStartup.h"

#include <cstring>

// Only default handling; the window is needed for its handle and device context, not for any
// messages.
static LRESULT CALLBACK TestViewWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Created on the first call and kept for the process, so its window size stays at the first call's
// area; later calls change only g_viewSizes.
static HWND s_viewWindow;

HWND PrepareViewerForPipeline(int areaWidth, int areaHeight)
{
    // Each memory DC is made only while its handle is null, so repeated calls keep the existing
    // ones.
    if (g_windows.compositeDC == nullptr)
        g_windows.compositeDC = CreateCompatibleDC(nullptr);
    if (g_windows.canvasDC == nullptr)
        g_windows.canvasDC = CreateCompatibleDC(nullptr);
    if (s_viewWindow == nullptr) {
        WNDCLASSEXW windowClass = {};
        windowClass.cbSize = sizeof windowClass;
        // CS_OWNDC gives the window a private DC that keeps its selected objects and settings
        // between uses.
        windowClass.style = CS_OWNDC;
        windowClass.lpfnWndProc = TestViewWindowProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"PipelineTestView";
        RegisterClassExW(&windowClass);
        s_viewWindow = CreateWindowExW(0, L"PipelineTestView", L"view", WS_POPUP, 0, 0, areaWidth,
                                       areaHeight, nullptr, nullptr, GetModuleHandleW(nullptr),
                                       nullptr);
    }
    g_viewSizes.imageAreaRect = {0, 0, areaWidth, areaHeight};
    // The full-screen values are fixed whatever area is asked for; 984 plus 40 equals 1024, the
    // client's height.
    g_viewSizes.fullClientRect = {0, 0, 1280, 1024};
    g_viewSizes.fullToolbarRect[0] = 0;
    g_viewSizes.fullToolbarRect[1] = 984;
    g_viewSizes.fullToolbarRect[2] = 600;
    g_viewSizes.fullToolbarRect[3] = 40;
    // Scroll bar sizes come from the running system, so layout results match what the real window
    // would get.
    g_viewSizes.hScrollHeight = GetSystemMetrics(SM_CYHSCROLL);
    g_viewSizes.vScrollWidth = GetSystemMetrics(SM_CXVSCROLL);
    return s_viewWindow;
}

PipelineSnapshot TakePipelineSnapshot()
{
    PipelineSnapshot snapshot = {};
    snapshot.document = g_imageDocument;
    snapshot.geometry = g_viewGeometry;
    snapshot.scroll = g_scrollState;
    snapshot.display = g_displayImage;
    snapshot.canvas = g_animationCanvas;
    // Copies displayStride × builtHeight bytes, e.g. a stride of 2400 over 600 rows gives
    // 1,440,000; with no pixels, drawnBytes stays empty.
    if (g_displayImage.pixels != nullptr) {
        size_t const bytes = size_t(g_displayImage.displayStride) * g_displayImage.builtHeight;
        snapshot.drawnBytes.assign(g_displayImage.pixels, g_displayImage.pixels + bytes);
    }
    snapshot.compositeBitmap = GetCurrentObject(g_windows.compositeDC, OBJ_BITMAP);
    // The size is read only while compositeOldBitmap is set; otherwise width and height keep the
    // zero from value-initialisation.
    if (g_displayImage.compositeOldBitmap != nullptr) {
        BITMAP bitmap = {};
        GetObjectW(snapshot.compositeBitmap, sizeof bitmap, &bitmap);
        snapshot.compositeWidth = bitmap.bmWidth;
        snapshot.compositeHeight = bitmap.bmHeight;
    }
    return snapshot;
}

// Compares whole object bytes, padding included, and pointers by address rather than by what they
// point to.
template <typename Record>
static bool SameBytes(Record const& a, Record const& b)
{
    return std::memcmp(&a, &b, sizeof(Record)) == 0;
}

std::string DifferencesFrom(PipelineSnapshot const& before)
{
    // Each differing part appends its name after a space, e.g. " DisplayImage pixels".
    PipelineSnapshot const now = TakePipelineSnapshot();
    std::string differences;
    if (!SameBytes(now.document, before.document))
        differences += " ImageDocument";
    if (!SameBytes(now.geometry, before.geometry))
        differences += " ViewGeometry";
    if (!SameBytes(now.scroll, before.scroll))
        differences += " ScrollState";
    if (!SameBytes(now.display, before.display))
        differences += " DisplayImage";
    if (!SameBytes(now.canvas, before.canvas))
        differences += " AnimationCanvas";
    if (now.drawnBytes != before.drawnBytes)
        differences += " pixels";
    if (now.compositeBitmap != before.compositeBitmap || now.compositeWidth != before.compositeWidth ||
        now.compositeHeight != before.compositeHeight)
        differences += " composite";
    return differences;
}
