// Speed of the resampler on the viewer's typical cases, side by side with a memory-traffic floor
// and OpenCV's cv::resize, single-threaded, median of several runs after a warm-up.
#include "resample/Resample.h"

#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace {

// Times each resampling and mirroring case three ways on 3- and 4-channel buffers: this library's
// call, a floor that reads the source once and writes the target once through a scratch block, and
// OpenCV's resize or flip on the same bytes. It prints one line per case and channel count, with
// the ratios between the three. MedianMilliseconds does one untimed call, then takes the median of
// Runs timed calls. MakeBuffer fills sources with a fixed gradient plus noise and zeroes targets.
// The command-line filter held in s_only picks which cases run.
int const Runs = 15;

double MedianMilliseconds(std::function<void()> const& work)
{
    // The untimed first call warms caches and touches the pages, so that cost does not land in a
    // timed run.
    work();
    std::vector<double> times;
    for (int i = 0; i < Runs; ++i) {
        auto const start = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    // With Runs at 15, index 7 of the sorted times is the middle one, so a few slow outliers do
    // not move the result.
    return times[Runs / 2];
}

struct Buffer {
    int width, height, channels;
    size_t stride;
    std::vector<uint8_t> bytes;
};

Buffer MakeBuffer(int width, int height, int channels, bool fill)
{
    // Rows are packed, with the stride exactly width * channels and no padding; for example, 6000
    // pixels of 3 channels give an 18000-byte row.
    Buffer b{width, height, channels, static_cast<size_t>(width) * channels, {}};
    b.bytes.resize(b.stride * height);
    if (fill) {
        // Smooth content with some noise, like a photograph.
        std::mt19937 random(1);
        for (int y = 0; y < height; ++y)
            for (size_t i = 0; i < b.stride; ++i)
                b.bytes[y * b.stride + i] = static_cast<uint8_t>((i / 7 + y / 5 + (random() & 15)) & 0xFF);
    } else {
        std::memset(b.bytes.data(), 0, b.bytes.size());
    }
    return b;
}

// Read the source once and write the target once.
double FloorMilliseconds(const Buffer& source, Buffer& target)
{
    // Being static, the 16 KB block is allocated once for all calls and stays hot in the cache, so
    // the floor counts little more than one pass over each buffer.
    static std::vector<uint8_t> scratch(16384);
    return MedianMilliseconds([&] {
        size_t const sourceBytes = source.bytes.size();
        for (size_t i = 0; i < sourceBytes; i += scratch.size())
            std::memcpy(scratch.data(), source.bytes.data() + i, std::min(scratch.size(), sourceBytes - i));
        size_t const targetBytes = target.bytes.size();
        for (size_t i = 0; i < targetBytes; i += scratch.size())
            std::memcpy(target.bytes.data() + i, scratch.data(), std::min(scratch.size(), targetBytes - i));
    });
}

cv::Mat AsMat(Buffer& b)
{
    // The Mat wraps the Buffer's bytes without copying them, so OpenCV reads and writes the same
    // memory as the library does.
    return cv::Mat(b.height, b.width, b.channels == 3 ? CV_8UC3 : CV_8UC4, b.bytes.data(), b.stride);
}

enum class Kind { Area, Linear, CatmullRom, Mitchell, BSpline };

char const* KindName(Kind kind)
{
    switch (kind) {
    case Kind::Area: return "super-sample";
    case Kind::Linear: return "linear";
    case Kind::CatmullRom: return "Catmull-Rom";
    case Kind::Mitchell: return "Mitchell";
    case Kind::BSpline: return "B-spline";
    }
    return "";
}

bool RunOurs(Kind kind, const Buffer& source, Buffer& target)
{
    SourceImage const s{source.bytes.data(), source.width, source.height, source.stride};
    TargetImage const t{target.bytes.data(), target.width, target.height, target.stride};
    switch (kind) {
    case Kind::Area: return SuperSample(s, t, source.channels);
    case Kind::Linear: return ResizeLinear(s, t, source.channels);
    case Kind::CatmullRom: return ResizeCubic(s, t, source.channels, 0.0f, 0.5f);
    case Kind::Mitchell: return ResizeCubic(s, t, source.channels, 1.0f / 3.0f, 1.0f / 3.0f);
    case Kind::BSpline: return ResizeCubic(s, t, source.channels, 1.0f, 0.0f);
    }
    return false;
}

char const* s_only = nullptr;

void ResizeCase(char const* name, int sw, int sh, int dw, int dh, Kind kind)
{
    // A case runs when no filter is set, or when the filter equals its name or its filter's name;
    // "linear" therefore runs only the linear D case.
    if (s_only && std::strcmp(s_only, name) != 0 && std::strcmp(s_only, KindName(kind)) != 0)
        return;
    for (int channels : {3, 4}) {
        Buffer source = MakeBuffer(sw, sh, channels, true);
        Buffer target = MakeBuffer(dw, dh, channels, false);
        Buffer cvTarget = MakeBuffer(dw, dh, channels, false);
        bool ok = true;
        // RunOurs comes before && so that it runs on every call even after a failure; a single
        // false return marks the printed line FAILED.
        double const ours = MedianMilliseconds([&] { ok = RunOurs(kind, source, target) && ok; });
        double const floor = FloorMilliseconds(source, target);
        // OpenCV's cubic is a different filter (a = -0.75); it is shown for scale only.
        int const interpolation = kind == Kind::Area ? cv::INTER_AREA
                                  : kind == Kind::Linear ? cv::INTER_LINEAR : cv::INTER_CUBIC;
        cv::Mat const cvSource = AsMat(source);
        cv::Mat cvOut = AsMat(cvTarget);
        double const opencv = MedianMilliseconds([&] {
            cv::resize(cvSource, cvOut, cv::Size(dw, dh), 0, 0, interpolation);
        });
        // Throughput counts the larger of the source and target sizes, so reductions are rated by
        // input and enlargements by output; 6000 x 4000 to 1620 x 1080 counts as 24 megapixels.
        double const megapixels = std::max<double>(double(sw) * sh, double(dw) * dh) / 1e6;
        std::printf("%-2s %5dx%-5d -> %5dx%-5d %-12s %dch  ours %7.2f ms %7.1f MP/s  floor %6.2f ms  "
                    "OpenCV%s %7.2f ms  ours/floor %5.2f  ours/OpenCV %5.2f%s\n",
                    name, sw, sh, dw, dh, KindName(kind), channels, ours, megapixels / ours * 1000.0,
                    floor, kind == Kind::Area ? " area" : kind == Kind::Linear ? " lin " : " cub ",
                    opencv, ours / floor, ours / opencv, ok ? "" : "  FAILED");
    }
}

void MirrorCase(int width, int height, MirrorAxis axis, bool inPlace)
{
    if (s_only && std::strcmp(s_only, "M") != 0)
        return;
    char const* const axisName = axis == MirrorAxis::TopBottom ? "top-bottom"
                                 : axis == MirrorAxis::LeftRight ? "left-right" : "both";
    for (int channels : {3, 4}) {
        Buffer source = MakeBuffer(width, height, channels, true);
        Buffer target = MakeBuffer(width, height, channels, false);
        SourceImage const s{source.bytes.data(), width, height, source.stride};
        // In place, the target reuses the source buffer and stride, as MirrorImage allows, so each
        // timed run mirrors the previous run's result.
        TargetImage const t{inPlace ? source.bytes.data() : target.bytes.data(), width, height, source.stride};
        double const ours = MedianMilliseconds([&] { MirrorImage(s, t, channels, axis); });
        // The in-place floor reads and writes the same buffer.
        double const floor = FloorMilliseconds(source, inPlace ? source : target);
        // OpenCV's flip codes: 0 flips top-bottom, 1 flips left-right, and a negative code flips
        // both.
        int const flipCode = axis == MirrorAxis::TopBottom ? 0 : axis == MirrorAxis::LeftRight ? 1 : -1;
        cv::Mat const cvSource = AsMat(source);
        cv::Mat cvTarget = AsMat(target);
        double const opencv = MedianMilliseconds([&] { cv::flip(cvSource, cvTarget, flipCode); });
        std::printf("M  %5dx%-5d mirror %-10s %-8s %dch  ours %7.2f ms %7.1f MP/s  floor %6.2f ms  "
                    "OpenCV flip %6.2f ms  ours/floor %5.2f  ours/OpenCV %5.2f\n",
                    width, height, axisName, inPlace ? "in place" : "copy", channels, ours,
                    double(width) * height / 1e6 / ours * 1000.0, floor, opencv, ours / floor, ours / opencv);
    }
}

}  // namespace

