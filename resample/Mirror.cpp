/*
 * Mirrors an image of 3- or 4-byte pixels top to bottom, left to right or both. The result goes
 * either into a second buffer with the same layout, or back into the same buffer when source and
 * target are one pointer. MirrorImage checks the layout and picks a Mirror<Channels> instance,
 * which walks the rows. It copies or swaps whole rows, or reverses pixels through ReverseRowInto
 * or SwapReversed. These use AVX2 or SSSE3 block routines only when the processor reports them at
 * run time; each routine returns how many pixels it handled, and SSE2 and scalar loops finish the
 * rest.
 */
#include "resample/Resample.h"

#include <climits>
#include <cstring>
#include <emmintrin.h>
#include <immintrin.h>

// Lets single functions use SSSE3 or AVX2 instructions; they are called only after HasSsse3 or
// HasAvx2 reports the feature.
#define MIRROR_SSSE3 __attribute__((target("ssse3")))
#define MIRROR_AVX2 __attribute__((target("avx2")))

// Reverses the order of four 4-byte pixels; the bytes inside each pixel keep their order.
static __m128i ReverseFourPixels(__m128i v)
{
    return _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 1, 2, 3));
}

// Sixteen 3-byte pixels are 48 bytes in three registers; reversing them moves bytes between
// registers, so each output register is put together from byte shuffles of all three inputs.
struct ReverseMasks {
    __m128i fromRegister[3][3];  // [output register][input register]
};

// Builds the pshufb masks for reversing sixteen 3-byte pixels. Output byte k of the 48 takes
// channel k % 3 of pixel 15 - k / 3, which is input byte 45 - 3 * (k / 3) + k % 3; e.g. k = 0
// takes byte 45, byte 13 of register 2, and k = 47 takes byte 2 of register 0. Where a byte comes
// from another register the mask holds -128, whose high bit makes pshufb write zero, so the three
// shuffles can be ORed together.
static ReverseMasks MakeReverseMasks()
{
    ReverseMasks masks;
    for (int r = 0; r < 3; ++r)
        for (int in = 0; in < 3; ++in) {
            int8_t bytes[16];
            for (int j = 0; j < 16; ++j) {
                int const k = 16 * r + j;
                int const from = 45 - 3 * (k / 3) + k % 3;
                bytes[j] = from / 16 == in ? static_cast<int8_t>(from % 16) : int8_t(-128);
            }
            std::memcpy(&masks.fromRegister[r][in], bytes, 16);
        }
    return masks;
}

static bool HasSsse3()
{
    // The processor is queried once; the static keeps the answer.
    static bool const has = __builtin_cpu_supports("ssse3");
    return has;
}

static bool HasAvx2()
{
    static bool const has = __builtin_cpu_supports("avx2");
    return has;
}

MIRROR_AVX2 static inline __m256i ReverseEightPixels(__m256i v)
{
    // Permutes across the whole 256-bit register, so all eight pixels are reversed, not each
    // 128-bit half separately.
    return _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0));
}

// Fills to in blocks of eight pixels taken from the mirrored positions in from. Returns the number
// of pixels done, a multiple of eight, for the caller to finish.
MIRROR_AVX2 static int ReverseBlocksInto4(uint8_t* to, const uint8_t* from, int width)
{
    int i = 0;
    for (; i + 8 <= width; i += 8) {
        __m256i const v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 4 * (width - 8 - i)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 4 * i), ReverseEightPixels(v));
    }
    return i;
}

MIRROR_AVX2 static int SwapReversedBlocks4(uint8_t* a, uint8_t* b, int width)
{
    bool const sameRow = a == b;
    int i = 0;
    // In one row the loop stops before the left block would reach the right one: width 20 swaps
    // pixels 0-7 with 12-19 and returns 8.
    for (; sameRow ? i + 8 <= width - 8 - i : i + 8 <= width; i += 8) {
        uint8_t* left = a + 4 * i;
        uint8_t* right = b + 4 * (width - 8 - i);
        __m256i const l = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(left));
        __m256i const r = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(right));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(left), ReverseEightPixels(r));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(right), ReverseEightPixels(l));
    }
    return i;
}

