/*
 * Loads an image file into the current document in two phases, then lets the user page through it.
 * DecodeFile reads the file: single-page formats go through the FreeImage stream callbacks, and
 * multi-page formats are copied whole into memory with every page locked and converted.
 * InstallDecodedImage then lays the image out and builds the display buffer; only after that does
 * InstallImage release the old image and move ownership into g_imageDocument. Any failure frees
 * what the load made through DiscardLoadedImage and restores the saved source size and geometry,
 * so the image already shown stays. ShowPage switches between the locked pages of a non-animated
 * multi-page image with the same save-and-restore steps.
 */
#include "pipeline/ImageDocument.h"

#include "pipeline/DisplayRenderer.h"
#include "pipeline/GifAnimator.h"
#include "pipeline/LayoutMath.h"
#include "pipeline/LoadRules.h"
#include "pipeline/PixelMemory.h"
#include "pipeline/ViewLayout.h"
#include "shell/AppStartup.h"
#include "shell/ImageWindow.h"
#include "shell/SettingsStore.h"

#include <io.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <new>

ImageDocument g_imageDocument;

// Longest path the viewer keeps, without its terminating NUL.
size_t const MaxPathLength = MAX_PATH - 1;

// Each callback casts the fi_handle back to the FILE* passed with it; fread returns the number of
// whole items read, which is what FreeImage expects back.
unsigned DLL_CALLCONV FileReadProc(void* buffer, unsigned size, unsigned count, fi_handle handle)
{
    return static_cast<unsigned>(fread(buffer, size, count, static_cast<FILE*>(handle)));
}

unsigned DLL_CALLCONV FileWriteProc(void* buffer, unsigned size, unsigned count, fi_handle handle)
{
    return static_cast<unsigned>(fwrite(buffer, size, count, static_cast<FILE*>(handle)));
}

int DLL_CALLCONV FileSeekProc(fi_handle handle, long offset, int origin)
{
    return fseek(static_cast<FILE*>(handle), offset, origin);
}

long DLL_CALLCONV FileTellProc(fi_handle handle)
{
    return ftell(static_cast<FILE*>(handle));
}

// What a load has made before it becomes the current image.
struct LoadedImage {
    FREE_IMAGE_FORMAT format;
    FIMULTIBITMAP* multiBitmap;
    FIBITMAP** decodedPages;
    FIBITMAP** displayPages;
    uint32_t pageCount;
    FIBITMAP* decoded;
    FIBITMAP* display;
    int32_t decodedBpp;
    bool isAnimated;
    PreparedCanvas canvas;
    FileIdentity identity;
};

// Frees the bitmaps of an image, whether it was installed or only partly loaded.
static void FreeImageBitmaps(FIMULTIBITMAP* multiBitmap, FIBITMAP** decodedPages,
                             FIBITMAP** displayPages, uint32_t pageCount, FIBITMAP* decoded,
                             FIBITMAP* display)
{
    // In the multi-page case, decoded and display belong to the arrays, so the single-image branch
    // must be skipped or page 0 would be freed twice.
    if (multiBitmap != nullptr) {
        // pageCount is set only after both arrays exist, so a failed allocation leaves it 0 and
        // neither array is read. calloc leaves pages never reached null, and a display entry that
        // still equals its decoded page is a locked page, which closing the bitmap frees.
        for (uint32_t i = 0; displayPages != nullptr && i < pageCount; ++i) {
            if (displayPages[i] != nullptr && displayPages[i] != decodedPages[i])
                FreeImage_Unload(displayPages[i]);
        }
        // Closing a read-only multi-page bitmap writes nothing and frees the locked pages.
        FreeImage_CloseMultiBitmap(multiBitmap, 0);
        free(decodedPages);
        free(displayPages);
        return;
    }
    // MakeDisplayCopy may return the decoded bitmap itself, which must be unloaded only once.
    if (display != nullptr && display != decoded)
        FreeImage_Unload(display);
    if (decoded != nullptr)
        FreeImage_Unload(decoded);
}

