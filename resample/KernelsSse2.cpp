/*
 * Provides the SSE2 versions of the resampler's filtering passes and its alpha clamp, gathered in
 * the table g_sse2Kernels. Weights arrive as pairs of signed 16-bit values packed into one int32,
 * first tap in the low half and second in the high half, so every tap loop steps two taps at a
 * time and needs an even tap count. _mm_madd_epi16 multiplies two interleaved inputs by such a
 * pair and adds them in one step. Vertical passes combine one column across several rows, and
 * horizontal passes combine neighbouring pixels within a row; each has a variant that writes
 * 16-bit intermediate values and one that writes bytes.
 */
#include "resample/ResampleKernels.h"

#include <cstring>
#include <emmintrin.h>

static int16_t SaturateToInt16(int32_t v)
{
    return static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

static uint8_t SaturateToByte(int32_t v)
{
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Sign-extends the low 16 bits, the weight for the first of the pair's two taps; e.g. 0x0000C000
// gives -16384.
static int32_t PairLow(int32_t pair)
{
    return static_cast<int16_t>(static_cast<uint32_t>(pair) & 0xFFFF);
}

// Sign-extends the high 16 bits, the weight for the pair's second tap.
static int32_t PairHigh(int32_t pair)
{
    return static_cast<int16_t>(static_cast<uint32_t>(pair) >> 16);
}

static void VerticalToIntermediateBlock(const uint8_t* const* rows, const int32_t* pairs,
                                        int taps, size_t j, __m128 scale, int16_t* out)
{
    __m128i const zero = _mm_setzero_si128();
    __m128i acc0 = zero, acc1 = zero, acc2 = zero, acc3 = zero;
    for (int t = 0; t < taps; t += 2) {
        // Broadcast the pair so every 32-bit lane holds (first weight, second weight).
        __m128i const w = _mm_set1_epi32(pairs[t >> 1]);
        __m128i const a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[t] + j));
        __m128i const b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[t + 1] + j));
        // Interleaving the bytes of the two rows puts each column's values from row t and row t+1
        // side by side, so after widening to 16 bits madd gives row t times the low weight plus
        // row t+1 times the high weight.
        __m128i const lo = _mm_unpacklo_epi8(a, b);
        __m128i const hi = _mm_unpackhi_epi8(a, b);
        // Each accumulator holds four of the 16 columns in order: acc0 columns 0-3, acc1 4-7, acc2
        // 8-11, acc3 12-15.
        acc0 = _mm_add_epi32(acc0, _mm_madd_epi16(_mm_unpacklo_epi8(lo, zero), w));
        acc1 = _mm_add_epi32(acc1, _mm_madd_epi16(_mm_unpackhi_epi8(lo, zero), w));
        acc2 = _mm_add_epi32(acc2, _mm_madd_epi16(_mm_unpacklo_epi8(hi, zero), w));
        acc3 = _mm_add_epi32(acc3, _mm_madd_epi16(_mm_unpackhi_epi8(hi, zero), w));
    }
    // The conversion uses the current rounding mode (round to nearest even by default), and the
    // later pack saturates to the int16 range.
    __m128i const r0 = _mm_cvtps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(acc0), scale));
    __m128i const r1 = _mm_cvtps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(acc1), scale));
    __m128i const r2 = _mm_cvtps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(acc2), scale));
    __m128i const r3 = _mm_cvtps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(acc3), scale));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), _mm_packs_epi32(r0, r1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j + 8), _mm_packs_epi32(r2, r3));
}

static void VerticalToIntermediateSse2(const uint8_t* const* rows, const int32_t* pairs, int taps,
                                       size_t count, float scale, int16_t* out)
{
    // Rows narrower than one 16-column block take the scalar path; _mm_cvtss_si32 rounds like
    // _mm_cvtps_epi32, so both paths give the same values.
    if (count < 16) {
        for (size_t j = 0; j < count; ++j) {
            int32_t acc = 0;
            for (int t = 0; t < taps; t += 2)
                acc += PairLow(pairs[t >> 1]) * rows[t][j] + PairHigh(pairs[t >> 1]) * rows[t + 1][j];
            out[j] = SaturateToInt16(_mm_cvtss_si32(_mm_set_ss(static_cast<float>(acc) * scale)));
        }
        return;
    }
    __m128 const scaleVector = _mm_set1_ps(scale);
    size_t j = 0;
    for (; j + 16 <= count; j += 16)
        VerticalToIntermediateBlock(rows, pairs, taps, j, scaleVector, out);
    // The remainder is redone as one full block ending at count, which rewrites already written
    // columns with identical values; e.g. count 40 runs blocks at 0 and 16, then one at 24.
    if (j < count)
        VerticalToIntermediateBlock(rows, pairs, taps, count - 16, scaleVector, out);
}

