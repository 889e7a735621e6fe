#pragma once

#include "biometrics/engine/FingerImage.h"

#include <QtGlobal>
#include <opencv2/core.hpp>

namespace testing_support {

// A made-up finger at 500 dpi, the same for the same seed on every run: an orientation
// field from its singular points (a loop, a whorl or an arch), ridges grown by Gabor
// filtering of seeded noise along that field, and impressions of it as a sensor would take
// them.
class SyntheticFinger
{
public:
    static constexpr int ImpressionWidth = 320;
    static constexpr int ImpressionHeight = 400;

    struct Pose
    {
        double rotationDegrees = 0;
        double shiftX = 0;
        double shiftY = 0;
    };

    explicit SyntheticFinger(quint32 seed);

    // Another pressing of the finger: turned and shifted a little, elastically distorted,
    // with its own pressure, noise and blur, cropped to the part that touched the sensor.
    biometrics::engine::FingerImage impression(quint32 seed) const;
    // The same with the pose given; distortion, noise and crop still follow the seed.
    biometrics::engine::FingerImage impression(quint32 seed, const Pose &pose) const;

private:
    cv::Mat m_master; // CV_32F: +1 on ridges, -1 in valleys, 0 outside the finger
};

// A grey image in the engine's form.
biometrics::engine::FingerImage fingerImage(const cv::Mat &grey, int resolution = 500);

// Straight vertical ridges with one phase vortex: the ridges split once at the vortex,
// which makes one minutia there.
biometrics::engine::FingerImage phaseVortexGrating(int width, int height, cv::Point vortex, double period = 9.0);

// Uniform random grey, no ridges at all.
biometrics::engine::FingerImage noiseImage(int width, int height, quint32 seed);

} // namespace testing_support
