// The same inner loops as KernelsSse2.cpp on 256-bit registers. Only these functions are
// compiled for AVX2 (by attribute, not for the whole file), and they run only when the
// processor has it.
#include "resample/ResampleKernels.h"

#include <cstring>
#include <immintrin.h>

// Put on every function below, struct operators too, because a function compiled for AVX2 can be
// inlined only into another compiled for it.
#define RESAMPLE_AVX2 __attribute__((target("avx2")))

// Turns 32 bytes at offset j of each row into 32 scaled 16-bit values. Taps must be even: rows t
// and t+1 are read together, and pairs[t/2] holds row t's weight in its low half and row t+1's in
// its high half, the order the byte interleave feeds the multiply-add.
RESAMPLE_AVX2 static void VerticalToIntermediateBlock32(const uint8_t* const* rows, const int32_t* pairs,
                                                        int taps, size_t j, __m256 scale, int16_t* out)
{
    __m256i const zero = _mm256_setzero_si256();
    // Unpacks stay inside 128-bit lanes, so acc0 ends with bytes 0-3 and 16-19, acc1 4-7 and
    // 20-23, acc2 8-11 and 24-27, acc3 12-15 and 28-31.
    __m256i acc0 = zero, acc1 = zero, acc2 = zero, acc3 = zero;
    for (int t = 0; t < taps; t += 2) {
        __m256i const w = _mm256_set1_epi32(pairs[t >> 1]);
        // Unaligned loads; every row needs 32 readable bytes from j.
        __m256i const a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[t] + j));
        __m256i const b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[t + 1] + j));
        __m256i const lo = _mm256_unpacklo_epi8(a, b);
        __m256i const hi = _mm256_unpackhi_epi8(a, b);
        acc0 = _mm256_add_epi32(acc0, _mm256_madd_epi16(_mm256_unpacklo_epi8(lo, zero), w));
        acc1 = _mm256_add_epi32(acc1, _mm256_madd_epi16(_mm256_unpackhi_epi8(lo, zero), w));
        acc2 = _mm256_add_epi32(acc2, _mm256_madd_epi16(_mm256_unpacklo_epi8(hi, zero), w));
        acc3 = _mm256_add_epi32(acc3, _mm256_madd_epi16(_mm256_unpackhi_epi8(hi, zero), w));
    }
    // Each 128-bit lane holds its own half of the 32 values; packing keeps lanes apart.
    __m256i const r0 = _mm256_cvtps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(acc0), scale));
    __m256i const r1 = _mm256_cvtps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(acc1), scale));
    __m256i const r2 = _mm256_cvtps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(acc2), scale));
    __m256i const r3 = _mm256_cvtps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(acc3), scale));
    // Conversion rounds to nearest under the default rounding mode, and the packs saturate to the
    // int16 range. p01 holds values 0-7 and 16-23, p23 8-15 and 24-31.
    __m256i const p01 = _mm256_packs_epi32(r0, r1);
    __m256i const p23 = _mm256_packs_epi32(r2, r3);
    // Selector 0x20 joins the two low lanes into values 0-15; 0x31 below joins the high lanes into
    // 16-31.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + j), _mm256_permute2x128_si256(p01, p23, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + j + 16), _mm256_permute2x128_si256(p01, p23, 0x31));
}

RESAMPLE_AVX2 static void VerticalToIntermediateAvx2(const uint8_t* const* rows, const int32_t* pairs,
                                                     int taps, size_t count, float scale, int16_t* out)
{
    // A 32-byte block would read and write past a shorter row, so short rows go wholly to the SSE2
    // kernel.
    if (count < 32) {
        g_sse2Kernels.verticalToIntermediate(rows, pairs, taps, count, scale, out);
        return;
    }
    __m256 const scaleVector = _mm256_set1_ps(scale);
    size_t j = 0;
    for (; j + 32 <= count; j += 32)
        VerticalToIntermediateBlock32(rows, pairs, taps, j, scaleVector, out);
    // A ragged end is one more block ending exactly at count, overlapping the last; the overlapped
    // values come out the same. With count 70, blocks start at 0, 32 and 38.
    if (j < count)
        VerticalToIntermediateBlock32(rows, pairs, taps, count - 32, scaleVector, out);
}

