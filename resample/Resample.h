// Resampling and mirroring of interleaved 8-bit pixels: 3 channels (B, G, R) or 4 (B, G, R and
// premultiplied A), rows of any stride. Portable: no platform header, no exceptions; every
// failure is a false return with the target left untouched.
#pragma once

#include <cstddef>
#include <cstdint>

struct SourceImage {
    const uint8_t* bits;
    int width;
    int height;
    size_t stride;  // bytes from one row to the next; at least width * channels
};

struct TargetImage {
    uint8_t* bits;
    int width;
    int height;
    size_t stride;  // bytes of padding at the end of a row are never written
};

// Each target pixel is the exact mean of the source area it covers, partly covered source
// pixels counting by the covered fraction. Fails when it would enlarge a dimension.
bool SuperSample(const SourceImage& source, const TargetImage& target, int channels);

// Linear (2 x 2) interpolation with aligned pixel centres: target x samples the source at
// (x + 0.5) * sourceWidth / targetWidth - 0.5, edge pixels repeated. Needs a source of at least
// 2 x 2 pixels. Made for enlarging; a smaller target is sampled the same way, without averaging.
bool ResizeLinear(const SourceImage& source, const TargetImage& target, int channels);

// Mitchell-Netravali cubic (4 x 4) with parameters B and C, sampled like ResizeLinear: Catmull-Rom
// (0, 0.5), Mitchell (1/3, 1/3), B-spline (1, 0). Needs a source of at least 4 x 4 pixels, and B
// and C finite and moderate enough for the filter's weights to stay below 2.
bool ResizeCubic(const SourceImage& source, const TargetImage& target, int channels,
                 float cubicB, float cubicC);

// Source and target do not overlap. A dimension whose size does not change is copied unchanged
// by all three; the result is rounded once, to nearest, and clamped to 0..255. With 4 channels the interpolating filters
// also keep every colour at or below its alpha, so premultiplied pixels stay valid.

enum class MirrorAxis { TopBottom = 0, LeftRight = 1, Both = 2 };

// Source and target have the same size and stride; they are either the same buffer (the
// mirror then works in place) or do not overlap.
bool MirrorImage(const SourceImage& source, const TargetImage& target, int channels,
                 MirrorAxis axis);

// The library's own allocator: 64-byte aligned blocks; NULL when memory runs out.
void* AllocateAligned(size_t bytes);
void FreeAligned(void* block);

// Largest block AllocateAligned grants (default: no limit); lets tests run out of memory.
void LimitAlignedAllocation(size_t maxBytes);
