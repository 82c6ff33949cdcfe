// Lossless turns and mirrors of JPEG files: the DCT blocks are rearranged, nothing is decoded
// or quantised again.
#pragma once

#include "pipeline/JpegOrientation.h"

#include <cstdio>

enum JpegEdgeBlocks : int32_t {
    // Fail when an edge has partial blocks that the operation would move to the top or left.
    PerfectOnly,
    // Drop such partial blocks instead.
    TrimEdges,
};

// Reads a JPEG from `source` and writes the transformed JPEG to `destination`, copying every
// marker of the source. A damaged source (one the decoder warns about) fails.
bool TransformJpeg(FILE* source, FILE* destination, FREE_IMAGE_JPEG_OPERATION operation,
                   JpegEdgeBlocks edges);

// The same from file to file; the two may be one file. The destination is written next to
// itself and replaced only once complete, so a failure leaves it as it was.
bool TransformJpegFile(wchar_t const* sourcePath, wchar_t const* destinationPath,
                       FREE_IMAGE_JPEG_OPERATION operation, JpegEdgeBlocks edges);
