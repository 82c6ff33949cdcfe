#include "resample/Resample.h"
#include "resample/ResampleKernels.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cpuid.h>
#include <cstring>
#include <thread>

// Weights are fixed point: 1.0 is 1 << WeightBits for the interpolating filters; super-sampling
// uses coverage fractions with as many bits as its sums allow and normalises each sum in
// floating point. The intermediate image between the two passes holds 16-bit values with 7
// fraction bits (6 for the cubic filters, whose overshoot needs the room), neither rounded to
// 8 bits nor clamped: the one rounding to 8 bits is at the end.
static int const WeightBits = 14;
static int32_t const WeightOne = 1 << WeightBits;

enum class FilterKind { SuperSample, Linear, Cubic };

struct FilterParams {
    FilterKind kind;
    double cubicB;
    double cubicC;
};

struct AxisWeights {
    int taps;          // even, the same for every output; counts[] may be smaller
    int32_t* starts;   // first source index of each output
    int32_t* counts;   // taps each output needs, even
    int32_t* pairs;    // taps / 2 weight pairs per output
    float* scales;     // what each weighted sum is multiplied by
};

static std::atomic<bool> s_forceBaseline{false};
static std::atomic<size_t> s_bypassThreshold{0};
static std::atomic<int> s_reductionBands{0};

void ForceBaselineKernels(bool force)
{
    s_forceBaseline.store(force, std::memory_order_relaxed);
}

void SetCacheBypassThreshold(size_t bytes)
{
    s_bypassThreshold.store(bytes, std::memory_order_relaxed);
}

void SetReductionBands(int bands)
{
    s_reductionBands.store(bands, std::memory_order_relaxed);
}

// The largest data or unified cache the processor describes (leaf 4 on Intel, 0x8000001D on
// AMD); 8 MiB when it describes none.
static size_t LastLevelCacheBytes()
{
    unsigned a, b, c, d;
    unsigned leaf = 4;
    if (__get_cpuid(0, &a, &b, &c, &d) && b == 0x68747541)  // "AuthenticAMD"
        leaf = 0x8000001D;
    size_t largest = 0;
    for (unsigned index = 0; index < 16 && __get_cpuid_count(leaf, index, &a, &b, &c, &d); ++index) {
        unsigned const type = a & 31;
        if (type == 0)
            break;
        if (type == 1 || type == 3) {
            size_t const ways = (b >> 22) + 1, partitions = ((b >> 12) & 0x3FF) + 1, line = (b & 0xFFF) + 1;
            largest = std::max(largest, ways * partitions * line * (static_cast<size_t>(c) + 1));
        }
    }
    return largest ? largest : size_t(8) << 20;
}

// Targets above this are written around the cache: they would not stay in it anyway, and
// bypassing it saves reading every line before it is overwritten. Smaller ones stay cached for
// the drawing that follows.
static size_t CacheBypassThreshold()
{
    static size_t const automatic = LastLevelCacheBytes() / 2;
    size_t const chosen = s_bypassThreshold.load(std::memory_order_relaxed);
    return chosen ? chosen : automatic;
}

static ResampleKernels const& Kernels()
{
    static bool const hasAvx2 = __builtin_cpu_supports("avx2");
    if (hasAvx2 && !s_forceBaseline.load(std::memory_order_relaxed))
        return g_avx2Kernels;
    return g_sse2Kernels;
}

static bool ValidLayout(const void* bits, int width, int height, size_t stride, int channels)
{
    return bits && width > 0 && height > 0 && stride <= static_cast<size_t>(INT32_MAX) &&
           stride >= static_cast<size_t>(width) * static_cast<size_t>(channels);
}

static bool ValidPair(const SourceImage& source, const TargetImage& target, int channels)
{
    return (channels == 3 || channels == 4) &&
           ValidLayout(source.bits, source.width, source.height, source.stride, channels) &&
           ValidLayout(target.bits, target.width, target.height, target.stride, channels);
}