// An argument runs only the cases of that name ("A", "D", "M") or filter ("linear").
int main(int argc, char** argv)
{
    if (argc > 1)
        s_only = argv[1];
    // Limiting OpenCV to one thread keeps the comparison single-threaded.
    cv::setNumThreads(1);
    ResizeCase("A", 6000, 4000, 1620, 1080, Kind::Area);
    ResizeCase("B", 4000, 3000, 1000, 750, Kind::Area);
    ResizeCase("C", 1920, 1080, 1280, 720, Kind::Area);
    ResizeCase("A'", 6000, 4000, 1920, 1280, Kind::Area);
    // Case D enlarges four times in each dimension; case E enlarges by 1.1 (3000 to 3300), where
    // each target pixel falls close to a source pixel.
    for (Kind kind : {Kind::Linear, Kind::CatmullRom, Kind::Mitchell, Kind::BSpline})
        ResizeCase("D", 800, 600, 3200, 2400, kind);
    for (Kind kind : {Kind::CatmullRom, Kind::Mitchell, Kind::BSpline})
        ResizeCase("E", 3000, 2000, 3300, 2200, kind);
    for (MirrorAxis axis : {MirrorAxis::TopBottom, MirrorAxis::LeftRight, MirrorAxis::Both}) {
        MirrorCase(6000, 4000, axis, false);
        MirrorCase(6000, 4000, axis, true);
    }
    return 0;
}