static void DiscardLoadedImage(LoadedImage* image)
{
    FreeImageBitmaps(image->multiBitmap, image->decodedPages, image->displayPages,
                     image->pageCount, image->decoded, image->display);
    DiscardAnimationCanvas(&image->canvas);
}

// Only the multi-page pointers are cleared here; currentDecoded and currentDisplay keep their
// freed values until InstallImage overwrites them.
void ReleaseImage()
{
    ImageDocument& document = g_imageDocument;
    FreeImageBitmaps(document.multiBitmap, document.decodedPages, document.displayPages,
                     document.pageCount, document.currentDecoded, document.currentDisplay);
    if (document.multiBitmap != nullptr) {
        document.multiBitmap = nullptr;
        document.decodedPages = nullptr;
        document.displayPages = nullptr;
    }
}

FIBITMAP* MakeDisplayCopy(FIBITMAP* decoded)
{
    // DisplayReadyBitmap returns either the decoded bitmap or a converted copy; only a 32-bit
    // result is premultiplied below.
    FIBITMAP* display = DisplayReadyBitmap(decoded, false);
    if (display == nullptr || FreeImage_GetBPP(display) != 32)
        return display;
    // The decoded bitmap keeps straight alpha for saving; only the copy is premultiplied.
    if (display == decoded) {
        display = FreeImage_Clone(decoded);
        // If the clone fails, display is still the decoded bitmap, so nothing is leaked by
        // returning null.
        if (display == nullptr)
            return nullptr;
    }
    FreeImage_PreMultiplyWithAlpha(display);
    return display;
}

static bool LoadSingleImage(FILE* file, FreeImageIO* io, int flags, LoadedImage* image)
{
    // When decoding or conversion fails, whatever was made stays in image, and DecodeImageFile
    // frees it through DiscardLoadedImage.
    image->pageCount = 1;
    image->decoded = FreeImage_LoadFromHandle(image->format, io, file, flags);
    if (image->decoded == nullptr)
        return false;
    image->decodedBpp = static_cast<int32_t>(FreeImage_GetBPP(image->decoded));
    image->display = MakeDisplayCopy(image->decoded);
    return image->display != nullptr;
}

static void* AllocatePageArray(uint32_t pageCount)
{
    // The size is computed in 64 bits so that a huge page count cannot wrap before the limit
    // check; calloc zeroes the array, and FreeImageBitmaps relies on that.
    if (!AllocationAllowed(uint64_t(pageCount) * sizeof(FIBITMAP*)))
        return nullptr;
    return calloc(pageCount, sizeof(FIBITMAP*));
}

static bool LockAllPages(LoadedImage* image)
{
    int const pageCount = FreeImage_GetPageCount(image->multiBitmap);
    if (pageCount <= 0)
        return false;
    // A one-page GIF is shown as a still multi-page image, not animated.
    image->isAnimated = image->format == FIF_GIF && pageCount >= 2;
    image->decodedPages = static_cast<FIBITMAP**>(AllocatePageArray(pageCount));
    image->displayPages = static_cast<FIBITMAP**>(AllocatePageArray(pageCount));
    if (image->decodedPages == nullptr || image->displayPages == nullptr)
        return false;
    image->pageCount = static_cast<uint32_t>(pageCount);
    for (int i = 0; i < pageCount; ++i) {
        FIBITMAP* page = FreeImage_LockPage(image->multiBitmap, i);
        if (page == nullptr)
            return false;
        image->decodedPages[i] = page;
        // The display entry is set to the page before conversion, so if conversion fails the pair
        // is equal and FreeImageBitmaps does not unload the locked page.
        image->displayPages[i] = page;
        FIBITMAP* display = DisplayReadyBitmap(page, image->isAnimated);
        if (display == nullptr)
            return false;
        image->displayPages[i] = display;
        if (FreeImage_GetBPP(display) == 32)
            FreeImage_PreMultiplyWithAlpha(display);
    }
    // Page 0 becomes the current page; its depth is recorded, although canSave is false for
    // multi-page documents anyway.
    image->decodedBpp = static_cast<int32_t>(FreeImage_GetBPP(image->decodedPages[0]));
    image->decoded = image->decodedPages[0];
    image->display = image->displayPages[0];
    return true;
}

