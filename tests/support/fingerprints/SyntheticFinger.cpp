/*
 * Builds deterministic synthetic fingerprint images for the biometric tests. A finger seed picks
 * cores and deltas. The ridge direction at each pixel is half the polar angle to each core, minus
 * half that to each delta, plus a smooth wobble. Random signed dots are then grown into ridges by
 * repeated direction-matched filtering, and the result is masked by a blurred ellipse.
 * impression() warps this master by a pose and a random bend, keeps a contact patch, and turns
 * ridge values into grey levels with blur and noise. Every draw comes from Random over mt19937, in
 * a fixed order, so one seed always gives the same pixels.
 */
#include "support/fingerprints/SyntheticFinger.h"

#include <opencv2/imgproc.hpp>

#include <array>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace testing_support {

namespace {

constexpr double Pi = std::numbers::pi;
constexpr int MasterWidth = 420;
constexpr int MasterHeight = 500;
// The filter bank covers 0 to pi in twelve steps of 15 degrees.
constexpr int GrowthOrientations = 12;
constexpr int GrowthRounds = 8;
// Amplifies each round's blended response before it is clamped to [-1, 1], so ridges saturate
// instead of fading.
constexpr double GrowthGain = 4.0;
constexpr double GrowthSigma = 3.8;
// One seed dot per 500 pixels: 420 * 500 / 500 = 420 dots.
constexpr double SeedsPerPixel = 1.0 / 500;

// Uniform numbers from the generator's raw output, so a seed gives the same finger with any
// standard library.
class Random
{
public:
    explicit Random(quint32 seed) : m_engine(seed) {}
    // Divides the 32-bit draw by 2^32, so the result lies in [low, high) and high itself never
    // comes out.
    double uniform(double low, double high) { return low + (high - low) * (double(m_engine()) / 4294967296.0); }
    // Truncation gives 0 to n-1.
    int below(int n) { return int(uniform(0, n)); }
    double gaussian()
    {
        // Box–Muller. u is kept above zero so log(u) stays finite, and only the cosine half of the
        // pair is used.
        const double u = std::max(uniform(0, 1), 1e-12), v = uniform(0, 1);
        return std::sqrt(-2 * std::log(u)) * std::cos(2 * Pi * v);
    }

private:
    std::mt19937 m_engine;
};

// A smooth random field: values of a coarse grid between low and high, interpolated.
cv::Mat smoothField(Random &random, cv::Size size, cv::Size grid, double low, double high)
{
    cv::Mat coarse(grid, CV_32F);
    for (int y = 0; y < grid.height; ++y)
        for (int x = 0; x < grid.width; ++x)
            coarse.at<float>(y, x) = float(random.uniform(low, high));
    cv::Mat field;
    // Cubic interpolation of the coarse grid can overshoot slightly beyond [low, high].
    cv::resize(coarse, field, size, 0, 0, cv::INTER_CUBIC);
    return field;
}

// Positions are in master pixels. arch means no core or delta; the orientation then comes from a
// bump term instead.
struct Singularities
{
    std::vector<cv::Point2d> cores;
    std::vector<cv::Point2d> deltas;
    bool arch = false;
};

Singularities singularities(Random &random)
{
    // Each draw is a statement of its own: a seed gives the same finger whatever the compiler's
    // order of evaluating a call's arguments.
    const double centreY = MasterHeight / 2.0 + random.uniform(-30, 10);
    const cv::Point2d centre(MasterWidth / 2.0 + random.uniform(-20, 20), centreY);
    Singularities s;
    // Below 0.6 gives a loop (60%), 0.6 to 0.9 a whorl (30%), and the rest an arch (10%).
    const double kind = random.uniform(0, 1);
    if (kind < 0.6) { // loop, opening to the left or to the right
        const double side = random.uniform(0, 1) < 0.5 ? -1 : 1;
        // Negative y puts the core above the centre; the delta lies 70 to 120 pixels below, on the
        // chosen side.
        const double coreY = random.uniform(-50, -10);
        s.cores.push_back(centre + cv::Point2d(random.uniform(-15, 15), coreY));
        const double deltaY = random.uniform(70, 120);
        s.deltas.push_back(centre + cv::Point2d(side * random.uniform(60, 110), deltaY));
    } else if (kind < 0.9) { // whorl
        // The two cores are offset in opposite x directions, one above and one near the centre.
        const double tilt = random.uniform(-12, 12);
        s.cores.push_back(centre + cv::Point2d(-tilt, random.uniform(-45, -25)));
        s.cores.push_back(centre + cv::Point2d(tilt, random.uniform(-5, 15)));
        const double leftDeltaY = random.uniform(80, 120);
        s.deltas.push_back(centre + cv::Point2d(-random.uniform(90, 130), leftDeltaY));
        const double rightDeltaY = random.uniform(80, 120);
        s.deltas.push_back(centre + cv::Point2d(random.uniform(90, 130), rightDeltaY));
    } else {
        s.arch = true;
    }
    return s;
}

// Ridge direction in radians at every pixel.
cv::Mat orientationField(Random &random)
{
    const Singularities s = singularities(random);
    const double archStrength = random.uniform(1.5, 3.0);
    const double archY = MasterHeight / 2.0 + random.uniform(-40, 20);
    const cv::Mat wobble = smoothField(random, {MasterWidth, MasterHeight}, {4, 5}, -0.2, 0.2);
    cv::Mat field(MasterHeight, MasterWidth, CV_32F);
    for (int y = 0; y < MasterHeight; ++y) {
        for (int x = 0; x < MasterWidth; ++x) {
            double angle = 0;
            if (s.arch) {
                // The tilt grows with horizontal distance from x = 210, where it is zero, and
                // fades with distance from archY along a Gaussian of width 120.
                const double bump = std::exp(-std::pow((y - archY) / 120.0, 2));
                angle = std::atan(archStrength * (MasterWidth / 2.0 - x) / MasterWidth * bump * 2);
            }
            // Going once around a core turns the direction by pi, and around a delta by -pi.
            for (const cv::Point2d &core : s.cores)
                angle += 0.5 * std::atan2(y - core.y, x - core.x);
            for (const cv::Point2d &delta : s.deltas)
                angle -= 0.5 * std::atan2(y - delta.y, x - delta.x);
            field.at<float>(y, x) = float(angle + wobble.at<float>(y, x));
        }
    }
    return field;
}

std::array<cv::Mat, GrowthOrientations> growthKernels(double period)
{
    std::array<cv::Mat, GrowthOrientations> kernels;
    // radius = ceil(2.5 * 3.8) = 10, so each kernel is 21 x 21.
    const int radius = int(std::ceil(2.5 * GrowthSigma));
    for (int k = 0; k < GrowthOrientations; ++k) {
        const double ridge = k * Pi / GrowthOrientations;
        cv::Mat kernel(2 * radius + 1, 2 * radius + 1, CV_32F);
        for (int y = -radius; y <= radius; ++y) {
            for (int x = -radius; x <= radius; ++x) {
                // across is the coordinate perpendicular to the ridge direction (cos r, sin r).
                // The cosine repeats every period pixels across the ridges and stays constant
                // along them.
                const double across = -x * std::sin(ridge) + y * std::cos(ridge);
                kernel.at<float>(y + radius, x + radius) = float(
                    std::exp(-(x * x + y * y) / (2 * GrowthSigma * GrowthSigma)) * std::cos(2 * Pi * across / period));
            }
        }
        // Dividing by the sum of absolute weights means one filtering never raises the largest
        // absolute value; GrowthGain is what lets ridges grow.
        kernels[size_t(k)] = kernel / cv::sum(cv::abs(kernel))[0];
    }
    return kernels;
}

// Seeded noise filtered again and again with the Gabor filter of each pixel's direction
// until ridges fill the finger.
cv::Mat grownRidges(Random &random, const cv::Mat &orientation, double period)
{
    cv::Mat ridges = cv::Mat::zeros(orientation.size(), CV_32F);
    const int seeds = int(MasterWidth * MasterHeight * SeedsPerPixel);
    for (int i = 0; i < seeds; ++i) {
        const float sign = random.uniform(0, 1) < 0.5 ? -1.f : 1.f;
        // x gets its own statement so that only one draw sits in the call's arguments, and the
        // order holds under any compiler.
        const int x = random.below(MasterWidth);
        ridges.at<float>(random.below(MasterHeight), x) = sign;
    }
    const auto kernels = growthKernels(period);
    std::array<cv::Mat, GrowthOrientations> responses;
    for (int round = 0; round < GrowthRounds; ++round) {
        // Every orientation filters the whole image each round: 8 rounds make 96 filterings.
        for (int k = 0; k < GrowthOrientations; ++k)
            cv::filter2D(ridges, responses[size_t(k)], CV_32F, kernels[size_t(k)], cv::Point(-1, -1), 0,
                         cv::BORDER_REFLECT);
        for (int y = 0; y < ridges.rows; ++y) {
            float *out = ridges.ptr<float>(y);
            const float *direction = orientation.ptr<float>(y);
            for (int x = 0; x < ridges.cols; ++x) {
                // Folds the direction modulo pi onto [0, 12). For example, 1.0 rad gives turns
                // 0.318 and position 3.82, which blends response 3 at weight 0.18 with response 4
                // at 0.82.
                const double turns = direction[x] / Pi;
                const double position = (turns - std::floor(turns)) * GrowthOrientations;
                // The modulo covers a position that rounds up to exactly 12, as when turns is a
                // tiny negative number.
                const int lower = int(position) % GrowthOrientations;
                const float weight = float(position - std::floor(position));
                const float value = (1 - weight) * responses[size_t(lower)].at<float>(y, x)
                                    + weight * responses[size_t((lower + 1) % GrowthOrientations)].at<float>(y, x);
                out[x] = std::clamp(float(GrowthGain * value), -1.f, 1.f);
            }
        }
    }
    return ridges;
}

cv::Mat fingerShape(Random &random)
{
    cv::Mat shape = cv::Mat::zeros(MasterHeight, MasterWidth, CV_32F);
    const cv::Point centre(MasterWidth / 2, MasterHeight / 2 + 10);
    // Semi-axes of 170 to 190 by 215 to 235 pixels, centred 10 pixels below the middle. The blur
    // softens the edge, so ridges fade out once multiplied in.
    const int height = int(random.uniform(215, 235));
    cv::ellipse(shape, centre, cv::Size(int(random.uniform(170, 190)), height), 0, 0, 360, 1.0, cv::FILLED);
    cv::GaussianBlur(shape, shape, cv::Size(), 4);
    return shape;
}

} // namespace

