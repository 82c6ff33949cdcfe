// Lossless JPEG transforms from file to file, for tests that prepare or check JPEG files. The
// program itself transforms only perfectly and only from stream to stream (TransformJpeg).
#pragma once

#include "pipeline/JpegOrientation.h"

#include <string>
#include <vector>

enum JpegEdgeBlocks {
    // Fail when an edge has partial blocks that the operation would move to the top or left:
    // the program's own TransformJpeg.
    PerfectOnly,
    // Drop such partial blocks instead.
    TrimEdges,
};

// Transforms the JPEG at `sourcePath` into `destinationPath`; the two may be one file. The
// destination is written next to itself and replaced only once complete, so a failure leaves
// it as it was.
bool TransformJpegFile(wchar_t const* sourcePath, wchar_t const* destinationPath,
                       FREE_IMAGE_JPEG_OPERATION operation, JpegEdgeBlocks edges);

// Every DCT coefficient of the file, component by component, block row by block row; empty
// when the file cannot be read as a JPEG. Two files with the same coefficients and tables hold
// the same picture, whatever else differs between them.
std::vector<short> JpegCoefficients(std::wstring const& path);