// Computes one output pixel from 16-bit values starting at p. Each weight pair is a 16-byte vector
// of four identical pairs, read with aligned loads, so weightVectors must be 16-byte aligned. All
// four lanes are computed: with three channels the fourth lane holds the next pixel's first value
// and its result is discarded. The return value holds the bytes in lane order, lowest first.
template <int Channels>
static uint32_t HorizontalPixel(const int16_t* p, const int32_t* weightVectors, int halfTaps, float scale)
{
    const __m128i* w = reinterpret_cast<const __m128i*>(weightVectors);
    __m128i acc = _mm_setzero_si128();
    for (int k = 0; k < halfTaps; ++k, p += 2 * Channels) {
        // v0 holds four values of this tap's pixel and v1 those of the next pixel; interleaving
        // pairs them channel by channel for madd.
        __m128i const v0 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
        __m128i const v1 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + Channels));
        acc = _mm_add_epi32(acc, _mm_madd_epi16(_mm_unpacklo_epi16(v0, v1), _mm_load_si128(w + k)));
    }
    // Adding 0.5 and truncating rounds halves up for positive sums; negative results become 0 and
    // results over 255 become 255 at the unsigned pack.
    __m128 const f = _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(acc), _mm_set1_ps(scale)), _mm_set1_ps(0.5f));
    __m128i r = _mm_cvttps_epi32(f);
    r = _mm_packs_epi32(r, r);
    r = _mm_packus_epi16(r, r);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(r));
}

template <int Channels>
static void HorizontalToPixelsRow(const int16_t* in, const int32_t* starts, const int32_t* weightVectors,
                                  int taps, const float* scales, int width, uint8_t* out)
{
    int const halfTaps = taps >> 1;
    // Four bytes are stored per pixel; with 3 channels the fourth is overwritten by the next
    // pixel, so only the last pixel needs a narrower store.
    int const last = width - 1;
    for (int x = 0; x < last; ++x) {
        // starts[x] is a pixel index, so it is scaled by Channels; pixel x's weights start
        // halfTaps * 4 int32 values further on per pixel.
        uint32_t const px = HorizontalPixel<Channels>(in + static_cast<ptrdiff_t>(starts[x]) * Channels,
                                                      weightVectors + static_cast<ptrdiff_t>(x) * halfTaps * 4,
                                                      halfTaps, scales[x]);
        std::memcpy(out + static_cast<ptrdiff_t>(x) * Channels, &px, 4);
    }
    uint32_t const px = HorizontalPixel<Channels>(in + static_cast<ptrdiff_t>(starts[last]) * Channels,
                                                  weightVectors + static_cast<ptrdiff_t>(last) * halfTaps * 4,
                                                  halfTaps, scales[last]);
    std::memcpy(out + static_cast<ptrdiff_t>(last) * Channels, &px, Channels);
}

// Any channel count other than 3 is handled as 4.
static void HorizontalToPixelsSse2(const int16_t* in, const int32_t* starts, const int32_t* weightVectors,
                                   int taps, const float* scales, int width, int channels,
                                   uint8_t* out)
{
    if (channels == 3)
        HorizontalToPixelsRow<3>(in, starts, weightVectors, taps, scales, width, out);
    else
        HorizontalToPixelsRow<4>(in, starts, weightVectors, taps, scales, width, out);
}

// First pass on bytes: each output pixel is a weighted sum over HalfTaps pairs of neighbouring
// source pixels, rounded and shifted right by shift into 16-bit values. Each pair loads eight
// bytes, more than two 3-byte pixels, so the input row must be readable a few bytes past its end;
// each store writes four values, which with three channels puts one value past the last pixel.
template <int Channels, int HalfTaps>
static void HorizontalToIntermediateRow(const uint8_t* in, const int32_t* starts,
                                        const int32_t* weightVectors, int width, int shift,
                                        int16_t* out)
{
    __m128i const zero = _mm_setzero_si128();
    // Half of one output unit is added before the shift to round to nearest; with shift 7, a sum
    // of 1000 gives (1000 + 64) >> 7 = 8.
    __m128i const round = _mm_set1_epi32((1 << shift) >> 1);
    __m128i const count = _mm_cvtsi32_si128(shift);
    const __m128i* w = reinterpret_cast<const __m128i*>(weightVectors);
    for (int x = 0; x < width; ++x, w += HalfTaps) {
        const uint8_t* p = in + static_cast<ptrdiff_t>(starts[x]) * Channels;
        __m128i acc = zero;
        for (int k = 0; k < HalfTaps; ++k, p += 2 * Channels) {
            __m128i v = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
            // Shifting by 2 * Channels bytes moves the next pixel's values into lanes 0-3, so the
            // interleave pairs each channel with the same channel one pixel on.
            v = _mm_unpacklo_epi16(v, _mm_srli_si128(v, 2 * Channels));
            acc = _mm_add_epi32(acc, _mm_madd_epi16(v, _mm_load_si128(w + k)));
        }
        // The arithmetic shift keeps sums from negative weights negative.
        __m128i const r = _mm_sra_epi32(_mm_add_epi32(acc, round), count);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + static_cast<ptrdiff_t>(x) * Channels),
                         _mm_packs_epi32(r, r));
    }
}