// Two target pixels at once, one per 128-bit lane: for each pair of taps, the two source pixels
// interleaved channel by channel and multiplied by that pixel's weight vector.
template <int Channels>
RESAMPLE_AVX2 static inline __m256i HorizontalPairSums(const int16_t* in, const int32_t* starts,
                                                       const int32_t* weightVectors, int halfTaps, int x)
{
    // Each target pixel has its own source start and halfTaps 16-byte weight vectors, so pixel x's
    // weights begin x * halfTaps vectors in.
    const int16_t* p0 = in + static_cast<ptrdiff_t>(starts[x]) * Channels;
    const int16_t* p1 = in + static_cast<ptrdiff_t>(starts[x + 1]) * Channels;
    const __m128i* w0 = reinterpret_cast<const __m128i*>(weightVectors) + static_cast<ptrdiff_t>(x) * halfTaps;
    const __m128i* w1 = w0 + halfTaps;
    __m256i acc = _mm256_setzero_si256();
    for (int k = 0; k < halfTaps; ++k, p0 += 2 * Channels, p1 += 2 * Channels) {
        // Eight bytes are four 16-bit values, so with three channels the fourth is the next
        // pixel's first channel. After the interleave it reaches only the fourth 32-bit sum.
        __m128i const a0 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p0));
        __m128i const a1 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p0 + Channels));
        __m128i const b0 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p1));
        __m128i const b1 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p1 + Channels));
        __m256i const v = _mm256_set_m128i(_mm_unpacklo_epi16(b0, b1), _mm_unpacklo_epi16(a0, a1));
        // The low lane gets pixel x's data and weights, the high lane pixel x + 1's, matching the
        // order of the stores below.
        __m256i const w = _mm256_set_m128i(_mm_load_si128(w1 + k), _mm_load_si128(w0 + k));
        acc = _mm256_add_epi32(acc, _mm256_madd_epi16(v, w));
    }
    return acc;
}

template <int Channels>
RESAMPLE_AVX2 static void HorizontalToPixelsRowAvx2(const int16_t* in, const int32_t* starts,
                                                    const int32_t* weightVectors, int taps,
                                                    const float* scales, int width, uint8_t* out)
{
    int const halfTaps = taps >> 1;
    __m256 const half = _mm256_set1_ps(0.5f);
    int x = 0;
    // Strictly less: at least one pixel is left for the SSE2 call, because each pixel here is
    // stored as four bytes. Width 6 leaves pixels 4 and 5; width 5 leaves pixel 4. The SSE2
    // weights start x * taps * 2 values in, the same x * halfTaps vectors.
    for (; x + 2 < width; x += 2) {
        __m256i const acc = HorizontalPairSums<Channels>(in, starts, weightVectors, halfTaps, x);
        // Each lane is scaled by its own pixel's factor. Adding 0.5 before truncation rounds
        // non-negative results half up; negative results truncate toward zero and the unsigned
        // pack then makes them 0.
        __m256 const scale = _mm256_set_m128(_mm_set1_ps(scales[x + 1]), _mm_set1_ps(scales[x]));
        __m256i r = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(acc), scale), half));
        r = _mm256_packs_epi32(r, r);
        r = _mm256_packus_epi16(r, r);
        // After both packs, each lane's low four bytes are its pixel's channels, saturated to
        // 0-255. With three channels, the first pixel's fourth byte is overwritten by the second
        // store.
        uint32_t const first = static_cast<uint32_t>(_mm256_cvtsi256_si32(r));
        uint32_t const second = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm256_extracti128_si256(r, 1)));
        std::memcpy(out + static_cast<ptrdiff_t>(x) * Channels, &first, 4);
        std::memcpy(out + static_cast<ptrdiff_t>(x + 1) * Channels, &second, 4);
    }
    // The last one or two pixels, with the narrow store at the very end.
    g_sse2Kernels.horizontalToPixels(in, starts + x, weightVectors + static_cast<ptrdiff_t>(x) * taps * 2, taps,
                                     scales + x, width - x, Channels, out + static_cast<ptrdiff_t>(x) * Channels);
}

