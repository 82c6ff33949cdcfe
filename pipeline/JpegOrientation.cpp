/*
 * Chooses the lossless JPEG operation for a requested turn and mirror, and sets a raw EXIF block's
 * Orientation entry to 1. Operations are chosen against the file's own EXIF orientation. In the
 * file's pixel frame, an EXIF orientation that mirrors reverses which way a turn goes, and one
 * that swaps the axes swaps the two mirrors. The EXIF editing reads and writes TIFF integers of
 * either byte order through two small helpers. It changes bytes only after the header, the
 * directory bounds and the entry's type and count have all been checked.
 */
#include "pipeline/JpegOrientation.h"

#include "pipeline/LayoutMath.h"

#include <cstring>

FREE_IMAGE_JPEG_OPERATION LosslessJpegOperation(uint32_t orientation, uint32_t exifOrientation)
{
    // Any out-of-range value becomes 1, so the three tests below treat the file as upright.
    if (exifOrientation < 1 || exifOrientation > 8)
        exifOrientation = 1;
    // The EXIF orientations that mirror, and those that swap the axes.
    bool const exifMirrors = exifOrientation == 2 || exifOrientation == 4 ||
                             exifOrientation == 5 || exifOrientation == 7;
    bool const exifSwapsAxes = exifOrientation >= 5;
    bool const exifOdd = (exifOrientation & 1) != 0;

    // Both mirrors make a half turn: reduce to quarter turns and at most a left-right mirror.
    uint32_t quarters = orientation & 3;
    // Example: MirrorTopBottom with one quarter turn becomes three quarter turns plus a left-right
    // mirror, which the default case of the mirrored switch handles.
    bool mirrored = (orientation & MirrorLeftRight) != 0;
    if (orientation & MirrorTopBottom) {
        quarters = (quarters + 2) & 3;
        mirrored = !mirrored;
    }
    // When the file's own EXIF orientation mirrors, a clockwise turn on screen is an anticlockwise
    // turn of the stored pixels. That is why 90 and 270 trade places.
    if (!mirrored) {
        switch (quarters) {
        case 1:
            return exifMirrors ? FIJPEG_OP_ROTATE_270 : FIJPEG_OP_ROTATE_90;
        case 2:
            return FIJPEG_OP_ROTATE_180;
        case 3:
            return exifMirrors ? FIJPEG_OP_ROTATE_90 : FIJPEG_OP_ROTATE_270;
        default:
            return FIJPEG_OP_NONE;
        }
    }
    // Example: orientation 8 with EXIF 1 gives a horizontal flip, while EXIF 6, which swaps the
    // axes, gives a vertical one.
    switch (quarters) {
    case 0:
        return exifSwapsAxes ? FIJPEG_OP_FLIP_V : FIJPEG_OP_FLIP_H;
    case 1:
        return exifOdd ? FIJPEG_OP_TRANSPOSE : FIJPEG_OP_TRANSVERSE;
    case 2:
        return exifSwapsAxes ? FIJPEG_OP_FLIP_H : FIJPEG_OP_FLIP_V;
    default:
        return exifOdd ? FIJPEG_OP_TRANSVERSE : FIJPEG_OP_TRANSPOSE;
    }
}

// Example: bytes 12 34 read as 0x1234 when big-endian and as 0x3412 when little-endian.
static uint32_t ReadNumber(uint8_t const* bytes, size_t count, bool bigEndian)
{
    uint32_t value = 0;
    for (size_t i = 0; i < count; ++i)
        value |= uint32_t(bytes[bigEndian ? i : count - 1 - i]) << (8 * (count - 1 - i));
    return value;
}

// Byte i takes the value's i-th least significant byte, placed from the far end when big-endian.
// Example: 1 in two big-endian bytes is written as 00 01.
static void WriteNumber(uint8_t* bytes, size_t count, bool bigEndian, uint32_t value)
{
    for (size_t i = 0; i < count; ++i)
        bytes[bigEndian ? count - 1 - i : i] = static_cast<uint8_t>(value >> (8 * i));
}

bool ResetExifOrientation(uint8_t* exif, size_t size)
{
    size_t const headerSize = 6;
    // The six-byte prefix must be followed by a full eight-byte TIFF header: byte order, the
    // number 42, and the directory offset.
    if (size < headerSize + 8 || std::memcmp(exif, "Exif\0\0", headerSize) != 0)
        return false;
    uint8_t* const tiff = exif + headerSize;
    size_t const tiffSize = size - headerSize;
    bool bigEndian;
    if (tiff[0] == 'I' && tiff[1] == 'I')
        bigEndian = false;
    else if (tiff[0] == 'M' && tiff[1] == 'M')
        bigEndian = true;
    else
        return false;
    if (ReadNumber(tiff + 2, 2, bigEndian) != 42)
        return false;
    // The directory offset counts from the start of the TIFF header, not from the six-byte prefix.
    size_t const directory = ReadNumber(tiff + 4, 4, bigEndian);
    if (directory > tiffSize || tiffSize - directory < 2)
        return false;
    size_t const entries = ReadNumber(tiff + directory, 2, bigEndian);
    size_t const entrySize = 12;
    // Dividing avoids overflow in entries times 12. Example: 90 bytes after the count allow at
    // most 7 entries.
    if ((tiffSize - directory - 2) / entrySize < entries)
        return false;
    uint16_t const orientationTag = 0x0112;
    uint16_t const typeShort = 3;
    uint16_t const typeLong = 4;
    for (size_t i = 0; i < entries; ++i) {
        uint8_t* const entry = tiff + directory + 2 + i * entrySize;
        if (ReadNumber(entry, 2, bigEndian) != orientationTag)
            continue;
        uint32_t const type = ReadNumber(entry + 2, 2, bigEndian);
        // An Orientation entry with more than one value or another type is refused, and nothing is
        // written.
        if (ReadNumber(entry + 4, 4, bigEndian) != 1 || (type != typeShort && type != typeLong))
            return false;
        // One value of at most four bytes lies in the entry itself.
        WriteNumber(entry + 8, type == typeShort ? 2 : 4, bigEndian, 1);
        return true;
    }
    // The loop ended without finding an Orientation entry.
    return false;
}