// Loads sixteen 3-byte pixels (48 bytes) and returns them in reverse pixel order.
MIRROR_SSSE3 static inline void LoadReversedSixteen(const uint8_t* from, ReverseMasks const& masks, __m128i out[3])
{
    __m128i const in[3] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(from)),
                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16)),
                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 32))};
    for (int r = 0; r < 3; ++r)
        out[r] = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(in[0], masks.fromRegister[r][0]),
                                           _mm_shuffle_epi8(in[1], masks.fromRegister[r][1])),
                              _mm_shuffle_epi8(in[2], masks.fromRegister[r][2]));
}

static void StoreSixteen(uint8_t* to, __m128i const v[3])
{
    for (int r = 0; r < 3; ++r)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16 * r), v[r]);
}

MIRROR_SSSE3 static int ReverseBlocksInto3(uint8_t* to, const uint8_t* from, int width)
{
    // The masks are built once, on the first call.
    static ReverseMasks const masks = MakeReverseMasks();
    int i = 0;
    for (; i + 16 <= width; i += 16) {
        __m128i v[3];
        LoadReversedSixteen(from + 3 * (width - 16 - i), masks, v);
        StoreSixteen(to + 3 * i, v);
    }
    return i;
}

MIRROR_SSSE3 static int SwapReversedBlocks3(uint8_t* a, uint8_t* b, int width)
{
    static ReverseMasks const masks = MakeReverseMasks();
    bool const sameRow = a == b;
    int i = 0;
    // Same stopping rule as the 4-channel version, with 16-pixel blocks.
    for (; sameRow ? i + 16 <= width - 16 - i : i + 16 <= width; i += 16) {
        __m128i left[3], right[3];
        // Both blocks are loaded before either is stored, so each side reads unchanged pixels.
        LoadReversedSixteen(a + 3 * i, masks, left);
        LoadReversedSixteen(b + 3 * (width - 16 - i), masks, right);
        StoreSixteen(a + 3 * i, right);
        StoreSixteen(b + 3 * (width - 16 - i), left);
    }
    return i;
}

template <int Channels>
static void CopyPixel(uint8_t* to, const uint8_t* from)
{
    std::memcpy(to, from, Channels);
}

template <int Channels>
static void SwapPixels(uint8_t* a, uint8_t* b)
{
    uint8_t t[Channels];
    std::memcpy(t, a, Channels);
    std::memcpy(a, b, Channels);
    std::memcpy(b, t, Channels);
}

// to[i] = from[width - 1 - i]; the rows do not overlap.
template <int Channels>
static void ReverseRowInto(uint8_t* to, const uint8_t* from, int width)
{
    int i = 0;
    // After any AVX2 blocks the SSE2 loop continues; e.g. width 20 with AVX2 does pixels 0-15 in
    // two blocks, 16-19 in one SSE2 block and none in the scalar loop.
    if (Channels == 4) {
        if (HasAvx2())
            i = ReverseBlocksInto4(to, from, width);
        for (; i + 4 <= width; i += 4) {
            __m128i const v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 4 * (width - 4 - i)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 4 * i), ReverseFourPixels(v));
        }
    } else if (HasSsse3()) {
        // Three-channel pixels go sixteen at a time with SSSE3; without it the scalar loop below
        // copies every pixel.
        i = ReverseBlocksInto3(to, from, width);
    }
    for (; i < width; ++i)
        CopyPixel<Channels>(to + Channels * i, from + Channels * (width - 1 - i));
}