RESAMPLE_AVX2 static void HorizontalToPixelsAvx2(const int16_t* in, const int32_t* starts,
                                                 const int32_t* weightVectors, int taps, const float* scales,
                                                 int width, int channels, uint8_t* out)
{
    // Any channel count other than 3 takes the four-channel loop.
    if (channels == 3)
        HorizontalToPixelsRowAvx2<3>(in, starts, weightVectors, taps, scales, width, out);
    else
        HorizontalToPixelsRowAvx2<4>(in, starts, weightVectors, taps, scales, width, out);
}

// Byte shuffles that widen two neighbouring source pixels to 16 bits and interleave them channel
// by channel, the operand order of the multiply-add: taps 0 and 1 from the first 8 bytes, taps 2
// and 3 from the next 8. A fourth channel of a 3-channel pixel comes out 0.
RESAMPLE_AVX2 static inline __m128i TapShuffle(int channels, int firstTap)
{
    // A shuffle index with its top bit set makes the byte shuffle write zero, so z supplies the
    // high byte of each widened value and any missing channel.
    int8_t const z = -128;
    int8_t b[16];
    for (int c = 0; c < 4; ++c) {
        bool const present = c < channels;
        // Word 2c is channel c of tap firstTap, and word 2c + 1 is channel c of the next tap. With
        // three channels and firstTap 2, channel 1 takes bytes 7 and 10.
        b[4 * c + 0] = present ? static_cast<int8_t>(firstTap * channels + c) : z;
        b[4 * c + 1] = z;
        b[4 * c + 2] = present ? static_cast<int8_t>((firstTap + 1) * channels + c) : z;
        b[4 * c + 3] = z;
    }
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
}

