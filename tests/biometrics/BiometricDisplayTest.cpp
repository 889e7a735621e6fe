/*
 * Draws fingerprint images with `drawFingerprint` and checks the colours near each minutia. The
 * input is a flat grey picture plus a template holding one ending and one bifurcation. It covers
 * plain versus matched colouring, the colour-table conversion, and rescaling to an image of
 * another resolution.
 */
#include "biometrics/BiometricDisplay.h"

#include <gtest/gtest.h>

using namespace biometrics;
using biometrics::engine::Minutia;

namespace {

engine::FingerImage plainGrey(int width, int height, int resolution)
{
    // Every pixel is 200, so any pixel not drawn over reads as (200, 200, 200), as the first test
    // checks far from both minutiae.
    return {QByteArray(width * height, char(200)), width, height, resolution};
}

engine::MinutiaeTemplate twoMinutiae()
{
    engine::MinutiaeTemplate features;
    features.width = 200;
    features.height = 200;
    // An ending at (50, 50) with direction 0 and a bifurcation at (150, 150), on a 200 by 200
    // template.
    features.minutiae = {{50, 50, 0, Minutia::Type::Ending, 80}, {150, 150, 64, Minutia::Type::Bifurcation, 80}};
    return features;
}

// Whether any pixel within radius of centre has the colour.
bool colourNear(const QImage &image, QPoint centre, int radius, const QColor &colour)
{
    // Scans the (2·radius+1)² square around the centre. Points that fall off the image are
    // skipped, not clamped.
    for (int y = centre.y() - radius; y <= centre.y() + radius; ++y)
        for (int x = centre.x() - radius; x <= centre.x() + radius; ++x)
            if (image.rect().contains(x, y) && image.pixelColor(x, y) == colour)
                return true;
    return false;
}

} // namespace

TEST(BiometricDisplay, DrawsEachMinutiaInItsPlainOrMatchedColour)
{
    // The asserts show the low byte is red: 255 gives red and 16711680 (0xFF0000) gives blue;
    // 65280 (0x00FF00) is green.
    const DisplayColours colours = DisplayColours::fromRgbValues({255, 65280, 16711680, 65280, 255, 65280});
    EXPECT_EQ(colours.endingPlain, QColor(Qt::red));
    EXPECT_EQ(colours.bifurcationPlain, QColor(Qt::blue));

    const QImage plain = drawFingerprint(plainGrey(200, 200, 500), twoMinutiae(), {}, colours);
    ASSERT_EQ(plain.size(), QSize(200, 200));
    EXPECT_EQ(plain.pixelColor(10, 10), QColor(200, 200, 200));
    EXPECT_TRUE(colourNear(plain, {50, 50}, 5, Qt::red)) << "the ending";
    EXPECT_TRUE(colourNear(plain, {150, 150}, 5, Qt::blue)) << "the bifurcation";
    EXPECT_FALSE(colourNear(plain, {150, 150}, 5, Qt::green));
    // The tick points along +x for direction 0, so ten pixels right of the ending must still be
    // red.
    EXPECT_TRUE(colourNear(plain, {60, 50}, 1, Qt::red)) << "the ending's direction tick";

    // Index 1 is the bifurcation, so only that minutia switches to the green matched colour. The
    // ending must stay out of green.
    const QImage matched = drawFingerprint(plainGrey(200, 200, 500), twoMinutiae(), {1}, colours);
    EXPECT_FALSE(colourNear(matched, {50, 50}, 5, Qt::green));
    EXPECT_TRUE(colourNear(matched, {150, 150}, 5, Qt::green));
    EXPECT_FALSE(colourNear(matched, {150, 150}, 5, Qt::blue));
}

TEST(BiometricDisplay, PlacesMinutiaeOnAnImageOfAnotherResolution)
{
    // With a 1000-dpi image against the 500-dpi template, positions double: (50, 50) lands at
    // (100, 100). The default colours still draw the ending red.
    const QImage picture = drawFingerprint(plainGrey(400, 400, 1000), twoMinutiae(), {}, {});
    EXPECT_TRUE(colourNear(picture, {100, 100}, 10, Qt::red)) << "ending at (50, 50) of the 500-dpi template";
    EXPECT_FALSE(colourNear(picture, {50, 50}, 10, Qt::red));
}