static void HorizontalToIntermediateSse2(const uint8_t* in, const int32_t* starts,
                                         const int32_t* weightVectors, int taps, int width,
                                         int channels, int shift, int16_t* out)
{
    // Tap counts other than 2 use two weight pairs, and channel counts other than 3 use 4.
    if (channels == 3 && taps == 2)
        HorizontalToIntermediateRow<3, 1>(in, starts, weightVectors, width, shift, out);
    else if (channels == 3)
        HorizontalToIntermediateRow<3, 2>(in, starts, weightVectors, width, shift, out);
    else if (taps == 2)
        HorizontalToIntermediateRow<4, 1>(in, starts, weightVectors, width, shift, out);
    else
        HorizontalToIntermediateRow<4, 2>(in, starts, weightVectors, width, shift, out);
}

// Limits each colour byte of four 4-byte pixels to that pixel's alpha, the highest byte of each
// 32-bit lane. The mask keeps alpha in byte 3, the two shifted ORs copy it into every byte (A000,
// AA00, then AAAA), and the bytewise unsigned minimum clamps the colours while leaving alpha,
// compared with itself, unchanged.
static __m128i ClampColourToAlpha(__m128i v)
{
    __m128i a = _mm_and_si128(v, _mm_set1_epi32(static_cast<int32_t>(0xFF000000u)));
    a = _mm_or_si128(a, _mm_srli_epi32(a, 8));
    a = _mm_or_si128(a, _mm_srli_epi32(a, 16));
    return _mm_min_epu8(v, a);
}

// Four pixels per vector, then the rest one at a time under the same rule.
static void ClampColourToAlphaSse2(uint8_t* row, int width)
{
    int x = 0;
    for (; x + 4 <= width; x += 4) {
        __m128i const v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 4 * x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + 4 * x), ClampColourToAlpha(v));
    }
    for (; x < width; ++x) {
        uint8_t* p = row + 4 * x;
        for (int c = 0; c < 3; ++c)
            if (p[c] > p[3])
                p[c] = p[3];
    }
}

// Makes 16 output bytes at column j from 16-bit rows. The two rows of each pair are interleaved
// lane by lane and multiplied by the broadcast weight pair. The sums are then rounded, shifted and
// packed, first to int16 with signed saturation and then to bytes 0-255. Because Flags is fixed at
// compile time, an unused clamp or streaming store costs nothing. The streaming store requires out
// + j to be 16-byte aligned.
template <unsigned Flags>
static void VerticalToPixelsBlock(const int16_t* const* rows, const int32_t* pairs, int taps,
                                  size_t j, __m128i round, __m128i shift, uint8_t* out)
{
    __m128i acc0 = _mm_setzero_si128(), acc1 = acc0, acc2 = acc0, acc3 = acc0;
    for (int t = 0; t < taps; t += 2) {
        __m128i const w = _mm_set1_epi32(pairs[t >> 1]);
        __m128i const a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[t] + j));
        __m128i const a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[t] + j + 8));
        __m128i const b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[t + 1] + j));
        __m128i const b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[t + 1] + j + 8));
        acc0 = _mm_add_epi32(acc0, _mm_madd_epi16(_mm_unpacklo_epi16(a0, b0), w));
        acc1 = _mm_add_epi32(acc1, _mm_madd_epi16(_mm_unpackhi_epi16(a0, b0), w));
        acc2 = _mm_add_epi32(acc2, _mm_madd_epi16(_mm_unpacklo_epi16(a1, b1), w));
        acc3 = _mm_add_epi32(acc3, _mm_madd_epi16(_mm_unpackhi_epi16(a1, b1), w));
    }
    acc0 = _mm_sra_epi32(_mm_add_epi32(acc0, round), shift);
    acc1 = _mm_sra_epi32(_mm_add_epi32(acc1, round), shift);
    acc2 = _mm_sra_epi32(_mm_add_epi32(acc2, round), shift);
    acc3 = _mm_sra_epi32(_mm_add_epi32(acc3, round), shift);
    __m128i packed = _mm_packus_epi16(_mm_packs_epi32(acc0, acc1), _mm_packs_epi32(acc2, acc3));
    if (Flags & ClampToAlpha)
        packed = ClampColourToAlpha(packed);
    if (Flags & BypassCache)
        _mm_stream_si128(reinterpret_cast<__m128i*>(out + j), packed);
    else
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), packed);
}