static int32_t PackPair(int32_t first, int32_t second)
{
    return static_cast<int32_t>((static_cast<uint32_t>(second) << 16) | (static_cast<uint32_t>(first) & 0xFFFF));
}

static int RoundUpEven(int64_t n)
{
    return static_cast<int>((n + 1) & ~int64_t(1));
}

// Output o covers [o * sn, (o + 1) * sn) and source pixel i covers [i * dn, (i + 1) * dn), both in
// units of 1 / dn source pixel, so every coverage is an exact integer.
static int CoverageTaps(int64_t sn, int64_t dn)
{
    int64_t most = 1;
    for (int64_t o = 0; o < dn; ++o) {
        int64_t const lo = o * sn;
        most = std::max(most, (lo + sn - 1) / dn - lo / dn + 1);
    }
    return static_cast<int>(std::min<int64_t>(most, INT32_MAX - 1));
}

// The most fraction bits for which taps coverage weights times the largest input still fit a
// 32-bit sum; negative when even whole-pixel weights would not.
static int CoverageBits(int64_t taps, int64_t largestInput)
{
    int bits = WeightBits;
    while (bits >= 0 && (largestInput << bits) * taps > INT32_MAX)
        --bits;
    return bits;
}

static void FillCoverage(AxisWeights const& axis, int64_t sn, int64_t dn, int bits, double numerator)
{
    int const halfTaps = axis.taps / 2;
    for (int64_t o = 0; o < dn; ++o) {
        int64_t const lo = o * sn;
        int64_t const hi = lo + sn;
        int64_t const first = lo / dn;
        int64_t const count = (hi - 1) / dn - first + 1;
        int32_t* pairs = axis.pairs + o * halfTaps;
        int64_t sum = 0;
        int32_t previous = 0;
        for (int64_t k = 0; k < axis.taps; ++k) {
            int32_t weight = 0;
            if (k < count) {
                int64_t const i = first + k;
                int64_t const covered = std::min((i + 1) * dn, hi) - std::max(i * dn, lo);
                weight = static_cast<int32_t>(((covered << bits) + dn / 2) / dn);
            }
            sum += weight;
            if (k & 1)
                pairs[k / 2] = PackPair(previous, weight);
            previous = weight;
        }
        axis.starts[o] = static_cast<int32_t>(first);
        axis.counts[o] = RoundUpEven(count);
        axis.scales[o] = sum > 0 ? static_cast<float>(numerator / static_cast<double>(sum)) : 0.0f;
    }
}

static double CubicWeight(double x, double b, double c)
{
    x = std::fabs(x);
    if (x < 1.0)
        return ((12.0 - 9.0 * b - 6.0 * c) * x * x * x + (-18.0 + 12.0 * b + 6.0 * c) * x * x +
                (6.0 - 2.0 * b)) / 6.0;
    if (x < 2.0)
        return ((-b - 6.0 * c) * x * x * x + (6.0 * b + 30.0 * c) * x * x +
                (-12.0 * b - 48.0 * c) * x + (8.0 * b + 24.0 * c)) / 6.0;
    return 0.0;
}

