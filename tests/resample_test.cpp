/*
 * Compares SuperSample, ResizeLinear and ResizeCubic with a double-precision reference that
 * resamples through per-axis lists of source indices and weights, allowing each value to differ by
 * at most 1. The reference tests run once with the best kernels and once with
 * ForceBaselineKernels, over fixed size lists, large and misaligned targets, random shapes and
 * banded reductions. Other tests check exact results: constant images, the 4:1 block mean,
 * same-size copies, an unfiltered unchanged dimension and colour never above alpha. Every failure,
 * from sizes, buffers, strides, parameters or refused memory, must return false with the target
 * unchanged; padding holds a sentinel so writes past a row's pixels are caught.
 */
#include "resample/Resample.h"
#include "resample/ResampleKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

// Fills every byte of a new image, so padding that still holds it after a resample was never
// written.
uint8_t const Sentinel = 0xA5;

// An interleaved image with optional padding at the end of each row.
struct Image {
    int width = 0;
    int height = 0;
    int channels = 0;
    size_t stride = 0;
    std::vector<uint8_t> bytes;

    // Channel c of pixel (x, y); y · stride steps over each row's padding.
    uint8_t& At(int x, int y, int c) { return bytes[y * stride + x * channels + c]; }
    uint8_t At(int x, int y, int c) const { return bytes[y * stride + x * channels + c]; }
    SourceImage Source() const { return SourceImage{bytes.data(), width, height, stride}; }
    TargetImage Target() { return TargetImage{bytes.data(), width, height, stride}; }
};

// Pixel bytes start as the sentinel too, so a target pixel the resampler skips will usually fail
// the comparison.
Image MakeImage(int width, int height, int channels, int padding)
{
    Image image;
    image.width = width;
    image.height = height;
    image.channels = channels;
    image.stride = static_cast<size_t>(width) * channels + padding;
    image.bytes.assign(image.stride * height, Sentinel);
    return image;
}

// Only pixel bytes are randomised and padding keeps the sentinel; the seed makes each image
// reproducible.
Image RandomImage(int width, int height, int channels, int padding, unsigned seed)
{
    Image image = MakeImage(width, height, channels, padding);
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
                image.At(x, y, c) = static_cast<uint8_t>(random() & 0xFF);
    return image;
}

// Test-side names for the five resamplers; Linear and SuperSample have their own functions, the
// three cubic filters all go through ResizeCubic.
enum class Filter { SuperSample, Linear, CatmullRom, Mitchell, BSpline };

char const* FilterName(Filter filter)
{
    switch (filter) {
    case Filter::SuperSample: return "SuperSample";
    case Filter::Linear: return "Linear";
    case Filter::CatmullRom: return "CatmullRom";
    case Filter::Mitchell: return "Mitchell";
    case Filter::BSpline: return "BSpline";
    }
    return "?";
}

// The B and C of the Mitchell–Netravali cubic family: B-spline (1, 0), Mitchell (1/3, 1/3),
// Catmull-Rom (0, 1/2); the other filters get (0, 0), which they never use.
void CubicParameters(Filter filter, float* b, float* c)
{
    *b = filter == Filter::BSpline ? 1.0f : filter == Filter::Mitchell ? 1.0f / 3.0f : 0.0f;
    *c = filter == Filter::CatmullRom ? 0.5f : filter == Filter::Mitchell ? 1.0f / 3.0f : 0.0f;
}

// Resamples source into target at their own sizes with the source's channel count and returns the
// resampler's result.
bool RunFilter(Filter filter, const Image& source, Image& target)
{
    float b, c;
    CubicParameters(filter, &b, &c);
    switch (filter) {
    case Filter::SuperSample: return SuperSample(source.Source(), target.Target(), source.channels);
    case Filter::Linear: return ResizeLinear(source.Source(), target.Target(), source.channels);
    default: return ResizeCubic(source.Source(), target.Target(), source.channels, b, c);
    }
}

// The straightforward reference: per output index along one axis, the source indices and
// weights, in double precision.
struct Tap {
    // Source pixel index along one axis, already clamped to the edge.
    int index;
    // Share of that pixel in the output value; the taps of one output sum to 1.
    double weight;
};