SyntheticFinger::SyntheticFinger(quint32 seed)
{
    // quint32 arithmetic wraps modulo 2^32. The finger, pose and impression seeds each use their
    // own multiplier and offset, so the three generators differ even for the same seed value.
    Random random(seed * 2654435761u + 12345u);
    const cv::Mat orientation = orientationField(random);
    // Ridge spacing of 8.5 to 10 pixels.
    const double period = random.uniform(8.5, 10.0);
    m_master = grownRidges(random, orientation, period).mul(fingerShape(random));
}

biometrics::engine::FingerImage SyntheticFinger::impression(quint32 seed) const
{
    Random random(seed * 40503u + 977u);
    // The three draws fill the Pose's members in order, because a braced list evaluates left to
    // right. The first lies within ±20, the others within ±25.
    return impression(seed, {random.uniform(-20, 20), random.uniform(-25, 25), random.uniform(-25, 25)});
}

biometrics::engine::FingerImage SyntheticFinger::impression(quint32 seed, const Pose &pose) const
{
    Random random(seed * 69069u + 1u);
    const cv::Size size(ImpressionWidth, ImpressionHeight);
    const cv::Mat bendX = smoothField(random, size, {4, 5}, -4, 4);
    const cv::Mat bendY = smoothField(random, size, {4, 5}, -4, 4);
    const double turn = pose.rotationDegrees * Pi / 180;
    const double c = std::cos(turn), s = std::sin(turn);
    cv::Mat mapX(size, CV_32F), mapY(size, CV_32F);
    for (int v = 0; v < size.height; ++v) {
        for (int u = 0; u < size.width; ++u) {
            // px and py are the offset from the impression centre less the shift. Rotating them by
            // the pose angle and adding up to ±4 pixels of bend gives the master point sampled
            // around (210, 250).
            const double px = u - size.width / 2.0 - pose.shiftX, py = v - size.height / 2.0 - pose.shiftY;
            mapX.at<float>(v, u) = float(MasterWidth / 2.0 + c * px + s * py + bendX.at<float>(v, u));
            mapY.at<float>(v, u) = float(MasterHeight / 2.0 - s * px + c * py + bendY.at<float>(v, u));
        }
    }
    cv::Mat pressed;
    // Points outside the master read 0, which the ink step treats as bare.
    cv::remap(m_master, pressed, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_CONSTANT, 0);

    // The part that touched the sensor, with uneven pressure and dry patches.
    cv::Mat contact = cv::Mat::zeros(size, CV_32F);
    const double angle = random.uniform(-10, 10);
    // The contact ellipse is tilted up to ±10 degrees and moved up to ±15 pixels. Its blur of 6
    // fades pressure towards the rim.
    const int height = int(random.uniform(165, 200));
    const cv::Size axes(int(random.uniform(125, 160)), height);
    const int y = size.height / 2 + int(random.uniform(-15, 15));
    const cv::Point middle(size.width / 2 + int(random.uniform(-15, 15)), y);
    cv::ellipse(contact, middle, axes, angle, 0, 360, 1.0, cv::FILLED);
    cv::GaussianBlur(contact, contact, cv::Size(), 6);
    const cv::Mat contrast = smoothField(random, size, {3, 4}, 0.55, 1.0);
    const double pressure = random.uniform(-0.25, 0.25);
    const double noise = random.uniform(6, 14);
    const double blur = random.uniform(0.6, 1.0);

    cv::Mat grey(size, CV_32F);
    for (int v = 0; v < size.height; ++v) {
        for (int u = 0; u < size.width; ++u) {
            const float ridge = pressed.at<float>(v, u);
            // Exact zero gives no ink. Otherwise tanh maps the ridge value into 0 to 1, shifted by
            // pressure: ridge 0.1 with pressure 0.2 gives 0.5 * (1 + tanh(1.2)) ≈ 0.92.
            const double ink = ridge == 0 ? 0 : 0.5 * (1 + std::tanh(4 * (ridge + pressure)));
            // Background is 225, and the darkest point is 225 - 170 = 55, where full contrast,
            // contact and ink meet.
            grey.at<float>(v, u) = float(225 - 170 * contrast.at<float>(v, u) * contact.at<float>(v, u) * ink);
        }
    }
    cv::GaussianBlur(grey, grey, cv::Size(), blur);
    // Noise is added after the blur, so it stays sharp, with a standard deviation of 6 to 14 grey
    // levels.
    for (int v = 0; v < size.height; ++v)
        for (int u = 0; u < size.width; ++u)
            grey.at<float>(v, u) += float(noise * random.gaussian());
    cv::Mat bytes;
    // convertTo rounds and saturates to 0 to 255, so noise past either end clips.
    grey.convertTo(bytes, CV_8U);
    return fingerImage(bytes);
}