// Interpolation weights at the aligned centre (o + 0.5) * sn / dn - 0.5, taps outside the source
// folded onto its edge pixels. Fails for B and C so extreme that the 16-bit weights or their
// 32-bit sums would overflow.
static bool FillInterpolation(AxisWeights const& axis, int sn, int dn, FilterParams const& filter,
                              double numerator)
{
    int const taps = axis.taps;
    int const halfTaps = taps / 2;
    double const ratio = static_cast<double>(sn) / dn;
    for (int o = 0; o < dn; ++o) {
        int32_t* pairs = axis.pairs + static_cast<ptrdiff_t>(o) * halfTaps;
        axis.counts[o] = taps;
        axis.scales[o] = static_cast<float>(numerator / WeightOne);
        if (sn == dn) {
            axis.starts[o] = o;
            pairs[0] = PackPair(WeightOne, 0);
            for (int k = 1; k < halfTaps; ++k)
                pairs[k] = 0;
            continue;
        }
        double const centre = (o + 0.5) * ratio - 0.5;
        double const base = std::floor(centre);
        double const t = centre - base;
        int const first = static_cast<int>(base) - (halfTaps - 1);
        int const start = std::max(0, std::min(first, sn - taps));
        double folded[4] = {0.0, 0.0, 0.0, 0.0};
        for (int k = 0; k < taps; ++k) {
            double const weight = filter.kind == FilterKind::Linear
                                      ? (k == 0 ? 1.0 - t : t)
                                      : CubicWeight(t + (halfTaps - 1) - k, filter.cubicB, filter.cubicC);
            int const index = std::max(0, std::min(first + k, sn - 1));
            folded[index - start] += weight;
        }
        int32_t quantised[4] = {0, 0, 0, 0};
        int32_t sum = 0;
        int largest = 0;
        for (int k = 0; k < taps; ++k) {
            if (!(std::fabs(folded[k]) < 1.99))
                return false;
            quantised[k] = static_cast<int32_t>(std::lround(folded[k] * WeightOne));
            sum += quantised[k];
            if (std::fabs(folded[k]) > std::fabs(folded[largest]))
                largest = k;
        }
        // The weights of every output sum to exactly one, so flat areas stay exactly flat.
        quantised[largest] += WeightOne - sum;
        int32_t magnitude = 0;
        for (int k = 0; k < taps; ++k) {
            if (quantised[k] > 32767 || quantised[k] < -32767)
                return false;
            magnitude += std::abs(quantised[k]);
        }
        if (magnitude > 65535)
            return false;
        axis.starts[o] = start;
        for (int k = 0; k < halfTaps; ++k)
            pairs[k] = PackPair(quantised[2 * k], quantised[2 * k + 1]);
    }
    return true;
}

// Carves aligned pieces out of one allocation, so that nothing is allocated once pixels are
// being written.
class WorkArea {
public:
    template <typename T>
    T* Reserve(size_t count)
    {
        size_t const offset = m_size;
        size_t const bytes = count * sizeof(T);
        if (count > SIZE_MAX / sizeof(T) || bytes > SIZE_MAX - 64 - m_size)
            m_overflow = true;
        else
            m_size += (bytes + 63) & ~size_t(63);
        return m_block ? reinterpret_cast<T*>(m_block + offset) : nullptr;
    }

    bool Allocate()
    {
        if (m_overflow)
            return false;
        m_block = static_cast<uint8_t*>(AllocateAligned(m_size));
        m_size = 0;
        return m_block != nullptr;
    }

    ~WorkArea() { FreeAligned(m_block); }

private:
    uint8_t* m_block = nullptr;
    size_t m_size = 0;
    bool m_overflow = false;
};

static void ReserveAxis(WorkArea& work, AxisWeights& axis, int outputs, int taps)
{
    axis.taps = taps;
    axis.starts = work.Reserve<int32_t>(outputs);
    axis.counts = work.Reserve<int32_t>(outputs);
    axis.pairs = work.Reserve<int32_t>(static_cast<size_t>(outputs) * (taps / 2));
    axis.scales = work.Reserve<float>(outputs);
}

static const uint8_t* SourceRow(const SourceImage& source, int64_t y)
{
    return source.bits + static_cast<size_t>(y) * source.stride;
}

static uint8_t* TargetRow(const TargetImage& target, int64_t y)
{
    return target.bits + static_cast<size_t>(y) * target.stride;
}

static void CopyRows(const SourceImage& source, const TargetImage& target, int channels)
{
    size_t const rowBytes = static_cast<size_t>(source.width) * channels;
    for (int y = 0; y < source.height; ++y)
        std::memcpy(TargetRow(target, y), SourceRow(source, y), rowBytes);
}