// Two target pixels per step. Linear: one per 128-bit lane, each lane from its own source
// position. Cubic: both lanes from one 16-byte load, taps 0-1 in the low lane and 2-3 in the
// high one, folded together at the end.
template <int Channels, int HalfTaps>
RESAMPLE_AVX2 static void HorizontalToIntermediateRowAvx2(const uint8_t* in, const int32_t* starts,
                                                          const int32_t* weightVectors, int width,
                                                          int shift, int16_t* out)
{
    // Adding half of 2^shift before the arithmetic shift rounds halves up. With shift 7, 64 is
    // added, so a sum of 200 gives (200 + 64) >> 7 = 2.
    __m256i const round = _mm256_set1_epi32((1 << shift) >> 1);
    __m128i const count = _mm_cvtsi32_si128(shift);
    __m128i const low = TapShuffle(Channels, 0);
    // Linear uses the taps 0-1 shuffle in both lanes. Cubic uses taps 2-3 in the high lane,
    // reading further into the same 16 loaded bytes.
    __m256i const shuffle = HalfTaps == 1 ? _mm256_set_m128i(low, low)
                                          : _mm256_set_m128i(TapShuffle(Channels, 2), low);
    // Aligned 32-byte loads, so weightVectors must be 32-byte aligned. Each pixel owns HalfTaps *
    // 16 bytes of weights, so a two-pixel step advances HalfTaps vectors. For linear, one vector
    // holds pixel x's weights low and x + 1's high.
    const __m256i* w = reinterpret_cast<const __m256i*>(weightVectors);
    int x = 0;
    for (; x + 2 <= width; x += 2, w += HalfTaps) {
        const uint8_t* p0 = in + static_cast<ptrdiff_t>(starts[x]) * Channels;
        const uint8_t* p1 = in + static_cast<ptrdiff_t>(starts[x + 1]) * Channels;
        __m256i sums;
        if (HalfTaps == 1) {
            __m256i const v = _mm256_set_m128i(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p1)),
                                               _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p0)));
            sums = _mm256_madd_epi16(_mm256_shuffle_epi8(v, shuffle), _mm256_load_si256(w));
        } else {
            // Both lanes hold the same 16 source bytes, so s0 has pixel x's taps 0-1 low and taps
            // 2-3 high; s1 is the same for x + 1.
            __m256i const v0 = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p0)));
            __m256i const v1 = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p1)));
            __m256i const s0 = _mm256_madd_epi16(_mm256_shuffle_epi8(v0, shuffle), _mm256_load_si256(w));
            __m256i const s1 = _mm256_madd_epi16(_mm256_shuffle_epi8(v1, shuffle), _mm256_load_si256(w + 1));
            // The permutes line up low halves with low and high with high, so the add gives pixel
            // x's four-tap sums in the low lane and x + 1's in the high.
            sums = _mm256_add_epi32(_mm256_permute2x128_si256(s0, s1, 0x20), _mm256_permute2x128_si256(s0, s1, 0x31));
        }
        __m256i r = _mm256_sra_epi32(_mm256_add_epi32(sums, round), count);
        r = _mm256_packs_epi32(r, r);
        if (Channels == 4) {
            // Selector 0x08 brings together 64-bit parts 0 and 2, one from each lane, so eight
            // contiguous values go out in one store.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + static_cast<ptrdiff_t>(x) * 4),
                             _mm256_castsi256_si128(_mm256_permute4x64_epi64(r, 0x08)));
        } else {
            // Four values per pixel are stored three apart; the first pixel's fourth value is
            // overwritten by the second pixel's store.
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + static_cast<ptrdiff_t>(x) * 3),
                             _mm256_castsi256_si128(r));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + static_cast<ptrdiff_t>(x + 1) * 3),
                             _mm256_extracti128_si256(r, 1));
        }
    }
    // An odd width leaves one pixel to the SSE2 kernel, whose weights start x * HalfTaps * 4
    // values in.
    if (x < width)
        g_sse2Kernels.horizontalToIntermediate(in, starts + x, weightVectors + static_cast<ptrdiff_t>(x) * HalfTaps * 4,
                                               2 * HalfTaps, width - x, Channels, shift,
                                               out + static_cast<ptrdiff_t>(x) * Channels);
}

RESAMPLE_AVX2 static void HorizontalToIntermediateAvx2(const uint8_t* in, const int32_t* starts,
                                                       const int32_t* weightVectors, int taps, int width,
                                                       int channels, int shift, int16_t* out)
{
    // Any tap count other than 2 runs the four-tap loop, and any channel count other than 3 runs
    // the four-channel one.
    if (channels == 3 && taps == 2)
        HorizontalToIntermediateRowAvx2<3, 1>(in, starts, weightVectors, width, shift, out);
    else if (channels == 3)
        HorizontalToIntermediateRowAvx2<3, 2>(in, starts, weightVectors, width, shift, out);
    else if (taps == 2)
        HorizontalToIntermediateRowAvx2<4, 1>(in, starts, weightVectors, width, shift, out);
    else
        HorizontalToIntermediateRowAvx2<4, 2>(in, starts, weightVectors, width, shift, out);
}

RESAMPLE_AVX2 static inline __m256i ClampColourToAlpha(__m256i v)
{
    // Copies byte 3 of each four-byte pixel over all four of its bytes in both lanes. The unsigned
    // minimum then caps each byte at that value, which itself stays unchanged: (200, 90, 30, 80)
    // becomes (80, 80, 30, 80).
    __m256i const alphaEverywhere = _mm256_setr_epi8(3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15,
                                                     3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15);
    return _mm256_min_epu8(v, _mm256_shuffle_epi8(v, alphaEverywhere));
}

