// Which lossless JPEG operation saves a turned picture, and the EXIF orientation of a file
// that is written upright. Plain arithmetic on values and bytes.
#pragma once

#include <cstddef>
#include <cstdint>

// The lossless operations, numbered as FreeImage numbers them (its Debian build leaves them out).
enum FREE_IMAGE_JPEG_OPERATION : int32_t {
    FIJPEG_OP_NONE = 0,
    FIJPEG_OP_FLIP_H = 1,
    FIJPEG_OP_FLIP_V = 2,
    FIJPEG_OP_TRANSPOSE = 3,   // across the top-left to bottom-right diagonal
    FIJPEG_OP_TRANSVERSE = 4,  // across the top-right to bottom-left diagonal
    FIJPEG_OP_ROTATE_90 = 5,   // clockwise
    FIJPEG_OP_ROTATE_180 = 6,
    FIJPEG_OP_ROTATE_270 = 7,
};

// The operation on the file's pixels that shows the picture turned by `orientation` once the
// file's own EXIF orientation (which it keeps) has turned it upright. Values outside 1 to 8
// turn nothing when the file is loaded, so they count as 1.
FREE_IMAGE_JPEG_OPERATION LosslessJpegOperation(uint32_t orientation, uint32_t exifOrientation);

// Sets the Orientation entry of the first image directory of a raw EXIF block ("Exif", two
// zero bytes, then a TIFF header) to 1. False, writing nothing, when the block has no such
// entry or is malformed.
bool ResetExifOrientation(uint8_t* exif, size_t size);