// The Mitchell–Netravali piecewise cubic, zero from distance 2 on. At x = 0 it gives (6 − 2B) / 6:
// 1 for Catmull-Rom, which passes through the samples, and 2/3 for the B-spline, which smooths
// them.
double ReferenceCubic(double x, double b, double c)
{
    x = std::fabs(x);
    if (x < 1)
        return ((12 - 9 * b - 6 * c) * x * x * x + (-18 + 12 * b + 6 * c) * x * x + (6 - 2 * b)) / 6;
    if (x < 2)
        return ((-b - 6 * c) * x * x * x + (6 * b + 30 * c) * x * x + (-12 * b - 48 * c) * x +
                (8 * b + 24 * c)) / 6;
    return 0;
}

// For each of dn output indices along one axis, the taps into sn source pixels.
std::vector<std::vector<Tap>> ReferenceTaps(Filter filter, int sn, int dn)
{
    std::vector<std::vector<Tap>> taps(dn);
    double const ratio = static_cast<double>(sn) / dn;
    for (int o = 0; o < dn; ++o) {
        // Equal sizes copy each pixel with weight 1, so an unchanged dimension is never filtered,
        // even by the B-spline.
        if (sn == dn) {
            taps[o].push_back({o, 1.0});
        } else if (filter == Filter::SuperSample) {
            // Output o covers the source span [o · ratio, (o + 1) · ratio); each source pixel
            // counts by the part it covers, divided by ratio. For sn = 3, dn = 2, ratio 1.5:
            // output 0 takes pixel 0 at 2/3 and pixel 1 at 1/3.
            double const lo = o * ratio, hi = (o + 1) * ratio;
            for (int i = 0; i < sn; ++i) {
                double const covered = std::min<double>(i + 1, hi) - std::max<double>(i, lo);
                if (covered > 0)
                    taps[o].push_back({i, covered / ratio});
            }
        } else {
            // Maps the output pixel's centre into source coordinates with pixel centres at
            // half-integers; base is the source pixel at or left of it and t the fraction past it.
            // For sn = 4, dn = 5: output 0 has centre −0.1, base −1, t = 0.9.
            double const centre = (o + 0.5) * ratio - 0.5;
            int const base = static_cast<int>(std::floor(centre));
            double const t = centre - base;
            float b, c;
            CubicParameters(filter, &b, &c);
            if (filter == Filter::Linear) {
                // Indices outside the source repeat the edge pixel; in that example both taps
                // become pixel 0, with weights 0.1 and 0.9.
                taps[o].push_back({std::clamp(base, 0, sn - 1), 1 - t});
                taps[o].push_back({std::clamp(base + 1, 0, sn - 1), t});
            } else {
                // Four taps from base − 1 to base + 2, each weighted by the cubic at its distance
                // from the centre.
                for (int k = -1; k <= 2; ++k)
                    taps[o].push_back({std::clamp(base + k, 0, sn - 1), ReferenceCubic(t - k, b, c)});
            }
        }
    }
    return taps;
}

// Separable reference: each output value sums source values times the product of their x and y tap
// weights, in double precision, into a packed target.
Image ReferenceResample(Filter filter, const Image& source, int dw, int dh)
{
    Image target = MakeImage(dw, dh, source.channels, 0);
    auto const tapsX = ReferenceTaps(filter, source.width, dw);
    auto const tapsY = ReferenceTaps(filter, source.height, dh);
    for (int y = 0; y < dh; ++y)
        for (int x = 0; x < dw; ++x) {
            for (int c = 0; c < source.channels; ++c) {
                double sum = 0;
                for (Tap const& ty : tapsY[y])
                    for (Tap const& tx : tapsX[x])
                        sum += ty.weight * tx.weight * source.At(tx.index, ty.index, c);
                // Rounds halves up and clamps, since cubic weights can be negative and overshoot
                // 0..255.
                target.At(x, y, c) = static_cast<uint8_t>(std::clamp(std::floor(sum + 0.5), 0.0, 255.0));
            }
            // For four channels, an interpolating filter that changes a size caps each colour at
            // alpha, the premultiplied rule the resamplers are held to; super-sampling and
            // same-size copies are left as computed.
            if (source.channels == 4 && filter != Filter::SuperSample &&
                (dw != source.width || dh != source.height))
                for (int c = 0; c < 3; ++c)
                    target.At(x, y, c) = std::min(target.At(x, y, c), target.At(x, y, 3));
        }
    return target;
}