// 32 target bytes at offset j of the row: weighted sums of 16-bit rows by multiply-adds, for any
// even tap count (Taps 0) or a fixed 2 or 4, which unrolls.
template <int Taps>
struct MultiplyAddRows {
    const int16_t* const* rows;
    const int32_t* pairs;
    int taps;
    __m256i round;
    __m128i shift;

    RESAMPLE_AVX2 __m256i operator()(size_t j) const
    {
        // A constant count lets the loop unroll for 2 or 4 taps; Taps 0 reads the count at run
        // time.
        int const count = Taps ? Taps : taps;
        __m256i acc0 = _mm256_setzero_si256(), acc1 = acc0, acc2 = acc0, acc3 = acc0;
        for (int t = 0; t < count; t += 2) {
            __m256i const w = _mm256_set1_epi32(pairs[t >> 1]);
            __m256i const a0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[t] + j));
            __m256i const a1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[t] + j + 16));
            __m256i const b0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[t + 1] + j));
            __m256i const b1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[t + 1] + j + 16));
            // Inside lanes, acc0 gets values 0-3 and 8-11, acc1 4-7 and 12-15, acc2 16-19 and
            // 24-27, acc3 20-23 and 28-31.
            acc0 = _mm256_add_epi32(acc0, _mm256_madd_epi16(_mm256_unpacklo_epi16(a0, b0), w));
            acc1 = _mm256_add_epi32(acc1, _mm256_madd_epi16(_mm256_unpackhi_epi16(a0, b0), w));
            acc2 = _mm256_add_epi32(acc2, _mm256_madd_epi16(_mm256_unpacklo_epi16(a1, b1), w));
            acc3 = _mm256_add_epi32(acc3, _mm256_madd_epi16(_mm256_unpackhi_epi16(a1, b1), w));
        }
        acc0 = _mm256_sra_epi32(_mm256_add_epi32(acc0, round), shift);
        acc1 = _mm256_sra_epi32(_mm256_add_epi32(acc1, round), shift);
        acc2 = _mm256_sra_epi32(_mm256_add_epi32(acc2, round), shift);
        acc3 = _mm256_sra_epi32(_mm256_add_epi32(acc3, round), shift);
        // The packs saturate to 0-255 and leave the 64-bit parts holding values 0-7, 16-23, 8-15
        // and 24-31. Selector 0xD8 takes parts 0, 2, 1, 3, which puts them in order.
        __m256i const packed = _mm256_packus_epi16(_mm256_packs_epi32(acc0, acc1), _mm256_packs_epi32(acc2, acc3));
        return _mm256_permute4x64_epi64(packed, 0xD8);
    }
};

// The linear blend of two rows as a + (b - a) * t, t as a multiplier of 15 fraction bits (a
// weight of exactly one becomes 32767/32768, a difference of at most one fraction step). A
// rounding multiply by 2^(15 - fraction bits) then rounds the fixed-point result half up, as the
// shift would. Half the work of the multiply-adds on the most common enlargement.
struct BlendTwoRows {
    const int16_t* a;
    const int16_t* b;
    __m256i t;
    __m256i toWhole;

    RESAMPLE_AVX2 __m256i operator()(size_t j) const
    {
        __m256i const a0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + j));
        __m256i const a1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + j + 16));
        __m256i const b0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + j));
        __m256i const b1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + j + 16));
        return Blend(a0, _mm256_sub_epi16(b0, a0), a1, _mm256_sub_epi16(b1, a1), t, toWhole);
    }

    RESAMPLE_AVX2 static __m256i Blend(__m256i a0, __m256i d0, __m256i a1, __m256i d1, __m256i t, __m256i toWhole)
    {
        // The rounding multiply gives (d * t + 2^14) >> 15, the share of the difference, kept in
        // the rows' fixed point.
        __m256i const r0 = _mm256_add_epi16(a0, _mm256_mulhrs_epi16(d0, t));
        __m256i const r1 = _mm256_add_epi16(a1, _mm256_mulhrs_epi16(d1, t));
        // (r * 2^(15 - f) + 2^14) >> 15 equals (r + 2^(f - 1)) >> f. With f 6 and r 100, 67584 >>
        // 15 = 2, just as (100 + 32) >> 6 = 2.
        __m256i const packed = _mm256_packus_epi16(_mm256_mulhrs_epi16(r0, toWhole), _mm256_mulhrs_epi16(r1, toWhole));
        return _mm256_permute4x64_epi64(packed, 0xD8);
    }
};

