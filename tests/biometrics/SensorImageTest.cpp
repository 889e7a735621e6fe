/*
 * Checks that SensorImage::fromFrame turns a frame of width, height, pixels per millimetre, data
 * pointer and byte count into an image. It also checks that a bad frame becomes a refusal whose
 * text names the reason and that leaves no pixels.
 */
#include "biometrics/SensorImage.h"

#include <QByteArray>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using biometrics::SensorFrame;
using biometrics::SensorImage;

namespace {

TEST(SensorImage, AWellFormedFrameKeepsItsPixelsAndResolution)
{
    // 600 pixel bytes followed by extra bytes, so the buffer is longer than width times height.
    const QByteArray bytes = QByteArray(30 * 20, 'a') + "padding";
    const SensorImage taken =
        SensorImage::fromFrame({30, 20, 19.685, reinterpret_cast<const uchar *>(bytes.constData()), bytes.size()});
    ASSERT_EQ(taken.refusal, QString());
    EXPECT_EQ(taken.image.width, 30);
    EXPECT_EQ(taken.image.height, 20);
    // 19.685 pixels per mm times 25.4 mm per inch is about 500, so the resolution is kept in dots
    // per inch.
    EXPECT_EQ(taken.image.resolution, 500);
    // Only the first 30 × 20 = 600 bytes are kept; the trailing padding is dropped.
    EXPECT_EQ(taken.image.pixels, bytes.left(600));
    EXPECT_TRUE(taken.image.hasPixels());

    // libfprint's unset resolution is its usual 500 dpi.
    EXPECT_EQ(
        SensorImage::fromFrame({30, 20, 0, reinterpret_cast<const uchar *>(bytes.constData()), 600}).image.resolution,
        500);
}

TEST(SensorImage, MalformedFramesAreRefused)
{
    const QByteArray bytes(4096 * 4, 'x');
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Each case pairs a bad frame with a word its refusal must contain. A side of 4096 is refused
    // as too large even when the bytes suffice, and 2^40 × 2^40 is past 64 bits. 100 × 100 needs
    // 10,000 bytes, so 9999 is incomplete.
    const struct
    {
        SensorFrame frame;
        const char *reason;
    } cases[] = {
        {{0, 10, 19.7, data, 100}, "vazia"},          {{10, 0, 19.7, data, 100}, "vazia"},
        {{-10, -10, 19.7, data, 100}, "vazia"},       {{10, 10, 19.7, nullptr, 100}, "vazia"},
        {{10, 10, 19.7, data, 0}, "vazia"},           {{4096, 2, 19.7, data, 8192}, "grande"},
        {{2, 4096, 19.7, data, 8192}, "grande"},      {{qint64(1) << 40, qint64(1) << 40, 19.7, data, 100}, "grande"},
        {{100, 100, 19.7, data, 9999}, "incompleta"}, {{10, 10, -19.7, data, 100}, "resolução"},
        {{10, 10, nan, data, 100}, "resolução"},      {{10, 10, inf, data, 100}, "resolução"},
        {{10, 10, 1e-9, data, 100}, "resolução"},     {{10, 10, 1e300, data, 100}, "resolução"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 x %2, ppmm %3, %4 bytes")
                         .arg(c.frame.width)
                         .arg(c.frame.height)
                         .arg(c.frame.ppmm)
                         .arg(c.frame.size)
                         .toStdString());
        const SensorImage taken = SensorImage::fromFrame(c.frame);
        EXPECT_TRUE(taken.refusal.contains(QString::fromUtf8(c.reason))) << taken.refusal.toStdString();
        // Whatever the reason, a refused frame leaves the image without pixels.
        EXPECT_FALSE(taken.image.hasPixels());
    }
}

} // namespace