// Super-sampling in double precision, for reductions too large for 32-bit fixed-point sums
// (tens of thousands of source pixels per target pixel).
static bool SuperSampleExact(const SourceImage& source, const TargetImage& target, int channels)
{
    int64_t const sw = source.width, sh = source.height, dw = target.width, dh = target.height;
    size_t const values = static_cast<size_t>(sw) * channels;
    double* column = static_cast<double*>(AllocateAligned(values * sizeof(double)));
    if (!column)
        return false;
    for (int64_t y = 0; y < dh; ++y) {
        std::fill(column, column + values, 0.0);
        int64_t const lo = y * sh, hi = lo + sh;
        for (int64_t i = lo / dh; i * dh < hi; ++i) {
            double const weight = static_cast<double>(std::min((i + 1) * dh, hi) - std::max(i * dh, lo)) /
                                  static_cast<double>(sh);
            const uint8_t* row = SourceRow(source, i);
            for (size_t j = 0; j < values; ++j)
                column[j] += weight * row[j];
        }
        uint8_t* out = TargetRow(target, y);
        for (int64_t x = 0; x < dw; ++x) {
            int64_t const left = x * sw, right = left + sw;
            double sums[4] = {0.0, 0.0, 0.0, 0.0};
            for (int64_t i = left / dw; i * dw < right; ++i) {
                double const weight = static_cast<double>(std::min((i + 1) * dw, right) - std::max(i * dw, left)) /
                                      static_cast<double>(sw);
                for (int c = 0; c < channels; ++c)
                    sums[c] += weight * column[i * channels + c];
            }
            for (int c = 0; c < channels; ++c)
                out[x * channels + c] = static_cast<uint8_t>(std::min(255.0, std::floor(sums[c] + 0.5)));
        }
    }
    FreeAligned(column);
    return true;
}

// A reduction that reads at least this much of its source (a photograph of about six
// megapixels and up) is split into bands of target rows made side by side, one band for each
// thread the processor runs, at most four: the join waits for the slowest band, and on a busy
// machine more bands mostly wait longer for a free processor.
static size_t const BandedReductionBytes = size_t(16) << 20;
static int const AutomaticBandLimit = 4;

static int ReductionBands(size_t sourceBytes, int targetRows)
{
    int bands = s_reductionBands.load(std::memory_order_relaxed);
    if (bands <= 0) {
        if (sourceBytes < BandedReductionBytes)
            return 1;
        static int const processors = static_cast<int>(std::thread::hardware_concurrency());
        bands = std::min(processors, AutomaticBandLimit);
    }
    return std::max(1, std::min({bands, MaxReductionBands, targetRows}));
}

// band(0) on the calling thread, each other band on a thread of its own; a band whose thread
// cannot be started runs on the calling thread as well.
template <typename Band>
static void RunBands(int bands, Band const& band)
{
    std::thread threads[MaxReductionBands];
    for (int i = 1; i < bands; ++i) {
        try {
            threads[i] = std::thread(band, i);
        } catch (...) {
            band(i);
        }
    }
    band(0);
    for (int i = 1; i < bands; ++i)
        if (threads[i].joinable())
            threads[i].join();
}