// Blocks start at multiples of 16 bytes or end at the row's end, so with 4 channels they hold
// whole pixels. Bypassing the cache needs aligned blocks: they then start where the row's address
// is aligned, if that is a pixel boundary; the unaligned head is written through the cache.
template <unsigned Flags>
static void VerticalToPixelsRow(const int16_t* const* rows, const int32_t* pairs, int taps,
                                size_t count, int shift, uint8_t* out)
{
    // Head and tail blocks are always stored through the cache, since they need not be aligned.
    unsigned const Cached = Flags & ~BypassCache;
    __m128i const round = _mm_set1_epi32((1 << shift) >> 1);
    __m128i const shiftCount = _mm_cvtsi32_si128(shift);
    size_t j = 0;
    // Bytes from out to the next 16-byte boundary: an address ending in 0x4 gives 12, and an
    // aligned one gives 0.
    size_t const first = (16 - (reinterpret_cast<uintptr_t>(out) & 15)) & 15;
    // With the clamp, an aligned start that is not a pixel boundary would split pixels between
    // blocks, so such rows are not streamed.
    if ((Flags & BypassCache) && (!(Flags & ClampToAlpha) || first % 4 == 0)) {
        // The head block covers bytes 0-15, including the unaligned bytes before first; the
        // aligned blocks then overlap it with equal values.
        if (first)
            VerticalToPixelsBlock<Cached>(rows, pairs, taps, 0, round, shiftCount, out);
        for (j = first; j + 16 <= count; j += 16)
            VerticalToPixelsBlock<Flags>(rows, pairs, taps, j, round, shiftCount, out);
        // Orders the non-temporal stores before any later store, including the overlapping tail
        // block.
        _mm_sfence();
    } else {
        for (; j + 16 <= count; j += 16)
            VerticalToPixelsBlock<Cached>(rows, pairs, taps, j, round, shiftCount, out);
    }
    if (j < count)
        VerticalToPixelsBlock<Cached>(rows, pairs, taps, count - 16, round, shiftCount, out);
}

// Makes one output row. Rows under 16 values use scalar code with the same round-and-shift
// arithmetic, so the result does not depend on the path taken.
static void VerticalToOnePixelRow(const int16_t* const* rows, const int32_t* pairs, int taps,
                                  size_t count, int shift, unsigned flags, uint8_t* out)
{
    if (count < 16) {
        int32_t const roundValue = (1 << shift) >> 1;
        for (size_t j = 0; j < count; ++j) {
            int32_t acc = roundValue;
            for (int t = 0; t < taps; t += 2)
                acc += PairLow(pairs[t >> 1]) * rows[t][j] + PairHigh(pairs[t >> 1]) * rows[t + 1][j];
            out[j] = SaturateToByte(acc >> shift);
        }
        if (flags & ClampToAlpha)
            ClampColourToAlphaSse2(out, static_cast<int>(count / 4));
        return;
    }
    // Selects the compiled variant for the two flag bits; other bits are ignored, and the default
    // case is both set.
    switch (flags & (ClampToAlpha | BypassCache)) {
    case 0: VerticalToPixelsRow<0>(rows, pairs, taps, count, shift, out); break;
    case ClampToAlpha: VerticalToPixelsRow<ClampToAlpha>(rows, pairs, taps, count, shift, out); break;
    case BypassCache: VerticalToPixelsRow<BypassCache>(rows, pairs, taps, count, shift, out); break;
    default: VerticalToPixelsRow<ClampToAlpha | BypassCache>(rows, pairs, taps, count, shift, out); break;
    }
}

static void VerticalToPixelsSse2(const int16_t* const* rows, const int32_t* pairs, int taps, int outputs,
                                 size_t count, int shift, unsigned flags, uint8_t* const* outs)
{
    // Every output reads the same rows; output i takes its own taps / 2 weight pairs.
    for (int i = 0; i < outputs; ++i)
        VerticalToOnePixelRow(rows, pairs + static_cast<ptrdiff_t>(i) * (taps / 2), taps, count, shift, flags,
                              outs[i]);
}

// Aggregate initialisation fills the members of ResampleKernels in declaration order, so the
// entries must stay in this order.
ResampleKernels const g_sse2Kernels = {
    VerticalToIntermediateSse2,
    HorizontalToPixelsSse2,
    HorizontalToIntermediateSse2,
    VerticalToPixelsSse2,
    ClampColourToAlphaSse2,
};