// Linear weights that sum to one, as the blend's multiplier; -1 for any others.
static int BlendMultiplier(int32_t pair)
{
    // The low 16 bits are the first row's weight and the high 16 the second's, both with 14
    // fraction bits.
    int32_t const first = static_cast<int16_t>(static_cast<uint32_t>(pair) & 0xFFFF);
    int32_t const second = static_cast<int16_t>(static_cast<uint32_t>(pair) >> 16);
    // A pair qualifies only if both weights are non-negative and they sum exactly to 2^14. Weights
    // 12288 and 4096 give multiplier 8192, a quarter of the way from the first row to the second.
    if (first < 0 || second < 0 || first + second != 1 << 14)
        return -1;
    return second == 1 << 14 ? 32767 : 2 * second;
}

// Four rows by rounding multiplies with the weights as they are (14 fraction bits), which leaves
// the sum with one fraction bit less than the rows; a last rounding multiply makes it whole.
// Saturating adds keep even absurd B and C from wrapping around.
struct FourRowsByRoundingMultiplies {
    const int16_t* const* rows;
    __m256i w[4];
    __m256i toWhole;

    RESAMPLE_AVX2 __m256i Sum(size_t j) const
    {
        // Each product is rounded on its own, so the sum can differ slightly from the single
        // rounding of the multiply-adds.
        __m256i sum = _mm256_mulhrs_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[0] + j)), w[0]);
        for (int t = 1; t < 4; ++t)
            sum = _mm256_adds_epi16(sum, _mm256_mulhrs_epi16(
                                             _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[t] + j)), w[t]));
        // With f fraction bits in the rows, the terms carry f - 1. For f 6, the multiplier 1024
        // gives (sum + 16) >> 5.
        return _mm256_mulhrs_epi16(sum, toWhole);
    }

    RESAMPLE_AVX2 __m256i operator()(size_t j) const
    {
        return _mm256_permute4x64_epi64(_mm256_packus_epi16(Sum(j), Sum(j + 16)), 0xD8);
    }
};

template <unsigned Flags>
RESAMPLE_AVX2 static inline void StorePixels(uint8_t* at, __m256i pixels)
{
    if (Flags & ClampToAlpha)
        pixels = ClampColourToAlpha(pixels);
    // The streaming store needs a 32-byte-aligned address and bypasses the cache; StoreRowInBlocks
    // arranges the alignment.
    if (Flags & BypassCache)
        _mm256_stream_si256(reinterpret_cast<__m256i*>(at), pixels);
    else
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), pixels);
}

// As in the baseline: whole pixels per block, aligned blocks around the cache.
template <unsigned Flags, typename Block>
RESAMPLE_AVX2 static void StoreRowInBlocks(Block const& block, size_t count, uint8_t* out)
{
    // Flags without streaming, used for the stores that may be unaligned: the first block and the
    // ragged end.
    unsigned const Cached = Flags & ~BypassCache;
    size_t j = 0;
    // These are the bytes up to the next 32-byte boundary: an address 20 past one gives 12. A
    // cached block at 0 covers them, then streaming resumes at 12.
    size_t const first = (32 - (reinterpret_cast<uintptr_t>(out) & 31)) & 31;
    // With clamping, every block must start on a pixel, since the shuffle treats every fourth byte
    // from the block's start as alpha. If the boundary falls mid-pixel, the whole row goes through
    // the cache.
    if ((Flags & BypassCache) && (!(Flags & ClampToAlpha) || first % 4 == 0)) {
        if (first)
            StorePixels<Cached>(out, block(0));
        // Needs a count of at least 32, as do the first block and the tail. Blocks give the same
        // values at any offset, so overlaps rewrite identical bytes.
        for (j = first; j + 32 <= count; j += 32)
            StorePixels<Flags>(out + j, block(j));
        // Orders the weakly ordered streaming stores ahead of every later store.
        _mm_sfence();
    } else {
        for (; j + 32 <= count; j += 32)
            StorePixels<Cached>(out + j, block(j));
    }
    // The ragged end is one more cached block ending at count; with clamping, it starts on a pixel
    // only when count is a multiple of 4.
    if (j < count)
        StorePixels<Cached>(out + count - 32, block(count - 32));
}