// a[i] <-> b[width - 1 - i]; with a == b this reverses one row in place.
template <int Channels>
static void SwapReversed(uint8_t* a, uint8_t* b, int width)
{
    bool const sameRow = a == b;
    // In one row only the left half is swapped with the right, or the scalar loop would swap
    // pixels back; an odd middle pixel stays where it is.
    int const end = sameRow ? width / 2 : width;
    int i = 0;
    if (Channels == 4) {
        if (HasAvx2())
            i = SwapReversedBlocks4(a, b, width);
        // In one row the two blocks must not reach into each other.
        for (; sameRow ? i + 4 <= width - 4 - i : i + 4 <= width; i += 4) {
            uint8_t* left = a + 4 * i;
            uint8_t* right = b + 4 * (width - 4 - i);
            __m128i const l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(left));
            __m128i const r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(right));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(left), ReverseFourPixels(r));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(right), ReverseFourPixels(l));
        }
    } else if (HasSsse3()) {
        i = SwapReversedBlocks3(a, b, width);
    }
    for (; i < end; ++i)
        SwapPixels<Channels>(a + Channels * i, b + Channels * (width - 1 - i));
}

// Exchanges two rows byte for byte, 16 bytes at a time and then the rest; the two ranges must not
// overlap.
static void SwapBytes(uint8_t* a, uint8_t* b, size_t count)
{
    size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        __m128i const x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        __m128i const y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(a + i), y);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(b + i), x);
    }
    for (; i < count; ++i) {
        uint8_t const t = a[i];
        a[i] = b[i];
        b[i] = t;
    }
}

template <int Channels>
static void Mirror(const uint8_t* source, uint8_t* target, int width, int height, size_t stride,
                   MirrorAxis axis)
{
    size_t const rowBytes = static_cast<size_t>(width) * Channels;
    auto sourceRow = [&](int y) { return source + static_cast<size_t>(y) * stride; };
    auto targetRow = [&](int y) { return target + static_cast<size_t>(y) * stride; };
    // The mirror runs in place only when the two pointers are equal; rows are then swapped rather
    // than copied.
    bool const inPlace = source == target;
    switch (axis) {
    case MirrorAxis::TopBottom:
        if (inPlace) {
            // Pairs row y with row height - 1 - y; with an odd height the middle row is already in
            // place.
            for (int y = 0; y < height / 2; ++y)
                SwapBytes(targetRow(y), targetRow(height - 1 - y), rowBytes);
        } else {
            for (int y = 0; y < height; ++y)
                std::memcpy(targetRow(height - 1 - y), sourceRow(y), rowBytes);
        }
        break;
    case MirrorAxis::LeftRight:
        for (int y = 0; y < height; ++y) {
            if (inPlace)
                SwapReversed<Channels>(targetRow(y), targetRow(y), width);
            else
                ReverseRowInto<Channels>(targetRow(y), sourceRow(y), width);
        }
        break;
    case MirrorAxis::Both:
        if (inPlace) {
            for (int y = 0; y < height / 2; ++y)
                SwapReversed<Channels>(targetRow(y), targetRow(height - 1 - y), width);
            // An odd height leaves a middle row, which only needs reversing within itself.
            if (height & 1)
                SwapReversed<Channels>(targetRow(height / 2), targetRow(height / 2), width);
        } else {
            for (int y = 0; y < height; ++y)
                ReverseRowInto<Channels>(targetRow(height - 1 - y), sourceRow(y), width);
        }
        break;
    }
}

bool MirrorImage(const SourceImage& source, const TargetImage& target, int channels,
                 MirrorAxis axis)
{
    // Source and target must share size and stride, since one stride addresses both. The stride
    // must fit in int32 and hold width * channels bytes.
    if ((channels != 3 && channels != 4) || !source.bits || !target.bits || target.width <= 0 ||
        target.height <= 0 || source.width != target.width || source.height != target.height ||
        source.stride != target.stride || target.stride > static_cast<size_t>(INT32_MAX) ||
        target.stride < static_cast<size_t>(target.width) * channels)
        return false;
    // Rejects axis values outside the three named ones, such as an integer cast to MirrorAxis.
    if (axis != MirrorAxis::TopBottom && axis != MirrorAxis::LeftRight && axis != MirrorAxis::Both)
        return false;
    if (channels == 3)
        Mirror<3>(source.bits, target.bits, target.width, target.height, target.stride, axis);
    else
        Mirror<4>(source.bits, target.bits, target.width, target.height, target.stride, axis);
    return true;
}