// Every pixel within 1 of the reference and no padding byte written.
::testing::AssertionResult MatchesReference(const Image& actual, const Image& expected)
{
    int mismatches = 0;
    std::string first;
    for (int y = 0; y < actual.height; ++y) {
        // Counts every value off by more than 1 but describes only the first, keeping the failure
        // message short.
        for (int x = 0; x < actual.width; ++x)
            for (int c = 0; c < actual.channels; ++c)
                if (std::abs(actual.At(x, y, c) - expected.At(x, y, c)) > 1 && mismatches++ == 0)
                    first = "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") channel " +
                            std::to_string(c) + ": " + std::to_string(actual.At(x, y, c)) +
                            ", expected " + std::to_string(expected.At(x, y, c));
        // A padding byte that lost the sentinel fails at once, whatever the pixels.
        for (size_t i = static_cast<size_t>(actual.width) * actual.channels; i < actual.stride; ++i)
            if (actual.bytes[y * actual.stride + i] != Sentinel)
                return ::testing::AssertionFailure() << "padding written in row " << y;
    }
    if (mismatches)
        return ::testing::AssertionFailure() << mismatches << " values off by more than 1; first at " << first;
    return ::testing::AssertionSuccess();
}

struct SizeCase {
    int sw, sh, dw, dh;
};

// Reductions: 1 -> n and n -> 1, odd and exact integer ratios, primes, strips, large factors
// (the last one beyond the range of the fixed-point sums).
SizeCase const ReduceCases[] = {
    {1, 1, 1, 1},     {2, 2, 1, 1},       {7, 5, 1, 1},     {1, 9, 1, 3},   {9, 1, 4, 1},
    {64, 48, 16, 12}, {101, 67, 37, 29},  {300, 200, 113, 77}, {640, 480, 639, 479},
    {1000, 3, 7, 3},  {5, 400, 5, 9},     {33, 17, 32, 16}, {4000, 2, 1, 1}, {3, 9000, 2, 1},
    {23, 31, 23, 5},  {70001, 1, 1, 1},
};

// Enlargements (and two interpolating reductions): strips at the minimum source size, primes,
// an unchanged dimension, a large factor.
SizeCase const InterpolateCases[] = {
    {4, 4, 5, 5},     {4, 4, 9, 13},      {5, 5, 64, 64},   {13, 7, 40, 21}, {17, 4, 17, 9},
    {4, 97, 11, 300}, {8, 8, 800, 9},     {31, 29, 97, 89}, {4, 5, 1000, 6}, {40, 30, 17, 11},
    {16, 16, 8, 16},  {7, 11, 14, 22},    {6, 4, 6, 4},
};

// Sources of 2 or 3 columns or rows: enough for the linear filter, which needs 2, but not for the
// cubic ones, which need 4.
SizeCase const LinearOnlyCases[] = {{2, 2, 5, 7}, {3, 2, 7, 11}, {2, 9, 9, 30}};

// The parameter forces the baseline kernels when true, so each test holds both kernel sets to the
// same reference; TearDown restores the best kernels.
class ResampleReference : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { ForceBaselineKernels(GetParam()); }
    void TearDown() override { ForceBaselineKernels(false); }

    void Check(Filter filter, SizeCase const& size, int channels, int padding, unsigned seed)
    {
        SCOPED_TRACE(std::string(FilterName(filter)) + " " + std::to_string(size.sw) + "x" +
                     std::to_string(size.sh) + " -> " + std::to_string(size.dw) + "x" +
                     std::to_string(size.dh) + ", " + std::to_string(channels) + " channels, padding " +
                     std::to_string(padding));
        Image const source = RandomImage(size.sw, size.sh, channels, padding, seed);
        // The target's padding differs from the source's, so the strides never match and the
        // resampler must use each image's own.
        Image target = MakeImage(size.dw, size.dh, channels, padding ? padding + 1 : 0);
        ASSERT_TRUE(RunFilter(filter, source, target));
        EXPECT_TRUE(MatchesReference(target, ReferenceResample(filter, source, size.dw, size.dh)));
    }
};