template <typename Block>
RESAMPLE_AVX2 static void StoreRow(Block const& block, size_t count, unsigned flags, uint8_t* out)
{
    // Turns the run-time flags into a compile-time choice; other flag bits are ignored.
    switch (flags & (ClampToAlpha | BypassCache)) {
    case 0: StoreRowInBlocks<0>(block, count, out); break;
    case ClampToAlpha: StoreRowInBlocks<ClampToAlpha>(block, count, out); break;
    case BypassCache: StoreRowInBlocks<BypassCache>(block, count, out); break;
    default: StoreRowInBlocks<ClampToAlpha | BypassCache>(block, count, out); break;
    }
}

// Builds one target row from taps 16-bit rows. The shift is 14 plus the rows' fraction bits, since
// the weights carry 14.
RESAMPLE_AVX2 static void VerticalToOnePixelRow(const int16_t* const* rows, const int32_t* pairs, int taps,
                                                size_t count, int shift, unsigned flags, uint8_t* out)
{
    int const fractionBits = shift - 14;
    // Fraction bits 1 to 14 keep the blend's 2^(15 - f) between 2 and 2^14 as a positive 16-bit
    // value.
    int const blend = taps == 2 ? BlendMultiplier(pairs[0]) : -1;
    if (blend >= 0 && fractionBits >= 1 && fractionBits <= 14) {
        BlendTwoRows const block{rows[0], rows[1], _mm256_set1_epi16(static_cast<int16_t>(blend)),
                                 _mm256_set1_epi16(static_cast<int16_t>(1 << (15 - fractionBits)))};
        StoreRow(block, count, flags, out);
        return;
    }
    // Fraction bits 2 to 15 keep 2^(16 - f) a positive 16-bit multiplier greater than 1.
    if (taps == 4 && fractionBits >= 2 && fractionBits <= 15) {
        FourRowsByRoundingMultiplies block{rows, {}, _mm256_set1_epi16(static_cast<int16_t>(1 << (16 - fractionBits)))};
        for (int t = 0; t < 4; ++t) {
            uint32_t const pair = static_cast<uint32_t>(pairs[t >> 1]);
            // Tap t's weight is the low half of pairs[t / 2] for even t and the high half for odd
            // t.
            block.w[t] = _mm256_set1_epi16(static_cast<int16_t>(t & 1 ? pair >> 16 : pair & 0xFFFF));
        }
        StoreRow(block, count, flags, out);
        return;
    }
    // The general case; a shift of 20 rounds by adding 2^19.
    __m256i const round = _mm256_set1_epi32((1 << shift) >> 1);
    __m128i const shiftCount = _mm_cvtsi32_si128(shift);
    switch (taps) {
    case 2: StoreRow(MultiplyAddRows<2>{rows, pairs, taps, round, shiftCount}, count, flags, out); break;
    case 4: StoreRow(MultiplyAddRows<4>{rows, pairs, taps, round, shiftCount}, count, flags, out); break;
    default: StoreRow(MultiplyAddRows<0>{rows, pairs, taps, round, shiftCount}, count, flags, out); break;
    }
}

