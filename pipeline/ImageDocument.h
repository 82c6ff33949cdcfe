// The current image: its decoded pages, their display-ready copies, and how it is shown.
#pragma once

#include <windows.h>

#include <FreeImage.h>

#include <cstdint>

#include "pipeline/FileIdentity.h"

struct ImageDocument {
    // ICO, TIFF and GIF files, whatever their page count; every page stays locked.
    FIMULTIBITMAP* multiBitmap;
    FIBITMAP** decodedPages;
    FIBITMAP** displayPages;
    uint32_t pageCount;
    uint32_t currentPage;
    // Not null exactly while an image is loaded.
    FIBITMAP* currentDecoded;
    FIBITMAP* currentDisplay;
    FREE_IMAGE_FORMAT imageFormat;
    int32_t decodedBpp;
    bool canSave;
    bool isAnimated;
    uint32_t orientation;
    int32_t sourceWidth;
    int32_t sourceHeight;
    // The file as it was when the image was read from it, or as Save last wrote it: Save
    // replaces only that file, and the folder's watch takes only that file for the one shown.
    FileIdentity fileIdentity;
};

extern ImageDocument g_imageDocument;

enum LoadResult : int32_t {
    LoadOk = 0,
    LoadFailed = 1,
    LoadEmptyFile = 2,
};

// Decodes the file, lays it out for the current view and builds its display buffer; only
// then is the previous image released. A failure changes nothing.
LoadResult LoadImageFile(wchar_t const* path, HWND viewWindow);

// LoadImageFile in two steps, so that the decoding can run on another thread while the GUI
// thread does other work. DecodeImageFile decodes and converts the file and reads or writes
// nothing shared (FreeImage must be initialised); null only when memory runs out.
// LoadDecodedFile, on the GUI thread, does the rest of the load with what it made, and frees
// it: a file that failed to decode gives its result, null gives LoadFailed.
struct DecodedFile;
DecodedFile* DecodeImageFile(wchar_t const* path);
LoadResult LoadDecodedFile(DecodedFile* file, HWND viewWindow);

// Frees what the current image owns; the fields keep their values.
void ReleaseImage();

// Shows another page of a multi-page image that is not animated, keeping the orientation
// and the view's zoom state, and invalidates the view. A failure changes nothing.
bool ShowPage(HWND viewWindow, uint32_t pageIndex);

// The display-ready counterpart of a decoded single image: the bitmap itself when it is a
// standard 24-bit one, else a 24-bit copy or a premultiplied 32-bit copy; null on failure.
FIBITMAP* MakeDisplayCopy(FIBITMAP* decoded);

// FreeImage stream callbacks over a C runtime stream.
unsigned DLL_CALLCONV FileReadProc(void* buffer, unsigned size, unsigned count, fi_handle handle);
unsigned DLL_CALLCONV FileWriteProc(void* buffer, unsigned size, unsigned count, fi_handle handle);
int DLL_CALLCONV FileSeekProc(fi_handle handle, long offset, int origin);
long DLL_CALLCONV FileTellProc(fi_handle handle);
