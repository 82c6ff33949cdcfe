/*
 * Checks MirrorImage against a per-pixel rule for each of the three axes, for 3- and 4-channel
 * pixels, many widths and heights, and rows with and without padding, both into a second buffer
 * and in place. Sources are random and padding holds a sentinel, so IsMirrorOf catches wrong
 * pixels and any write past a row's pixels. A second test passes mismatched or invalid arguments
 * and requires false with the target bytes unchanged.
 */
#include "resample/Resample.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

uint8_t const Sentinel = 0x5A;

struct Image {
    int width, height, channels;
    size_t stride;
    std::vector<uint8_t> bytes;

    // Addresses the first channel of pixel (x, y) through the stride, so padding bytes are never
    // read as pixels.
    const uint8_t* Pixel(int x, int y) const { return &bytes[y * stride + x * channels]; }
};

Image RandomImage(int width, int height, int channels, int padding, unsigned seed)
{
    Image image{width, height, channels, static_cast<size_t>(width) * channels + padding, {}};
    // The whole buffer starts as the sentinel and only pixel bytes are then randomised, so padding
    // keeps it.
    image.bytes.assign(image.stride * height, Sentinel);
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y)
        for (size_t i = 0; i < static_cast<size_t>(width) * channels; ++i)
            image.bytes[y * image.stride + i] = static_cast<uint8_t>(random());
    return image;
}

// Pixel (x, y) of the mirror comes from this source pixel.
void MirroredFrom(MirrorAxis axis, int width, int height, int x, int y, int* sx, int* sy)
{
    *sx = axis == MirrorAxis::TopBottom ? x : width - 1 - x;
    *sy = axis == MirrorAxis::LeftRight ? y : height - 1 - y;
}

::testing::AssertionResult IsMirrorOf(const Image& result, const Image& original, MirrorAxis axis)
{
    for (int y = 0; y < original.height; ++y) {
        for (int x = 0; x < original.width; ++x) {
            int sx, sy;
            // With width 5, LeftRight takes x = 0 from source x = 4 on the same row; Both also
            // flips the row order.
            MirroredFrom(axis, original.width, original.height, x, y, &sx, &sy);
            for (int c = 0; c < original.channels; ++c)
                if (result.Pixel(x, y)[c] != original.Pixel(sx, sy)[c])
                    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") channel " << c;
        }
        // Bytes from the end of the row's pixels up to the stride must still hold the sentinel.
        for (size_t i = static_cast<size_t>(original.width) * original.channels; i < original.stride; ++i)
            if (result.bytes[y * result.stride + i] != Sentinel)
                return ::testing::AssertionFailure() << "padding written in row " << y;
    }
    return ::testing::AssertionSuccess();
}

TEST(Mirror, EveryAxisInPlaceAndIntoAnotherBuffer)
{
    unsigned seed = 1;
    for (MirrorAxis axis : {MirrorAxis::TopBottom, MirrorAxis::LeftRight, MirrorAxis::Both})
        for (int channels : {3, 4})
            for (int width : {1, 2, 3, 4, 5, 7, 8, 9, 12, 13, 31, 32, 33, 47, 64, 101})
                for (int height : {1, 2, 3, 5, 6})
                    for (int padding : {0, 3}) {
                        SCOPED_TRACE(::testing::Message() << "axis " << static_cast<int>(axis) << ", " << width
                                                          << "x" << height << ", " << channels
                                                          << " channels, padding " << padding);
                        // A new seed per case keeps every case reproducible and different.
                        Image const original = RandomImage(width, height, channels, padding, seed++);
                        Image target = original;
                        // Filling the copy with the sentinel makes a pixel the mirror fails to
                        // write show up, and gives padding the value IsMirrorOf expects.
                        std::fill(target.bytes.begin(), target.bytes.end(), Sentinel);
                        SourceImage const source{original.bytes.data(), width, height, original.stride};
                        ASSERT_TRUE(MirrorImage(source, TargetImage{target.bytes.data(), width, height, target.stride},
                                                channels, axis));
                        EXPECT_TRUE(IsMirrorOf(target, original, axis));

                        // Source and target are the same buffer here, so the mirror must exchange
                        // pixel pairs without reading any it has already overwritten.
                        Image inPlace = original;
                        TargetImage const same{inPlace.bytes.data(), width, height, inPlace.stride};
                        ASSERT_TRUE(MirrorImage(SourceImage{same.bits, width, height, same.stride}, same,
                                                channels, axis));
                        EXPECT_TRUE(IsMirrorOf(inPlace, original, axis));
                    }
}

TEST(Mirror, MismatchedBuffersFailUntouched)
{
    Image const original = RandomImage(6, 4, 4, 0, 3);
    // Same size but 4 bytes of padding, so its stride (28) differs from the source's (24);
    // MirrorImage is expected to refuse that.
    Image target = RandomImage(6, 4, 4, 4, 4);
    std::vector<uint8_t> const before = target.bytes;
    SourceImage const source{original.bytes.data(), 6, 4, original.stride};
    EXPECT_FALSE(MirrorImage(source, TargetImage{target.bytes.data(), 6, 4, target.stride}, 4, MirrorAxis::Both));
    // Each call changes one thing: target width, height, channel count, a stride of 20 below the
    // 24 bytes of a row, a null target, and an axis cast from an integer.
    EXPECT_FALSE(MirrorImage(source, TargetImage{target.bytes.data(), 5, 4, original.stride}, 4, MirrorAxis::Both));
    EXPECT_FALSE(MirrorImage(source, TargetImage{target.bytes.data(), 6, 3, original.stride}, 4, MirrorAxis::Both));
    EXPECT_FALSE(MirrorImage(source, TargetImage{target.bytes.data(), 6, 4, original.stride}, 2, MirrorAxis::Both));
    EXPECT_FALSE(MirrorImage(SourceImage{original.bytes.data(), 6, 4, 20}, TargetImage{target.bytes.data(), 6, 4, 20},
                             4, MirrorAxis::LeftRight));
    EXPECT_FALSE(MirrorImage(source, TargetImage{nullptr, 6, 4, original.stride}, 4, MirrorAxis::TopBottom));
    EXPECT_FALSE(MirrorImage(source, TargetImage{target.bytes.data(), 6, 4, original.stride}, 4,
                             static_cast<MirrorAxis>(3)));
    // No failing call may write to the target.
    EXPECT_EQ(target.bytes, before);
}

}  // namespace