TEST_P(ResampleReference, SuperSamplingIsTheCoveredMean)
{
    // Seeds count up from 1 so each case gets its own reproducible image.
    unsigned seed = 1;
    for (SizeCase const& size : ReduceCases)
        for (int channels : {3, 4})
            for (int padding : {0, 3})
                Check(Filter::SuperSample, size, channels, padding, seed++);
}

TEST_P(ResampleReference, InterpolationFollowsTheFilterFormula)
{
    unsigned seed = 100;
    for (Filter filter : {Filter::Linear, Filter::CatmullRom, Filter::Mitchell, Filter::BSpline})
        for (SizeCase const& size : InterpolateCases)
            for (int channels : {3, 4})
                for (int padding : {0, 5})
                    Check(filter, size, channels, padding, seed++);
    // Only the linear filter also gets sources too small for the cubic filters.
    for (SizeCase const& size : LinearOnlyCases)
        for (int channels : {3, 4})
            Check(Filter::Linear, size, channels, 2, seed++);
}

// Targets larger than the caches are written differently; rows that start at odd addresses
// (a 1-byte offset, strides that are not multiples of 4) must come out the same.
TEST_P(ResampleReference, LargeAndMisalignedTargets)
{
    // Lowers the cache bypass threshold so the large targets take the other write path; set back
    // with 0 at the end.
    SetCacheBypassThreshold(1 << 20);
    struct Large {
        Filter filter;
        int channels, sw, sh, dw, dh, padding, offset;
    };
    Large const cases[] = {
        {Filter::Linear, 4, 500, 300, 2003, 1201, 4, 0},
        {Filter::CatmullRom, 4, 500, 300, 2003, 1201, 8, 4},
        {Filter::BSpline, 3, 400, 300, 1999, 1500, 1, 1},
        {Filter::Mitchell, 4, 40, 30, 203, 121, 0, 3},
    };
    for (Large const& c : cases) {
        SCOPED_TRACE(FilterName(c.filter));
        Image const source = RandomImage(c.sw, c.sh, c.channels, 0, 77);
        Image target = MakeImage(c.dw, c.dh, c.channels, c.padding);
        // Prepends offset sentinel bytes so the first row starts that many bytes into the
        // allocation; with offset 1 and a stride of 1999 · 3 + 1 = 5998, every row begins at an
        // odd address.
        target.bytes.insert(target.bytes.begin(), c.offset, Sentinel);
        float b, cc;
        CubicParameters(c.filter, &b, &cc);
        TargetImage const out{target.bytes.data() + c.offset, c.dw, c.dh, target.stride};
        ASSERT_TRUE(c.filter == Filter::Linear ? ResizeLinear(source.Source(), out, c.channels)
                                               : ResizeCubic(source.Source(), out, c.channels, b, cc));
        // The bytes before the target must be untouched.
        for (int i = 0; i < c.offset; ++i)
            ASSERT_EQ(target.bytes[i], Sentinel);
        // Drops the offset so Image indexing matches the target again for the comparison.
        target.bytes.erase(target.bytes.begin(), target.bytes.begin() + c.offset);
        EXPECT_TRUE(MatchesReference(target, ReferenceResample(c.filter, source, c.dw, c.dh)));
    }
    SetCacheBypassThreshold(0);
}

