/*
 * Tests template extraction on generated images. A phase-vortex grating must yield a single
 * minutia at the vortex, and each unusable image must give its own result code with no bytes.
 * Impressions at 250 and 1000 dpi must be rescaled to match a 500 dpi reference, and extracted
 * bytes must parse back to the same minutiae and quality.
 */
#include "biometrics/engine/Extractor.h"
#include "biometrics/engine/Matcher.h"
#include "biometrics/engine/ResultCodes.h"
#include "support/fingerprints/SyntheticFinger.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>

using namespace biometrics::engine;
using testing_support::SyntheticFinger;

namespace {

// Wraps the pixels in a cv::Mat without copying and scales them by the ratio of resolutions. For
// example, 500 to 250 gives 0.5 with area averaging, and 500 to 1000 gives 2.0 with cubic
// interpolation. The target resolution is stamped on the result.
FingerImage resampled(const FingerImage &image, int resolution)
{
    const cv::Mat grey(image.height, image.width, CV_8U, const_cast<char *>(image.pixels.constData()));
    cv::Mat scaled;
    const double scale = double(resolution) / image.resolution;
    cv::resize(grey, scaled, cv::Size(), scale, scale, scale < 1 ? cv::INTER_AREA : cv::INTER_CUBIC);
    return testing_support::fingerImage(scaled, resolution);
}

// A uniform grey image of value 230 with no ridges.
FingerImage blank(int width, int height, int resolution = TargetResolution)
{
    return testing_support::fingerImage(cv::Mat(height, width, CV_8U, cv::Scalar(230)), resolution);
}

} // namespace

TEST(Extraction, APhaseVortexGivesOneMinutiaAtIt)
{
    const cv::Point vortex(110, 95);
    const MinutiaeTemplate features = findMinutiae(testing_support::phaseVortexGrating(220, 200, vortex));

    ASSERT_EQ(features.minutiae.size(), 1u);
    const Minutia &found = features.minutiae.front();
    // The minutia must lie within 9 pixels of the vortex centre.
    EXPECT_LE(std::hypot(found.x - vortex.x, found.y - vortex.y), 9.0);
}

TEST(Extraction, ImagesItCannotUseGiveTheirCodes)
{
    const FingerImage finger = SyntheticFinger(7).impression(1);
    FingerImage short_ = finger;
    // Dropping one byte leaves fewer pixels than width times height.
    short_.pixels.chop(1);
    const struct
    {
        const char *name;
        FingerImage image;
        int code;
    } cases[] = {
        {"blank", blank(300, 300), Result::ExtractionFailed},
        {"noise", testing_support::noiseImage(300, 300, 5), Result::ExtractionFailed},
        {"tiny", blank(99, 300), Result::ImageSize},
        {"too wide", blank(2049, 120), Result::ImageSize},
        {"too low a resolution", resampled(finger, 240), Result::ImageResolution},
        {"too high a resolution",
         [&] {
             // A copy with only the declared resolution raised, to 1001.
             FingerImage i = finger;
             i.resolution = 1001;
             return i;
         }(),
         Result::ImageResolution},
        {"fewer pixels than its size", short_, Result::NullParameter},
    };
    for (const auto &c : cases) {
        const Extraction extraction = extractTemplate(c.image);
        EXPECT_EQ(extraction.code, c.code) << c.name;
        // Every refusal also leaves the bytes empty.
        EXPECT_TRUE(extraction.bytes.isEmpty()) << c.name;
    }
}

TEST(Extraction, ImagesAt250And1000DpiAreBroughtTo500)
{
    const SyntheticFinger finger(11);
    const FingerImage original = finger.impression(1);
    const Extraction reference = extractTemplate(original);
    ASSERT_GE(reference.code, 0);
    const auto prepared = PreparedTemplate::prepare(reference.features);

    for (const int resolution : {250, 1000}) {
        // A different impression of the same finger is resampled; its width must come back within
        // 2 pixels of the original's, and it must still score at least the default threshold
        // against the reference.
        const Extraction scaled = extractTemplate(resampled(finger.impression(2), resolution));
        ASSERT_GE(scaled.code, 0) << resolution;
        EXPECT_NEAR(scaled.features.width, original.width, 2) << resolution;
        EXPECT_GE(Comparison(*prepared, *PreparedTemplate::prepare(scaled.features)).score(),
                  Comparison::DefaultThreshold)
            << resolution;
    }
}

TEST(Extraction, ATemplateComesBackFromItsBytes)
{
    const Extraction extraction = extractTemplate(SyntheticFinger(3).impression(4));
    ASSERT_GE(extraction.code, 0);
    // The serialized template must fit within MaxBytes.
    ASSERT_LE(extraction.bytes.size(), MinutiaeTemplate::MaxBytes);

    const TemplateParse parsed = parseTemplate(extraction.bytes);
    ASSERT_TRUE(parsed.value) << parsed.refusal.toStdString();
    // The quality stored in the bytes equals the code that extraction returned.
    EXPECT_EQ(parsed.value->quality, extraction.code);
    ASSERT_EQ(parsed.value->minutiae.size(), extraction.features.minutiae.size());
    for (size_t i = 0; i < parsed.value->minutiae.size(); ++i) {
        const Minutia &a = parsed.value->minutiae[i], &b = extraction.features.minutiae[i];
        // Fields are compared exactly and in order, so writing and parsing lose nothing.
        EXPECT_TRUE(a.x == b.x && a.y == b.y && a.angle == b.angle && a.type == b.type && a.quality == b.quality) << i;
    }
}