biometrics::engine::FingerImage fingerImage(const cv::Mat &grey, int resolution)
{
    biometrics::engine::FingerImage image;
    image.width = grey.cols;
    image.height = grey.rows;
    image.resolution = resolution;
    // The Mat is copied row by row because its rows need not be contiguous; offsets are computed
    // in qsizetype.
    image.pixels.resize(qsizetype(grey.total()));
    for (int y = 0; y < grey.rows; ++y)
        std::copy_n(grey.ptr<char>(y), grey.cols, image.pixels.data() + qsizetype(y) * grey.cols);
    return image;
}

biometrics::engine::FingerImage phaseVortexGrating(int width, int height, cv::Point vortex, double period)
{
    cv::Mat grey(height, width, CV_8U);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Vertical stripes of the given period, plus one full phase turn around vortex, so one
            // stripe ends there.
            const double phase = 2 * Pi * x / period + std::atan2(double(y - vortex.y), double(x - vortex.x));
            // Grey runs from 128 - 90 = 38 to 128 + 90 = 218.
            grey.at<uchar>(y, x) = uchar(std::lround(128 - 90 * std::cos(phase)));
        }
    }
    return fingerImage(grey);
}

biometrics::engine::FingerImage noiseImage(int width, int height, quint32 seed)
{
    Random random(seed);
    cv::Mat grey(height, width, CV_8U);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            grey.at<uchar>(y, x) = uchar(random.below(256));
    return fingerImage(grey);
}

} // namespace testing_support