// ICO, TIFF and GIF files are read whole, so every page can be decoded now and paging or
// animating never touches the file again.
static bool LoadMultiPageImage(FILE* file, uint64_t fileSize, int flags, LoadedImage* image)
{
    // The memory stream takes a 32-bit length.
    if (fileSize > UINT32_MAX)
        return false;
    uint8_t* buffer = AllocatePixelMemory(fileSize);
    if (buffer == nullptr)
        return false;
    bool loaded = false;
    // A file that shrank since its size was taken must not be decoded with a zero-filled tail.
    if (fseek(file, 0, SEEK_SET) == 0 &&
        fread(buffer, 1, static_cast<size_t>(fileSize), file) == fileSize) {
        // The cast cannot truncate, because sizes above UINT32_MAX were refused above.
        FIMEMORY* stream = FreeImage_OpenMemory(buffer, static_cast<DWORD>(fileSize));
        if (stream != nullptr) {
            image->multiBitmap = FreeImage_LoadMultiBitmapFromMemory(image->format, stream, flags);
            loaded = image->multiBitmap != nullptr && LockAllPages(image);
            // The locked pages are decoded; the bitmap never reads its stream again.
            FreeImage_CloseMemory(stream);
        }
    }
    // The copy is freed whether decoding succeeded or failed; the locked pages no longer need it.
    FreePixelMemory(buffer);
    return loaded;
}

// Decodes and converts the file; shows nothing and touches no shared record.
static LoadResult DecodeFile(wchar_t const* path, LoadedImage* image)
{
    if (wcslen(path) > MaxPathLength)
        return LoadFailed;
    FILE* file = _wfopen(path, L"rb");
    if (file == nullptr)
        return LoadFailed;
    // Before any byte is read, so that a write that comes while the file is read shows.
    image->identity =
        ReadFileIdentity(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))), path);
    struct _stat64 status;
    // Only regular files are decoded; a directory or device opened by path fails here.
    if (_fstat64(_fileno(file), &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG) {
        fclose(file);
        return LoadFailed;
    }
    // An empty file gets its own result, so the caller can tell it apart from an undecodable one.
    if (status.st_size == 0) {
        fclose(file);
        return LoadEmptyFile;
    }

    FreeImageIO io = {FileReadProc, FileWriteProc, FileSeekProc, FileTellProc};
    // The content decides the format first; the file name's extension is used only when the
    // content is not recognised.
    image->format = FreeImage_GetFileTypeFromHandle(&io, file, 0);
    if (image->format == FIF_UNKNOWN)
        image->format = FreeImage_GetFIFFromFilenameU(path);
    bool decoded = false;
    if (image->format != FIF_UNKNOWN && FreeImage_FIFSupportsReading(image->format)) {
        int const flags = LoadFlags(image->format);
        // For multi-page formats the FILE* is read again from offset 0 into memory; other formats
        // decode straight from the handle.
        decoded = IsMultiPageFormat(image->format)
                      ? LoadMultiPageImage(file, static_cast<uint64_t>(status.st_size), flags, image)
                      : LoadSingleImage(file, &io, flags, image);
    }
    fclose(file);
    return decoded ? LoadOk : LoadFailed;
}

static int32_t FitModeOfView()
{
    // Any mode other than Standard and FullScreen uses the slideshow fit mode.
    if (g_viewMode == Standard)
        return g_settings.standardFitMode;
    if (g_viewMode == FullScreen)
        return g_settings.fullScreenFitMode;
    return g_settings.slideshowFitMode;
}