// Many small random shapes: every tail of the wide loops, every edge fold, and the size rules.
TEST_P(ResampleReference, RandomShapes)
{
    // A fixed seed makes the 300 shapes the same on every run.
    std::mt19937 random(2024);
    Filter const filters[] = {Filter::SuperSample, Filter::Linear, Filter::CatmullRom, Filter::Mitchell,
                              Filter::BSpline};
    for (int i = 0; i < 300; ++i) {
        Filter const filter = filters[random() % 5];
        int const channels = 3 + static_cast<int>(random() % 2);
        int const sw = 1 + static_cast<int>(random() % 40), sh = 1 + static_cast<int>(random() % 40);
        int const dw = 1 + static_cast<int>(random() % 90), dh = 1 + static_cast<int>(random() % 90);
        int const padding = static_cast<int>(random() % 5);
        SCOPED_TRACE(std::string(FilterName(filter)) + " " + std::to_string(sw) + "x" + std::to_string(sh) +
                     " -> " + std::to_string(dw) + "x" + std::to_string(dh) + ", " +
                     std::to_string(channels) + " channels");
        // Smallest source size each filter accepts in both dimensions: 1 for super-sampling, 2 for
        // linear, 4 for cubic.
        int const least = filter == Filter::Linear ? 2 : filter == Filter::SuperSample ? 1 : 4;
        // Super-sampling only reduces or keeps a size; the others accept any target once the
        // source is large enough. A cubic 3 × 10 → 9 × 20 is refused because 3 < 4.
        bool const possible = filter == Filter::SuperSample ? dw <= sw && dh <= sh
                                                            : sw >= least && sh >= least;
        Image const source = RandomImage(sw, sh, channels, padding, 1000 + i);
        Image target = MakeImage(dw, dh, channels, padding);
        std::vector<uint8_t> const before = target.bytes;
        ASSERT_EQ(RunFilter(filter, source, target), possible);
        // A refused call must leave every target byte as it was.
        if (possible)
            ASSERT_TRUE(MatchesReference(target, ReferenceResample(filter, source, dw, dh)));
        else
            ASSERT_EQ(target.bytes, before);
    }
}

// Large reductions are made in bands of target rows, side by side on several threads: whatever
// the number of bands, the bytes must be exactly those of one pass, padding left alone.
TEST_P(ResampleReference, BandedReductionsEqualOnePass)
{
    struct Banded {
        Filter filter;
        int channels, sw, sh, dw, dh, padding;
    };
    Banded const cases[] = {
        {Filter::SuperSample, 3, 601, 403, 97, 61, 1},
        {Filter::SuperSample, 4, 640, 480, 320, 240, 0},
        {Filter::SuperSample, 3, 1000, 700, 999, 699, 2},
        // Fewer target rows than bands.
        {Filter::SuperSample, 4, 300, 7, 40, 3, 3},
        // Interpolating reductions also filter the rows first.
        {Filter::Linear, 4, 200, 300, 200, 100, 3},
        {Filter::CatmullRom, 3, 150, 400, 100, 37, 0},
        {Filter::Mitchell, 4, 90, 95, 45, 94, 1},
    };
    for (Banded const& c : cases) {
        SCOPED_TRACE(std::string(FilterName(c.filter)) + " " + std::to_string(c.sw) + "x" +
                     std::to_string(c.sh) + " -> " + std::to_string(c.dw) + "x" + std::to_string(c.dh));
        Image const source = RandomImage(c.sw, c.sh, c.channels, c.padding, 31);
        Image onePass = MakeImage(c.dw, c.dh, c.channels, c.padding);
        // One band is the reference pass; every other band count must give identical bytes,
        // padding included.
        SetReductionBands(1);
        ASSERT_TRUE(RunFilter(c.filter, source, onePass));
        for (int bands : {2, 3, 4, 7, 8, 13}) {
            SCOPED_TRACE(bands);
            Image banded = MakeImage(c.dw, c.dh, c.channels, c.padding);
            SetReductionBands(bands);
            ASSERT_TRUE(RunFilter(c.filter, source, banded));
            EXPECT_EQ(banded.bytes, onePass.bytes);
        }
    }
    // 0 returns the band count to the automatic choice used below.
    SetReductionBands(0);

    // A photograph's size, banded by the automatic choice.
    Image photo = MakeImage(4000, 3000, 3, 0);
    // Fills the 4000 × 3000 photo with the high byte of a fixed recurrence, so its bytes are the
    // same on every run.
    uint32_t noise = 7;
    for (uint8_t& byte : photo.bytes) {
        noise = noise * 1664525u + 1013904223u;
        byte = static_cast<uint8_t>(noise >> 24);
    }
    Image automatic = MakeImage(1280, 960, 3, 0);
    // Reduced at the automatic band count, then compared with a single-band pass of the same
    // reduction.
    ASSERT_TRUE(SuperSample(photo.Source(), automatic.Target(), 3));
    Image onePass = MakeImage(1280, 960, 3, 0);
    SetReductionBands(1);
    ASSERT_TRUE(SuperSample(photo.Source(), onePass.Target(), 3));
    SetReductionBands(0);
    EXPECT_EQ(automatic.bytes, onePass.bytes);
}

