// Lossless turns and mirrors of JPEG files: the DCT blocks are rearranged, nothing is decoded
// or quantised again.
#pragma once

#include "pipeline/JpegOrientation.h"

#include <cstdio>

// Reads a JPEG from `source` and writes the transformed JPEG to `destination`, copying every
// marker of the source. Only a perfect transformation is made: it fails when an edge has
// partial blocks that the operation would move to the top or left. A source whose image data
// the decoder finds damaged fails; stray bytes between its segments do not matter.
bool TransformJpeg(FILE* source, FILE* destination, FREE_IMAGE_JPEG_OPERATION operation);