static void InstallImage(LoadedImage* image, HWND viewWindow)
{
    // The old bitmaps are freed first; from here on the document owns every pointer in image, so
    // image must not be discarded afterwards.
    ReleaseImage();
    ImageDocument& document = g_imageDocument;
    document.decodedPages = image->decodedPages;
    document.displayPages = image->displayPages;
    document.decodedBpp = image->decodedBpp;
    document.currentDisplay = image->display;
    document.currentDecoded = image->decoded;
    document.multiBitmap = image->multiBitmap;
    document.imageFormat = image->format;
    document.pageCount = image->pageCount;
    document.currentPage = 0;
    document.isAnimated = image->isAnimated;
    document.fileIdentity = image->identity;

    // A new image always starts at each view's configured fit mode, scrolled to the origin.
    g_viewGeometry.standardZoomState = g_settings.standardFitMode;
    g_viewGeometry.fullScreenZoomState = g_settings.fullScreenFitMode;
    g_scrollState.hScroll.nPos = 0;
    g_scrollState.vScroll.nPos = 0;

    // Multi-page documents are never savable; a single image needs a writer for its format that
    // accepts the decoded depth, e.g. a format that cannot export 32 bpp refuses a 32-bit
    // PNG-style decode.
    document.canSave = document.multiBitmap == nullptr &&
                       FreeImage_FIFSupportsWriting(document.imageFormat) &&
                       FreeImage_FIFSupportsExportBPP(document.imageFormat, document.decodedBpp);

    // The display buffer was just rebuilt by InstallDecodedImage; when it is 24-bit, no
    // compositing surface is kept for it.
    if (g_displayImage.header.biBitCount == 24)
        DeleteCompositeBitmap();

    // An animated GIF gets its prepared canvas, and its first frames are composed with the timer
    // armed; any other image stops an animation that may still be running.
    if (document.isAnimated) {
        InstallAnimationCanvas(image->canvas);
        AdvanceAnimation(viewWindow);
    } else {
        StopAnimation(viewWindow);
    }
}

struct DecodedFile {
    LoadResult result;
    LoadedImage image;
};

DecodedFile* DecodeImageFile(wchar_t const* path)
{
    // Value-initialisation zeroes every pointer and count, so discarding a partly loaded image
    // frees only what the load made.
    auto* const file = new (std::nothrow) DecodedFile{};
    if (file == nullptr)
        return nullptr;
    file->result = DecodeFile(path, &file->image);
    // A failed decode is freed here, so LoadDecodedFile has only the result to pass on.
    if (file->result != LoadOk)
        DiscardLoadedImage(&file->image);
    return file;
}

// Lays the decoded image out for the view and builds its display buffer; only then is it
// installed. A failure frees the image and changes nothing shown.
static LoadResult InstallDecodedImage(LoadedImage& image, HWND viewWindow)
{
    uint8_t* sourceBits;
    int32_t bitsPerPixel, sourceWidth, sourceHeight;
    // An animated GIF is laid out and rendered from its 32-bit canvas, whose size covers every
    // frame, not from page 0.
    if (image.isAnimated) {
        if (!PrepareAnimationCanvas(image.decodedPages, image.pageCount, &image.canvas)) {
            DiscardLoadedImage(&image);
            return LoadFailed;
        }
        sourceBits = image.canvas.bits;
        bitsPerPixel = 32;
        sourceWidth = image.canvas.width;
        sourceHeight = image.canvas.height;
    } else {
        sourceBits = FreeImage_GetBits(image.display);
        bitsPerPixel = static_cast<int32_t>(FreeImage_GetBPP(image.display));
        unsigned const width = FreeImage_GetWidth(image.display);
        unsigned const height = FreeImage_GetHeight(image.display);
        // Layout works in int32_t; a FreeImage dimension above INT32_MAX would turn negative.
        if (width > INT32_MAX || height > INT32_MAX) {
            DiscardLoadedImage(&image);
            return LoadFailed;
        }
        sourceWidth = static_cast<int32_t>(width);
        sourceHeight = static_cast<int32_t>(height);
    }

    // ComputeFitLayout and BuildDisplayImage work from the document's source size, so it is set
    // before them and, with the geometry, put back if the buffer cannot be built.
    int32_t const savedWidth = g_imageDocument.sourceWidth;
    int32_t const savedHeight = g_imageDocument.sourceHeight;
    ViewGeometry const savedGeometry = g_viewGeometry;
    g_imageDocument.sourceWidth = sourceWidth;
    g_imageDocument.sourceHeight = sourceHeight;
    // The orientation passed is 0: a newly loaded image is laid out unturned.
    ComputeFitLayout(FitModeOfView(), 0);
    if (!BuildDisplayImage(false, 0, sourceBits, bitsPerPixel)) {
        g_imageDocument.sourceWidth = savedWidth;
        g_imageDocument.sourceHeight = savedHeight;
        g_viewGeometry = savedGeometry;
        DiscardLoadedImage(&image);
        return LoadFailed;
    }
    InstallImage(&image, viewWindow);
    return LoadOk;
}