INSTANTIATE_TEST_SUITE_P(Kernels, ResampleReference, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             // Names the instances Best (false) and Baseline (true).
                             return param.param ? "Baseline" : "Best";
                         });

Filter const AllFilters[] = {Filter::SuperSample, Filter::Linear, Filter::CatmullRom,
                             Filter::Mitchell, Filter::BSpline};

// The taps of each output sum to 1, so a constant source must give that constant exactly after
// rounding, including the extremes 0 and 255; with four channels colour equals alpha, so the alpha
// cap changes nothing.
TEST(Resample, ConstantImageStaysConstant)
{
    SizeCase const sizes[] = {{37, 23, 11, 7}, {8, 8, 31, 29}, {4, 4, 4, 9}, {250, 4, 3, 4}};
    for (Filter filter : AllFilters)
        for (SizeCase size : sizes) {
            // Super-sampling cannot enlarge, so its target is cut to the source size in each
            // dimension; {8, 8, 31, 29} becomes a same-size copy.
            if (filter == Filter::SuperSample) {
                size.dw = std::min(size.dw, size.sw);
                size.dh = std::min(size.dh, size.sh);
            }
            for (int channels : {3, 4})
                for (int value : {0, 1, 128, 254, 255}) {
                    Image source = MakeImage(size.sw, size.sh, channels, 0);
                    std::fill(source.bytes.begin(), source.bytes.end(), static_cast<uint8_t>(value));
                    Image target = MakeImage(size.dw, size.dh, channels, 0);
                    ASSERT_TRUE(RunFilter(filter, source, target));
                    for (uint8_t byte : target.bytes)
                        ASSERT_EQ(byte, value) << FilterName(filter) << " " << size.sw << "x" << size.sh;
                }
        }
}

// Each target pixel covers exactly one 4 × 4 block of the 48 × 36 source.
TEST(Resample, FourToOneIsTheRoundedBlockMean)
{
    for (int channels : {3, 4}) {
        Image const source = RandomImage(48, 36, channels, 2, 7);
        Image target = MakeImage(12, 9, channels, 0);
        ASSERT_TRUE(SuperSample(source.Source(), target.Target(), channels));
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 12; ++x)
                for (int c = 0; c < channels; ++c) {
                    int sum = 0;
                    for (int j = 0; j < 4; ++j)
                        for (int i = 0; i < 4; ++i)
                            sum += source.At(4 * x + i, 4 * y + j, c);
                    // The mean is rounded half up: a block sum of 24 gives (24 + 8) / 16 = 2.
                    ASSERT_EQ(target.At(x, y, c), (sum + 8) / 16) << x << "," << y << "," << c;
                }
    }
}

TEST(Resample, UnchangedSizeIsACopy)
{
    for (Filter filter : AllFilters)
        for (int channels : {3, 4}) {
            Image const source = RandomImage(9, 6, channels, 1, 3);
            Image target = MakeImage(9, 6, channels, 1);
            // Both images have one padding byte per row holding the sentinel, so the whole buffers
            // must be equal; 4-channel data is copied without the alpha cap.
            ASSERT_TRUE(RunFilter(filter, source, target));
            EXPECT_EQ(target.bytes, source.bytes) << FilterName(filter);
        }
}

// Rows that are all alike stay alike when only the height changes: the width is not filtered,
// not even by the smoothing B-spline.
TEST(Resample, UnchangedDimensionIsNotFiltered)
{
    for (Filter filter : AllFilters)
        for (int channels : {3, 4}) {
            Image source = RandomImage(13, 8, channels, 0, 11);
            // Every row becomes a copy of row 0, so each column is constant.
            for (int y = 1; y < 8; ++y)
                std::copy(source.bytes.begin(), source.bytes.begin() + source.stride,
                          source.bytes.begin() + y * source.stride);
            // Super-sampling reduces the height from 8 to 3; the others enlarge it to 21.
            int const dh = filter == Filter::SuperSample ? 3 : 21;
            Image target = MakeImage(13, dh, channels, 0);
            ASSERT_TRUE(RunFilter(filter, source, target));
            for (int y = 0; y < dh; ++y)
                for (int x = 0; x < 13; ++x)
                    for (int c = 0; c < channels; ++c) {
                        uint8_t expected = source.At(x, 0, c);
                        // Interpolating 4-channel resamples that change a size cap colour at
                        // alpha, as ReferenceResample does.
                        if (channels == 4 && c < 3 && filter != Filter::SuperSample)
                            expected = std::min(expected, source.At(x, 0, 3));
                        ASSERT_EQ(target.At(x, y, c), expected) << FilterName(filter);
                    }
        }
}

