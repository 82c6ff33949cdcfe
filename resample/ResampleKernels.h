// Inner loops of the resampler, one set per instruction set. Weights come as pairs: two 16-bit
// fixed-point weights packed in one 32-bit word (first tap in the low half), the operand layout
// of a 16-bit multiply-add. The horizontal passes take them as vectors: each pair repeated four
// times (16 bytes, aligned), taps / 2 vectors per pixel. Tap counts are even; a missing tap has
// weight 0.
#pragma once

#include <cstddef>
#include <cstdint>

enum PixelOutputFlags : unsigned {
    ClampToAlpha = 1,  // 4-channel premultiplied pixels: no colour above its alpha
    BypassCache = 2,   // a large target: write around the cache
};

// The most target rows one vertical call computes from the same source rows.
int const MaxSharedRows = 8;

// The most bands of target rows a large reduction is split into, each made on its own thread.
int const MaxReductionBands = 8;

struct ResampleKernels {
    // Weighted sum of byte rows, times scale, rounded to nearest, saturated to 16 bits.
    void (*verticalToIntermediate)(const uint8_t* const* rows, const int32_t* pairs, int taps,
                                   size_t count, float scale, int16_t* out);
    // Each pixel x: weighted sum of taps pixels from in + starts[x] * channels, times scales[x],
    // rounded half up, clamped to 0..255. Reads up to one element past the last tap.
    void (*horizontalToPixels)(const int16_t* in, const int32_t* starts,
                               const int32_t* weightVectors, int taps, const float* scales,
                               int width, int channels, uint8_t* out);
    // Each pixel x: weighted sum of taps (2 or 4) byte pixels from in + starts[x] * channels,
    // shifted right with rounding. Reads up to 16 bytes from a pixel's first tap and writes one
    // element past the row.
    void (*horizontalToIntermediate)(const uint8_t* in, const int32_t* starts,
                                     const int32_t* weightVectors, int taps, int width,
                                     int channels, int shift, int16_t* out);
    // Weighted sums of the same 16-bit rows for several target rows, each with its own weights
    // (taps / 2 pairs apiece, one target row after another, summing to one), shifted right with
    // rounding, clamped to 0..255; flags are PixelOutputFlags.
    void (*verticalToPixels)(const int16_t* const* rows, const int32_t* pairs, int taps,
                             int outputs, size_t count, int shift, unsigned flags,
                             uint8_t* const* outs);
    // Premultiplied pixels: no colour above its alpha.
    void (*clampColourToAlpha)(uint8_t* row, int width);
};

extern ResampleKernels const g_sse2Kernels;
extern ResampleKernels const g_avx2Kernels;

// Tests use these to run the baseline kernels on a machine that has AVX2, and to have targets
// above the given size written around the cache (0: half the last-level cache).
void ForceBaselineKernels(bool force);
void SetCacheBypassThreshold(size_t bytes);
// Tests use this to split reductions of any size into exactly that many bands (at most
// MaxReductionBands and one per target row); 0 restores the automatic choice, which bands
// only large reductions.
void SetReductionBands(int bands);