static bool Resample(const SourceImage& source, const TargetImage& target, int channels,
                     FilterParams const& filter)
{
    if (!ValidPair(source, target, channels))
        return false;
    int const sw = source.width, sh = source.height, dw = target.width, dh = target.height;
    switch (filter.kind) {
    case FilterKind::SuperSample:
        if (dw > sw || dh > sh)
            return false;
        break;
    case FilterKind::Linear:
        if (sw < 2 || sh < 2)
            return false;
        break;
    case FilterKind::Cubic:
        if (sw < 4 || sh < 4 || !std::isfinite(filter.cubicB) || !std::isfinite(filter.cubicC))
            return false;
        break;
    }
    if (sw == dw && sh == dh) {
        CopyRows(source, target, channels);
        return true;
    }

    bool const superSample = filter.kind == FilterKind::SuperSample;
    int const intermediateBits = filter.kind == FilterKind::Cubic ? 6 : 7;
    int const interpolationTaps = filter.kind == FilterKind::Cubic ? 4 : 2;
    int bitsX = WeightBits, bitsY = WeightBits;
    int tapsX = interpolationTaps, tapsY = interpolationTaps;
    if (superSample) {
        tapsX = RoundUpEven(CoverageTaps(sw, dw));
        tapsY = RoundUpEven(CoverageTaps(sh, dh));
        bitsX = CoverageBits(tapsX, 32767);
        bitsY = CoverageBits(tapsY, 255);
        if (bitsX < 0 || bitsY < 0)
            return SuperSampleExact(source, target, channels);
    }
    // The pass that gathers across a row runs on the fewer rows: after the vertical pass when
    // reducing, before it (on source rows, kept in a ring) when enlarging.
    bool const verticalFirst = superSample || dh < sh;
    size_t const sourceValues = static_cast<size_t>(sw) * channels;
    size_t const targetValues = static_cast<size_t>(dw) * channels;
    size_t const paddedSource = sourceValues + static_cast<size_t>(tapsX + 2) * channels + 16;
    size_t const ringStride = (targetValues + 4 + 31) & ~size_t(31);

    // Each band of a banded reduction has its own row pointers and intermediate row.
    int const bands = verticalFirst ? ReductionBands(sourceValues * static_cast<size_t>(sh), dh) : 1;
    WorkArea work;
    AxisWeights axisX{}, axisY{};
    const void** rows[MaxReductionBands] = {};
    int16_t* intermediates[MaxReductionBands] = {};
    uint8_t* sourceCopy = nullptr;
    int32_t* weightVectors = nullptr;
    int16_t* ring = nullptr;
    for (int pass = 0; pass < 2; ++pass) {
        ReserveAxis(work, axisX, dw, tapsX);
        ReserveAxis(work, axisY, dh, tapsY);
        weightVectors = work.Reserve<int32_t>(static_cast<size_t>(dw) * tapsX * 2);
        for (int band = 0; band < bands; ++band)
            rows[band] = work.Reserve<const void*>(tapsY);
        if (verticalFirst) {
            for (int band = 0; band < bands; ++band)
                intermediates[band] = work.Reserve<int16_t>(paddedSource);
        } else {
            sourceCopy = work.Reserve<uint8_t>(paddedSource);
            ring = work.Reserve<int16_t>(ringStride * tapsY);
        }
        if (pass == 0 && !work.Allocate())
            return false;
    }

    double const intermediateOne = static_cast<double>(1 << intermediateBits);
    double const numeratorY = verticalFirst ? intermediateOne : 1.0;
    double const numeratorX = verticalFirst ? 1.0 / intermediateOne : 1.0;
    if (superSample) {
        FillCoverage(axisX, sw, dw, bitsX, numeratorX);
        FillCoverage(axisY, sh, dh, bitsY, numeratorY);
    } else if (!FillInterpolation(axisX, sw, dw, filter, numeratorX) ||
               !FillInterpolation(axisY, sh, dh, filter, numeratorY)) {
        return false;
    }

    for (size_t i = 0; i < static_cast<size_t>(dw) * (tapsX / 2); ++i)
        std::fill(weightVectors + 4 * i, weightVectors + 4 * i + 4, axisX.pairs[i]);

    ResampleKernels const& kernels = Kernels();
    bool const clampToAlpha = channels == 4 && !superSample;
    if (verticalFirst) {
        // Every target row is made from the source and the weights alone, so the bands give
        // exactly the rows that one pass over the whole target gives.
        auto const makeBand = [&](int band) {
            int16_t* intermediate = intermediates[band];
            std::fill(intermediate, intermediate + paddedSource, int16_t(0));
            const uint8_t** byteRows = reinterpret_cast<const uint8_t**>(rows[band]);
            int const first = static_cast<int>(int64_t(dh) * band / bands);
            int const end = static_cast<int>(int64_t(dh) * (band + 1) / bands);
            for (int y = first; y < end; ++y) {
                int const count = axisY.counts[y];
                int64_t const start = axisY.starts[y];
                for (int k = 0; k < count; ++k)
                    byteRows[k] = SourceRow(source, std::min<int64_t>(start + k, sh - 1));
                kernels.verticalToIntermediate(byteRows, axisY.pairs + static_cast<ptrdiff_t>(y) * (tapsY / 2),
                                               count, sourceValues, axisY.scales[y], intermediate);
                uint8_t* out = TargetRow(target, y);
                kernels.horizontalToPixels(intermediate, axisX.starts, weightVectors, tapsX, axisX.scales,
                                           dw, channels, out);
                if (clampToAlpha)
                    kernels.clampColourToAlpha(out, dw);
            }
        };
        RunBands(bands, makeBand);
    } else {
        std::fill(sourceCopy, sourceCopy + paddedSource, uint8_t(0));
        const int16_t** valueRows = reinterpret_cast<const int16_t**>(rows[0]);
        bool const largeTarget = targetValues * static_cast<size_t>(dh) > CacheBypassThreshold();
        unsigned const outputFlags = (clampToAlpha ? ClampToAlpha : 0u) | (largeTarget ? BypassCache : 0u);
        int64_t nextRow = 0;
        for (int y = 0; y < dh;) {
            int64_t const start = axisY.starts[y];
            int64_t const last = std::min<int64_t>(start + tapsY - 1, sh - 1);
            nextRow = std::max(nextRow, start);
            for (; nextRow <= last; ++nextRow) {
                // The kernel reads a little past a row's end: in place where that is still
                // inside the source, from a padded copy near its end.
                const uint8_t* row = SourceRow(source, nextRow);
                if (static_cast<size_t>(sh - 1 - nextRow) * source.stride < paddedSource - sourceValues) {
                    std::memcpy(sourceCopy, row, sourceValues);
                    row = sourceCopy;
                }
                kernels.horizontalToIntermediate(row, axisX.starts, weightVectors, tapsX, dw,
                                                 channels, WeightBits - intermediateBits,
                                                 ring + (nextRow % tapsY) * ringStride);
            }
            for (int k = 0; k < tapsY; ++k)
                valueRows[k] = ring + (std::min<int64_t>(start + k, sh - 1) % tapsY) * ringStride;
            // Target rows that start at the same source row are made together.
            uint8_t* outs[MaxSharedRows];
            int outputs = 0;
            while (outputs < MaxSharedRows && y + outputs < dh && axisY.starts[y + outputs] == start) {
                outs[outputs] = TargetRow(target, y + outputs);
                ++outputs;
            }
            kernels.verticalToPixels(valueRows, axisY.pairs + static_cast<ptrdiff_t>(y) * (tapsY / 2),
                                     tapsY, outputs, targetValues, WeightBits + intermediateBits,
                                     outputFlags, outs);
            y += outputs;
        }
    }
    return true;
}

bool SuperSample(const SourceImage& source, const TargetImage& target, int channels)
{
    return Resample(source, target, channels, FilterParams{FilterKind::SuperSample, 0.0, 0.0});
}

bool ResizeLinear(const SourceImage& source, const TargetImage& target, int channels)
{
    return Resample(source, target, channels, FilterParams{FilterKind::Linear, 0.0, 0.0});
}

bool ResizeCubic(const SourceImage& source, const TargetImage& target, int channels,
                 float cubicB, float cubicC)
{
    return Resample(source, target, channels, FilterParams{FilterKind::Cubic, cubicB, cubicC});
}