// Cubic filters overshoot next to edges; premultiplied colours must still not exceed alpha.
TEST(Resample, PremultipliedColourNeverExceedsAlpha)
{
    // Each row reads opaque white twice, transparent, then opaque black three times; widening 6 →
    // 37 puts cubic overshoot next to the edges around the transparent pixel.
    Image source = MakeImage(6, 4, 4, 0);
    uint8_t const white[4] = {255, 255, 255, 255}, clear[4] = {0, 0, 0, 0}, black[4] = {0, 0, 0, 255};
    const uint8_t* const pattern[6] = {white, white, clear, black, black, black};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            std::copy(pattern[x], pattern[x] + 4, &source.At(x, y, 0));
    for (Filter filter : {Filter::Linear, Filter::CatmullRom, Filter::Mitchell, Filter::BSpline}) {
        Image target = MakeImage(37, 5, 4, 0);
        ASSERT_TRUE(RunFilter(filter, source, target));
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 37; ++x)
                for (int c = 0; c < 3; ++c)
                    ASSERT_LE(target.At(x, y, c), target.At(x, y, 3)) << FilterName(filter) << " x " << x;
    }
}

// Every failure leaves the target exactly as it was.
TEST(Resample, FailuresLeaveTheTargetUntouched)
{
    struct Failure {
        char const* what;
        Filter filter;
        int sw, sh, dw, dh;
        int channels;
    };
    Failure const failures[] = {
        {"super-sampling wider", Filter::SuperSample, 10, 10, 11, 10, 3},
        {"super-sampling higher", Filter::SuperSample, 10, 10, 5, 11, 4},
        {"linear from 1 column", Filter::Linear, 1, 10, 4, 20, 3},
        {"linear from 1 row", Filter::Linear, 10, 1, 20, 4, 4},
        {"cubic from 3 columns", Filter::CatmullRom, 3, 10, 9, 20, 4},
        {"cubic from 3 rows", Filter::BSpline, 10, 3, 20, 9, 3},
        {"cubic at its own size", Filter::Mitchell, 3, 3, 3, 3, 3},
        {"source width 0", Filter::Linear, 0, 4, 8, 8, 3},
        {"source height 0", Filter::SuperSample, 4, 0, 2, 2, 4},
        {"target width 0", Filter::SuperSample, 4, 4, 0, 2, 3},
        {"target height 0", Filter::CatmullRom, 4, 4, 8, 0, 4},
        {"two channels", Filter::SuperSample, 4, 4, 2, 2, 2},
        {"five channels", Filter::Linear, 4, 4, 8, 8, 5},
    };
    for (Failure const& f : failures) {
        // Channel counts other than 3 or 4 still build 4-channel buffers, so only the claimed
        // count is wrong.
        int const channels = f.channels == 3 || f.channels == 4 ? f.channels : 4;
        // At least 1 × 1 is allocated so the buffers are real even when a size under test is 0;
        // the true sizes are set on the images afterwards.
        Image source = RandomImage(std::max(f.sw, 1), std::max(f.sh, 1), channels, 0, 5);
        Image target = MakeImage(std::max(f.dw, 1), std::max(f.dh, 1), channels, 0);
        source.width = f.sw;
        source.height = f.sh;
        source.channels = f.channels;
        target.width = f.dw;
        target.height = f.dh;
        // The target must keep every byte of its sentinel fill.
        std::vector<uint8_t> const before = target.bytes;
        EXPECT_FALSE(RunFilter(f.filter, source, target)) << f.what;
        EXPECT_EQ(target.bytes, before) << f.what;
    }
}

