#include "pipeline/LoadRules.h"

int LoadFlags(FREE_IMAGE_FORMAT format)
{
    switch (format) {
    case FIF_ICO:
        return ICO_MAKEALPHA;
    case FIF_JPEG:
        return JPEG_EXIFROTATE;
    case FIF_RAW:
        return RAW_DISPLAY;
    default:
        return 0;
    }
}

bool IsMultiPageFormat(FREE_IMAGE_FORMAT format)
{
    return format == FIF_ICO || format == FIF_TIFF || format == FIF_GIF;
}

// Pixels of another type (float, 16-bit integer) would be drawn as noise, so they go through
// conversion too, which refuses the types it cannot handle.
FIBITMAP* DisplayReadyBitmap(FIBITMAP* bitmap, bool forceAlpha)
{
    unsigned const bpp = FreeImage_GetBPP(bitmap);
    if (FreeImage_GetImageType(bitmap) == FIT_BITMAP && (bpp == 24 || bpp == 32))
        return bitmap;
    if (forceAlpha || FreeImage_IsTransparent(bitmap))
        return FreeImage_ConvertTo32Bits(bitmap);
    return FreeImage_ConvertTo24Bits(bitmap);
}