// Several target rows blended from the same two rows (an enlargement by 2 or more): each block
// of the two rows is loaded once for all of them. Written through the cache, blocks from each
// row's start.
template <bool Clamp>
RESAMPLE_AVX2 static void BlendIntoRows(const int16_t* a, const int16_t* b, const int* multipliers, int outputs,
                                        size_t count, int fractionBits, uint8_t* const* outs)
{
    // Reached only with outputs at most MaxSharedRows, as VerticalToPixelsAvx2 checks.
    __m256i t[MaxSharedRows];
    for (int i = 0; i < outputs; ++i)
        t[i] = _mm256_set1_epi16(static_cast<int16_t>(multipliers[i]));
    __m256i const toWhole = _mm256_set1_epi16(static_cast<int16_t>(1 << (15 - fractionBits)));
    // The last block is moved back to end at count, so count must be at least 32.
    for (size_t j = 0; j < count; j += 32) {
        size_t const at = j + 32 <= count ? j : count - 32;
        __m256i const a0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + at));
        __m256i const a1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + at + 16));
        __m256i const d0 = _mm256_sub_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + at)), a0);
        __m256i const d1 = _mm256_sub_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + at + 16)), a1);
        // Output rows differ only by their multipliers, so one pair of loads and differences
        // serves them all.
        for (int i = 0; i < outputs; ++i)
            StorePixels<Clamp ? ClampToAlpha : 0u>(outs[i] + at, BlendTwoRows::Blend(a0, d0, a1, d1, t[i], toWhole));
    }
}

// Every output row reads the same source rows but has its own taps / 2 weight pairs; outs holds
// one pointer per output row.
RESAMPLE_AVX2 static void VerticalToPixelsAvx2(const int16_t* const* rows, const int32_t* pairs, int taps, int outputs,
                                               size_t count, int shift, unsigned flags, uint8_t* const* outs)
{
    if (count < 32) {
        g_sse2Kernels.verticalToPixels(rows, pairs, taps, outputs, count, shift, flags, outs);
        return;
    }
    int const fractionBits = shift - 14;
    int multipliers[MaxSharedRows];
    // Sharing needs two taps, several rows within MaxSharedRows, cached stores and the blend's
    // fraction-bit range. Every row's pair must also be a blend; the loop stops at the first that
    // is not.
    bool shared = taps == 2 && outputs > 1 && outputs <= MaxSharedRows && !(flags & BypassCache) &&
                  fractionBits >= 1 && fractionBits <= 14;
    for (int i = 0; shared && i < outputs; ++i) {
        multipliers[i] = BlendMultiplier(pairs[i]);
        shared = multipliers[i] >= 0;
    }
    if (shared) {
        if (flags & ClampToAlpha)
            BlendIntoRows<true>(rows[0], rows[1], multipliers, outputs, count, fractionBits, outs);
        else
            BlendIntoRows<false>(rows[0], rows[1], multipliers, outputs, count, fractionBits, outs);
        return;
    }
    // Otherwise each output row is computed alone with its own pairs.
    for (int i = 0; i < outputs; ++i)
        VerticalToOnePixelRow(rows, pairs + static_cast<ptrdiff_t>(i) * (taps / 2), taps, count, shift, flags,
                              outs[i]);
}

// Handles eight four-byte pixels per 32-byte block; the remaining 0 to 7 pixels go to the SSE2
// kernel.
RESAMPLE_AVX2 static void ClampColourToAlphaAvx2(uint8_t* row, int width)
{
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        __m256i const v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 4 * x));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + 4 * x), ClampColourToAlpha(v));
    }
    g_sse2Kernels.clampColourToAlpha(row + 4 * x, width - x);
}

// Positional, so the entries must stay in ResampleKernels' member order, the same order as the
// SSE2 table's member names used above.
ResampleKernels const g_avx2Kernels = {
    VerticalToIntermediateAvx2,
    HorizontalToPixelsAvx2,
    HorizontalToIntermediateAvx2,
    VerticalToPixelsAvx2,
    ClampColourToAlphaAvx2,
};