LoadResult LoadDecodedFile(DecodedFile* file, HWND viewWindow)
{
    if (file == nullptr)
        return LoadFailed;
    LoadResult const result =
        file->result == LoadOk ? InstallDecodedImage(file->image, viewWindow) : file->result;
    // At this point the bitmaps have either moved into the document or been discarded, so deleting
    // frees only the record.
    delete file;
    return result;
}

LoadResult LoadImageFile(wchar_t const* path, HWND viewWindow)
{
    // Both phases run on the calling thread, which must be the GUI thread because LoadDecodedFile
    // is.
    return LoadDecodedFile(DecodeImageFile(path), viewWindow);
}

// Lays the page out for the view shown, keeping the view's zoom state and the orientation.
static void LayoutPageForView(uint32_t orientation)
{
    ViewGeometry const& geometry = g_viewGeometry;
    // A custom zoom is kept as it is; otherwise the view's fit mode is applied again to the new
    // page size. The slideshow always fits.
    if (g_viewMode == Standard) {
        if (geometry.standardZoomState == CustomZoom)
            LayoutStandardZoom();
        else
            ComputeFitLayout(geometry.standardZoomState, orientation);
    } else if (g_viewMode == FullScreen) {
        if (geometry.fullScreenZoomState == CustomZoom)
            LayoutFullScreenZoom(orientation);
        else
            ComputeFitLayout(geometry.fullScreenZoomState, orientation);
    } else {
        ComputeFitLayout(g_settings.slideshowFitMode, orientation);
    }
}

bool ShowPage(HWND viewWindow, uint32_t pageIndex)
{
    ImageDocument& document = g_imageDocument;
    // Cheap to refuse here; a page beyond the arrays would be read from freed memory.
    if (document.multiBitmap == nullptr || document.isAnimated || pageIndex >= document.pageCount)
        return false;
    // Layout and rendering use the display copy; the decoded page is only recorded as current.
    FIBITMAP* const page = document.displayPages[pageIndex];
    unsigned const width = FreeImage_GetWidth(page);
    unsigned const height = FreeImage_GetHeight(page);
    if (width > INT32_MAX || height > INT32_MAX)
        return false;

    // The current size and geometry are saved so a failed buffer build leaves the previous page
    // shown exactly as it was.
    int32_t const savedWidth = document.sourceWidth;
    int32_t const savedHeight = document.sourceHeight;
    ViewGeometry const savedGeometry = g_viewGeometry;
    document.sourceWidth = static_cast<int32_t>(width);
    document.sourceHeight = static_cast<int32_t>(height);
    LayoutPageForView(document.orientation);
    if (!BuildDisplayImage(false, document.orientation, FreeImage_GetBits(page),
                           static_cast<int32_t>(FreeImage_GetBPP(page)))) {
        document.sourceWidth = savedWidth;
        document.sourceHeight = savedHeight;
        g_viewGeometry = savedGeometry;
        return false;
    }
    // Pages of one file may differ in depth; a 24-bit buffer needs no compositing surface.
    if (g_displayImage.header.biBitCount == 24)
        DeleteCompositeBitmap();
    // The current pointers move only after the buffer is built; both pages stay owned by the
    // arrays, so nothing is freed here.
    document.currentDisplay = page;
    document.currentPage = pageIndex;
    document.currentDecoded = document.decodedPages[pageIndex];
    g_scrollState.hScroll.nPos = 0;
    g_scrollState.vScroll.nPos = 0;
    // FALSE leaves the background unerased; the new buffer covers the repaint.
    InvalidateRect(viewWindow, nullptr, FALSE);
    return true;
}