TEST(Resample, BadBuffersAndStridesFail)
{
    // Valid strides are 24 for the 8 × 8 source and 48 for the 16 × 16 target.
    Image const source = RandomImage(8, 8, 3, 0, 9);
    Image target = MakeImage(16, 16, 3, 0);
    std::vector<uint8_t> const before = target.bytes;
    SourceImage const good = source.Source();
    TargetImage const out = target.Target();
    // One more than the largest 32-bit signed value, a stride the resamplers must reject.
    size_t const huge = static_cast<size_t>(INT32_MAX) + 1;
    EXPECT_FALSE(ResizeLinear(SourceImage{nullptr, 8, 8, 24}, out, 3));
    EXPECT_FALSE(ResizeLinear(good, TargetImage{nullptr, 16, 16, 48}, 3));
    EXPECT_FALSE(ResizeLinear(SourceImage{good.bits, 8, 8, huge}, out, 3));
    EXPECT_FALSE(ResizeLinear(good, TargetImage{out.bits, 16, 16, huge}, 3));
    // Strides one byte shorter than a row.
    EXPECT_FALSE(ResizeLinear(SourceImage{good.bits, 8, 8, 23}, out, 3));
    EXPECT_FALSE(ResizeLinear(good, TargetImage{out.bits, 16, 16, 47}, 3));
    EXPECT_FALSE(ResizeLinear(SourceImage{good.bits, -8, 8, 24}, out, 3));
    // Cubic parameters that are not finite, and B = −40, must be rejected.
    EXPECT_FALSE(ResizeCubic(good, out, 3, NAN, 0.5f));
    EXPECT_FALSE(ResizeCubic(good, out, 3, 0.0f, INFINITY));
    EXPECT_FALSE(ResizeCubic(good, out, 3, -40.0f, 0.0f));
    EXPECT_EQ(target.bytes, before);
}

TEST(Resample, LackOfMemoryFailsCleanly)
{
    Image const source = RandomImage(40, 30, 4, 0, 2);
    for (Filter filter : AllFilters) {
        int const size = filter == Filter::SuperSample ? 17 : 61;
        Image target = MakeImage(size, size, 4, 0);
        std::vector<uint8_t> const before = target.bytes;
        // A limit of 0 refuses every aligned allocation, so each filter must fail without touching
        // the target.
        LimitAlignedAllocation(0);
        bool const done = RunFilter(filter, source, target);
        LimitAlignedAllocation(SIZE_MAX);
        EXPECT_FALSE(done) << FilterName(filter);
        EXPECT_EQ(target.bytes, before) << FilterName(filter);
        // With the limit lifted the same call succeeds, so the earlier failure came from the
        // refused allocation.
        EXPECT_TRUE(RunFilter(filter, source, target)) << FilterName(filter);
    }
    // The exact path for huge reductions allocates too.
    Image const strip = RandomImage(70001, 1, 3, 0, 4);
    Image target = MakeImage(1, 1, 3, 0);
    LimitAlignedAllocation(0);
    EXPECT_FALSE(SuperSample(strip.Source(), target.Target(), 3));
    LimitAlignedAllocation(SIZE_MAX);
    // Byte 0 of the 1 × 1 target must still hold the sentinel.
    EXPECT_EQ(target.bytes[0], Sentinel);
}

TEST(AlignedMemory, BlocksAreAlignedAndLimited)
{
    // Sizes below, at and just above 64, and a large one; each block must be 64-byte aligned and
    // writable up to its last byte.
    for (size_t bytes : {size_t(1), size_t(3), size_t(64), size_t(65), size_t(100000)}) {
        void* block = AllocateAligned(bytes);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 64, 0u);
        static_cast<uint8_t*>(block)[bytes - 1] = 1;
        FreeAligned(block);
    }
    // Zero bytes and requests too large to satisfy return null.
    EXPECT_EQ(AllocateAligned(0), nullptr);
    EXPECT_EQ(AllocateAligned(SIZE_MAX), nullptr);
    EXPECT_EQ(AllocateAligned(SIZE_MAX - 10), nullptr);
    // The limit admits 1000 bytes and refuses 1001; SIZE_MAX lifts it again.
    LimitAlignedAllocation(1000);
    EXPECT_EQ(AllocateAligned(1001), nullptr);
    void* block = AllocateAligned(1000);
    EXPECT_NE(block, nullptr);
    FreeAligned(block);
    LimitAlignedAllocation(SIZE_MAX);
    // Freeing null is expected to do nothing.
    FreeAligned(nullptr);
}

}  // namespace
