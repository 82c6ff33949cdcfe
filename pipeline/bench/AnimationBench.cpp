// Animation benchmark. "animation_bench FOLDER" writes a 640 x 480 GIF of 24 frames (a full
// first frame, then moving transparent sprites with every disposal method) and plays it in a
// 1920 x 1080 standard view at several zooms and turns. For each it prints the median time of
// one animation step against a full build of the display buffer from the same canvas, and
// whether a step allocated anything.
#include "pipeline/bench/BenchSupport.h"
#include "pipeline/DisplayRenderer.h"
#include "pipeline/GifAnimator.h"
#include "pipeline/ImageDocument.h"
#include "pipeline/ViewLayout.h"
#include "shell/AppStartup.h"

#include <windows.h>

#include <FreeImage.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The first frame fills the 640 × 480 screen, and every later frame is a 200 × 150 sprite.
int const ScreenWidth = 640, ScreenHeight = 480, FrameCount = 24;

void SetTag(FIBITMAP* page, char const* key, FREE_IMAGE_MDTYPE type, void const* value,
            DWORD length)
{
    // The tag holds one value of the given byte length and is filed under the animation metadata
    // model.
    FITAG* tag = FreeImage_CreateTag();
    FreeImage_SetTagKey(tag, key);
    FreeImage_SetTagType(tag, type);
    FreeImage_SetTagCount(tag, 1);
    FreeImage_SetTagLength(tag, length);
    FreeImage_SetTagValue(tag, value);
    FreeImage_SetMetadata(FIMD_ANIMATION, page, key, tag);
    FreeImage_DeleteTag(tag);
}

FIBITMAP* MakeFrame(int index, int width, int height)
{
    // An 8-bit palette page. Green varies with the index, so each frame's palette differs.
    FIBITMAP* frame = FreeImage_Allocate(width, height, 8);
    RGBQUAD* palette = FreeImage_GetPalette(frame);
    for (int i = 0; i < 256; ++i) {
        palette[i].rgbRed = static_cast<BYTE>(i);
        palette[i].rgbGreen = static_cast<BYTE>((i * 7 + index * 20) & 255);
        palette[i].rgbBlue = static_cast<BYTE>(255 - i);
    }
    for (int y = 0; y < height; ++y) {
        BYTE* line = FreeImage_GetScanLine(frame, y);
        for (int x = 0; x < width; ++x) {
            int const dx = x - width / 2, dy = y - height / 2;
            // True inside the ellipse inscribed in the frame. Example: the centre pixel gives 0 +
            // 0 < 4.
            bool const inside = dx * dx * 4 / (width * width / 4 + 1) + dy * dy * 4 / (height * height / 4 + 1) < 4;
            // Pixels outside the ellipse of a sprite get index 0. All other pixels get 1 + a value
            // from 0 to 254, so they never take index 0.
            line[x] = index > 0 && !inside ? 0 : static_cast<BYTE>(1 + (x + y + index * 9) % 255);
        }
    }
    if (index > 0) {
        BYTE table[256];
        std::fill(table, table + 256, BYTE(255));
        // Only index 0 is fully transparent, so each sprite shows as an opaque ellipse over the
        // canvas.
        table[0] = 0;
        FreeImage_SetTransparencyTable(frame, table, 256);
    }
    return frame;
}

bool WriteAnimation(std::wstring const& path)
{
    std::string const narrowPath(path.begin(), path.end());
    FIMULTIBITMAP* writer = FreeImage_OpenMultiBitmap(FIF_GIF, narrowPath.c_str(), TRUE, FALSE,
                                                      TRUE, 0);
    if (writer == nullptr)
        return false;
    for (int i = 0; i < FrameCount; ++i) {
        int const width = i == 0 ? ScreenWidth : 200, height = i == 0 ? ScreenHeight : 150;
        FIBITMAP* frame = MakeFrame(i, width, height);
        // Offsets are taken modulo the room left, so a sprite stays on screen. Example: left is at
        // most 439, and 439 + 200 = 639.
        WORD const left = static_cast<WORD>(i == 0 ? 0 : (i * 37) % (ScreenWidth - width));
        WORD const top = static_cast<WORD>(i == 0 ? 0 : (i * 23) % (ScreenHeight - height));
        LONG const delay = 40;
        // Cycles the disposal values 0 to 3 across the frames.
        BYTE const disposal = static_cast<BYTE>(i % 4);
        SetTag(frame, "FrameLeft", FIDT_SHORT, &left, 2);
        SetTag(frame, "FrameTop", FIDT_SHORT, &top, 2);
        SetTag(frame, "FrameTime", FIDT_LONG, &delay, 4);
        SetTag(frame, "DisposalMethod", FIDT_BYTE, &disposal, 1);
        FreeImage_AppendPage(writer, frame);
        FreeImage_Unload(frame);
    }
    // The file is only written when the multi-page bitmap is closed, so that close decides
    // success.
    return FreeImage_CloseMultiBitmap(writer, 0) != FALSE;
}

