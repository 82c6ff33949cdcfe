// The rules of a load in FreeImage's terms alone, shared with the native fuzz harness so that
// it decodes and converts exactly as the viewer does.
#pragma once

#include <FreeImage.h>

// ICO_MAKEALPHA for icons, JPEG_EXIFROTATE for JPEG, RAW_DISPLAY for camera RAW, else 0.
int LoadFlags(FREE_IMAGE_FORMAT format);

// ICO, TIFF and GIF files are loaded as multi-page bitmaps, whatever their page count.
bool IsMultiPageFormat(FREE_IMAGE_FORMAT format);

// A standard bitmap of 24 or 32 bits is shown as it is; anything else becomes a new 32-bit
// bitmap when forceAlpha is set or it is transparent, else a new 24-bit one. Null on failure.
FIBITMAP* DisplayReadyBitmap(FIBITMAP* bitmap, bool forceAlpha);
