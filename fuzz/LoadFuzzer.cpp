// Loads one buffer the way the viewer loads a file: the format from the content, else from the
// extension the run names in PELMORA_FUZZ_EXT; ICO, TIFF and GIF as multi-page bitmaps with
// every page locked; every page or image converted to 24 or 32 bits, 32-bit ones premultiplied.
#include "pipeline/LoadRules.h"

#include <FreeImage.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

static FREE_IMAGE_FORMAT s_formatByName = FIF_UNKNOWN;
// PELMORA_FUZZ_VERBOSE set: each input reports what it loaded, to check seeds and fixes.
static bool s_verbose = false;

// With a checksum of the pixels (each row's own bytes, not its padding) and of the palette, so
// that a mended loader can be shown to decode valid files exactly as before.
static void Report(char const* what, FIBITMAP* bitmap)
{
    if (!s_verbose)
        return;
    uint32_t sum = 2166136261u;
    auto add = [&sum](BYTE const* bytes, size_t count) {
        for (size_t i = 0; i < count; ++i)
            sum = (sum ^ bytes[i]) * 16777619u;
    };
    unsigned const height = FreeImage_GetHeight(bitmap);
    size_t const rowBytes = (size_t(FreeImage_GetWidth(bitmap)) * FreeImage_GetBPP(bitmap) + 7) / 8;
    if (FreeImage_HasPixels(bitmap)) {
        for (unsigned y = 0; y < height; ++y)
            add(FreeImage_GetScanLine(bitmap, y), rowBytes);
    }
    if (FreeImage_GetPalette(bitmap) != nullptr)
        add(reinterpret_cast<BYTE const*>(FreeImage_GetPalette(bitmap)),
            FreeImage_GetColorsUsed(bitmap) * sizeof(RGBQUAD));
    fprintf(stderr, "%s %ux%u %u bpp pixels %08x\n", what, FreeImage_GetWidth(bitmap), height,
            FreeImage_GetBPP(bitmap), static_cast<unsigned>(sum));
    // PELMORA_FUZZ_DUMP=FILE.png also writes what was loaded, to look at.
    if (char const* dump = getenv("PELMORA_FUZZ_DUMP")) {
        if (FIBITMAP* shown = FreeImage_ConvertTo32Bits(bitmap)) {
            FreeImage_Save(FIF_PNG, shown, dump, 0);
            FreeImage_Unload(shown);
        }
    }
}

static void LoadSingle(FREE_IMAGE_FORMAT format, FIMEMORY* stream)
{
    FIBITMAP* decoded = FreeImage_LoadFromMemory(format, stream, LoadFlags(format));
    if (decoded == nullptr)
        return;
    Report("loaded", decoded);
    FIBITMAP* display = DisplayReadyBitmap(decoded, false);
    if (display != nullptr && FreeImage_GetBPP(display) == 32) {
        if (display == decoded)
            display = FreeImage_Clone(decoded);
        if (display != nullptr)
            FreeImage_PreMultiplyWithAlpha(display);
    }
    if (display != nullptr && display != decoded)
        FreeImage_Unload(display);
    FreeImage_Unload(decoded);
}

static void LoadMultiPage(FREE_IMAGE_FORMAT format, FIMEMORY* stream)
{
    FIMULTIBITMAP* multi = FreeImage_LoadMultiBitmapFromMemory(format, stream, LoadFlags(format));
    if (multi == nullptr)
        return;
    int const pageCount = FreeImage_GetPageCount(multi);
    bool const animated = format == FIF_GIF && pageCount >= 2;
    std::vector<FIBITMAP*> decoded, display;
    for (int i = 0; i < pageCount; ++i) {
        FIBITMAP* page = FreeImage_LockPage(multi, i);
        if (page == nullptr)
            break;
        decoded.push_back(page);
        Report("page", page);
        FIBITMAP* ready = DisplayReadyBitmap(page, animated);
        if (ready == nullptr)
            break;
        display.push_back(ready);
        if (FreeImage_GetBPP(ready) == 32)
            FreeImage_PreMultiplyWithAlpha(ready);
    }
    for (size_t i = 0; i < display.size(); ++i) {
        if (display[i] != decoded[i])
            FreeImage_Unload(display[i]);
    }
    // Closing a read-only multi-page bitmap frees the locked pages.
    FreeImage_CloseMultiBitmap(multi, 0);
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FreeImage_Initialise(FALSE);
    if (char const* ext = getenv("PELMORA_FUZZ_EXT"))
        s_formatByName = FreeImage_GetFIFFromFilename((std::string("file.") + ext).c_str());
    s_verbose = getenv("PELMORA_FUZZ_VERBOSE") != nullptr;
    if (s_verbose)
        FreeImage_SetOutputMessage([](FREE_IMAGE_FORMAT format, char const* message) {
            fprintf(stderr, "format %d: %s\n", static_cast<int>(format), message);
        });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size == 0)
        return 0;
    FIMEMORY* stream = FreeImage_OpenMemory(const_cast<uint8_t*>(data), static_cast<DWORD>(size));
    FREE_IMAGE_FORMAT format = FreeImage_GetFileTypeFromMemory(stream, 0);
    if (format == FIF_UNKNOWN)
        format = s_formatByName;
    if (s_verbose)
        fprintf(stderr, "format %d\n", static_cast<int>(format));
    if (format != FIF_UNKNOWN && FreeImage_FIFSupportsReading(format)) {
        if (IsMultiPageFormat(format))
            LoadMultiPage(format, stream);
        else
            LoadSingle(format, stream);
    }
    FreeImage_CloseMemory(stream);
    return 0;
}