struct View {
    wchar_t const* name;
    double zoom;
    uint32_t orientation;
};

void Measure(HWND window, View const& view)
{
    // Set first because LayoutStandardZoom reads the document's orientation.
    g_imageDocument.orientation = view.orientation;
    g_viewGeometry.standardZoom = view.zoom;
    LayoutStandardZoom();
    // One build before timing creates the buffers whose addresses are compared afterwards.
    BuildDisplayImage(false, view.orientation, g_displayImage.sourceBits, 32);
    uint8_t* const pixels = g_displayImage.pixels;
    uint8_t* const resizeBuffer = g_displayImage.resizeBuffer;
    uint8_t* const orientBuffer = g_displayImage.orientBuffer;

    std::vector<double> steps, builds;
    // Twice the frame count plays the animation through its loop twice.
    for (int run = 0; run < 2 * FrameCount; ++run) {
        auto start = std::chrono::steady_clock::now();
        AdvanceAnimation(window);
        steps.push_back(Milliseconds(start));
    }
    // A step counts as allocation-free only if all three buffer pointers are unchanged.
    bool const kept = g_displayImage.pixels == pixels &&
                      g_displayImage.resizeBuffer == resizeBuffer &&
                      g_displayImage.orientBuffer == orientBuffer;
    // Nine full builds, timed one by one. Medians keep single slow runs from deciding the figure.
    for (int run = 0; run < 9; ++run) {
        auto start = std::chrono::steady_clock::now();
        BuildDisplayImage(false, view.orientation, g_displayImage.sourceBits, 32);
        builds.push_back(Milliseconds(start));
    }
    double const step = Median(steps), build = Median(builds);
    std::wprintf(L"%-24ls display %4dx%-4d  step %7.2f ms  full build %7.2f ms  step/build %.2f"
                 L"  buffers kept: %ls\n",
                 view.name, g_displayImage.builtWidth, g_displayImage.builtHeight, step, build,
                 step / build, kept ? L"yes" : L"NO");
}

} // namespace

int wmain(int argc, wchar_t** argv);

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2) {
        std::fwprintf(stderr, L"usage: animation_bench FOLDER\n");
        // Exit code 2 marks wrong usage, and 1 marks a failure to write or load.
        return 2;
    }
    FreeImage_Initialise(FALSE);
    std::wstring const path = std::wstring(argv[1]) + L"\\animation.gif";
    if (!WriteAnimation(path)) {
        std::fwprintf(stderr, L"cannot write %ls\n", path.c_str());
        return 1;
    }
    PrepareBenchView();
    // The 1920 × 1080 popup gives the standard view the size the view list assumes.
    HWND window = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1920, 1080, nullptr,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
    if (LoadImageFile(path.c_str(), window) != LoadOk) {
        std::fwprintf(stderr, L"%ls does not load\n", path.c_str());
        return 1;
    }
    std::wprintf(L"%dx%d GIF, %u frames\n", g_imageDocument.sourceWidth,
                 g_imageDocument.sourceHeight, g_imageDocument.pageCount);
    // 2.25 is 1080 / 480, the height-limited fit of the 640 × 480 canvas in 1920 × 1080.
    View const views[] = {
        {L"zoom 1", 1.0, 0},
        {L"fit 1920x1080 (x2.25)", 2.25, 0},
        {L"fit, turned", 2.25, 1},
        {L"reduced (x0.5)", 0.5, 0},
        {L"reduced, turned", 0.5, 3},
    };
    for (View const& view : views)
        Measure(window, view);
    // The animation is stopped while the window it steps still exists.
    StopAnimation(window);
    DestroyWindow(window);
    FreeImage_DeInitialise();
    return 0;
}
