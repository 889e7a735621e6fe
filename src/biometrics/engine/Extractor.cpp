/*
 * Turns a grey fingerprint image into a minutiae template. extractTemplate checks the image,
 * rescales it to 500 dpi and hands it to findMinutiae. findMinutiae normalises the image,
 * estimates the ridge orientation and coherence per pixel, segments the print, and enhances it
 * with a Gabor bank chosen per pixel. It then binarises inside the mask and thins the ridges to a
 * skeleton. Candidates are read from the skeleton by crossing number and pruned through the
 * Skeleton walker. The Gabor spectra are cached per thread and per padded image size.
 */
#include "biometrics/engine/Extractor.h"

#include "biometrics/engine/ResultCodes.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/ximgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>

namespace biometrics::engine {

namespace {

// The wavelength of the Gabor kernel's cosine across the ridge.
constexpr double RidgePeriod = 9.0; // pixels between ridges at 500 dpi
constexpr int GaborOrientations = 8;
constexpr double GaborSigmaAcross = 4.0;
constexpr double GaborSigmaAlong = 5.0;
constexpr int GaborRadius = 12;
// The side of the box used for the local mean and deviation, and for smoothing coherence before
// segmentation.
constexpr int SegmentWindow = 17;
constexpr double ForegroundDeviation = 12.0; // grey levels
constexpr double ForegroundCoherence = 0.3;
constexpr double OrientationSigma = 7.0;
constexpr int OrientationBlock = 4;
constexpr int BorderMargin = 14;  // minutiae this close to the print's edge are dropped
constexpr int SmallSkeleton = 12; // skeleton pieces shorter than this are noise
constexpr int SpurLength = 12;
constexpr int TraceLength = 10;
// Two surviving candidates closer than this are both dropped.
constexpr double CloseMinutiae = 8.0;
constexpr int MaxCleanupPasses = 2;

// Clockwise around a pixel, starting to its right.
constexpr std::array<std::pair<int, int>, 8> Ring = {
    {{1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}}};

// Per-pixel maps at the working image's size, both CV_32F.
struct Fields
{
    cv::Mat orientation; // ridge direction, radians in [0, pi)
    cv::Mat coherence;   // 0 (no direction) to 1
};

struct Candidate
{
    cv::Point at;
    Minutia::Type type;
    // Candidates are flagged rather than erased, so indices and pointers returned by nearestActive
    // stay valid.
    bool removed = false;
};

double angleDistance(double a, double b)
{
    // Smallest gap between two angles, in [0, pi]: for a=0.1 and b=6.2 the raw gap is 6.1, which
    // exceeds pi, so the result is 2*pi-6.1, about 0.18.
    const double d = std::fmod(std::abs(a - b), 2 * std::numbers::pi);
    return d > std::numbers::pi ? 2 * std::numbers::pi - d : d;
}

cv::Mat rescaledTo500(const FingerImage &image)
{
    // Wraps the pixel buffer without copying; the const_cast only satisfies cv::Mat's constructor,
    // and the data is only read.
    const cv::Mat source(image.height, image.width, CV_8U, const_cast<char *>(image.pixels.constData()));
    if (image.resolution == TargetResolution)
        return source.clone();
    const double scale = double(TargetResolution) / image.resolution;
    cv::Mat scaled;
    // Area averaging when shrinking (1000 dpi gives scale 0.5) and cubic when enlarging (250 dpi
    // gives scale 2), so a 400x600 image at 1000 dpi becomes 200x300.
    cv::resize(source, scaled, cv::Size(), scale, scale, scale < 1 ? cv::INTER_AREA : cv::INTER_CUBIC);
    return scaled;
}

// Ridges bright, zero mean and unit deviation in a window around every pixel; the local
// deviation (in grey levels) tells print from background.
cv::Mat normalised(const cv::Mat &grey, cv::Mat &deviation)
{
    cv::Mat image;
    // Inverts while converting, so dark ridges become bright: grey 30 becomes 225.
    grey.convertTo(image, CV_32F, -1.0, 255.0);
    cv::Mat mean, meanOfSquares;
    const cv::Size window(SegmentWindow, SegmentWindow);
    cv::boxFilter(image, mean, CV_32F, window, cv::Point(-1, -1), true, cv::BORDER_REFLECT);
    cv::boxFilter(image.mul(image), meanOfSquares, CV_32F, window, cv::Point(-1, -1), true, cv::BORDER_REFLECT);
    cv::Mat variance = meanOfSquares - mean.mul(mean);
    // Rounding can leave a tiny negative variance, which would give NaN under the square root.
    cv::max(variance, 0.0, variance);
    cv::sqrt(variance, deviation);
    // The +1 keeps flat areas with zero deviation from dividing by zero.
    return (image - mean) / (deviation + 1.0);
}

// The gradient tensor averaged in 4x4 blocks and smoothed there, then brought back to
// every pixel: cheaper than smoothing at full size, and as good for directions.
Fields orientationField(const cv::Mat &image)
{
    cv::Mat gx, gy;
    cv::Sobel(image, gx, CV_32F, 1, 0, 3);
    cv::Sobel(image, gy, CV_32F, 0, 1, 3);
    // Rounds up, so 501 columns give 126 blocks.
    const cv::Size small((image.cols + OrientationBlock - 1) / OrientationBlock,
                         (image.rows + OrientationBlock - 1) / OrientationBlock);
    // The tensor components gx², gy² and gx·gy, averaged per block.
    std::array<cv::Mat, 3> tensor = {gx.mul(gx), gy.mul(gy), gx.mul(gy)};
    for (cv::Mat &component : tensor) {
        cv::resize(component, component, small, 0, 0, cv::INTER_AREA);
        // The sigma is divided by the block size so the blur matches about seven full-size pixels.
        cv::GaussianBlur(component, component, cv::Size(), OrientationSigma / OrientationBlock);
    }
    const cv::Mat difference = tensor[0] - tensor[1];
    const cv::Mat twice = 2 * tensor[2];
    cv::Mat strength, sum = tensor[0] + tensor[1] + 1e-6;
    // strength = sqrt((gxx-gyy)² + (2gxy)²); divided by gxx+gyy it gives coherence in [0, 1].
    cv::magnitude(difference, twice, strength);
    // The doubled angle as a unit vector interpolates smoothly across the 0/pi wrap.
    cv::Mat cosine = difference / (strength + 1e-6), sine = twice / (strength + 1e-6);
    Fields fields;
    cv::resize(strength / sum, fields.coherence, image.size(), 0, 0, cv::INTER_LINEAR);
    cv::resize(cosine, cosine, image.size(), 0, 0, cv::INTER_LINEAR);
    cv::resize(sine, sine, image.size(), 0, 0, cv::INTER_LINEAR);
    cv::Mat doubled;
    // phase returns the doubled angle in [0, 2*pi).
    cv::phase(cosine, sine, doubled);
    fields.orientation.create(image.size(), CV_32F);
    for (int y = 0; y < image.rows; ++y) {
        const float *d = doubled.ptr<float>(y);
        float *o = fields.orientation.ptr<float>(y);
        for (int x = 0; x < image.cols; ++x)
            o[x] = float(std::fmod(d[x] / 2 + std::numbers::pi / 2, std::numbers::pi)); // ridges run across the gradient
    }
    return fields;
}

// Keeps the largest 8-connected piece of the mask and fills its holes; the result holds 255 or 0.
cv::Mat largestRegionFilled(const cv::Mat &mask)
{
    cv::Mat labels, stats, centroids;
    const int count = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8);
    // Label 0 is the background, so best stays 0 when the mask is empty. The region below is then
    // empty, since every mask pixel carries a nonzero label.
    int best = 0;
    for (int i = 1; i < count; ++i) {
        if (best == 0 || stats.at<int>(i, cv::CC_STAT_AREA) > stats.at<int>(best, cv::CC_STAT_AREA))
            best = i;
    }
    cv::Mat region = (labels == best) & (mask > 0);
    if (best == 0)
        return region;
    // Holes are print too: whatever the background cannot reach from outside.
    cv::Mat padded;
    // The zero frame lets one flood from the corner reach all background that touches any image
    // edge.
    cv::copyMakeBorder(region, padded, 1, 1, 1, 1, cv::BORDER_CONSTANT, 0);
    cv::floodFill(padded, cv::Point(0, 0), 128);
    return padded(cv::Rect(1, 1, region.cols, region.rows)) != 128;
}

cv::Mat foreground(const cv::Mat &deviation, const Fields &fields)
{
    cv::Mat coherence;
    cv::blur(fields.coherence, coherence, cv::Size(SegmentWindow, SegmentWindow));
    // Print needs both enough local contrast (over 12 grey levels) and a clear direction.
    cv::Mat mask = (deviation > ForegroundDeviation) & (coherence > ForegroundCoherence);
    const cv::Mat disc = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(15, 15));
    // Closing bridges the gaps between ridges; the opening after it drops specks smaller than the
    // 15-pixel disc.
    cv::morphologyEx(mask, mask, cv::MORPH_CLOSE, disc);
    cv::morphologyEx(mask, mask, cv::MORPH_OPEN, disc);
    return largestRegionFilled(mask);
}

// Eight 25x25 kernels, one per ridge direction k*pi/8. Each is a Gaussian envelope (sigma 4
// across, 5 along) times a cosine of period 9 across the ridge.
std::array<cv::Mat, GaborOrientations> gaborKernels()
{
    std::array<cv::Mat, GaborOrientations> kernels;
    for (int k = 0; k < GaborOrientations; ++k) {
        const double ridge = k * std::numbers::pi / GaborOrientations;
        cv::Mat kernel(2 * GaborRadius + 1, 2 * GaborRadius + 1, CV_32F);
        cv::Mat envelope(kernel.size(), CV_32F);
        for (int y = -GaborRadius; y <= GaborRadius; ++y) {
            for (int x = -GaborRadius; x <= GaborRadius; ++x) {
                const double along = x * std::cos(ridge) + y * std::sin(ridge);
                const double across = -x * std::sin(ridge) + y * std::cos(ridge);
                const double weight = std::exp(-0.5
                                               * (across * across / (GaborSigmaAcross * GaborSigmaAcross)
                                                  + along * along / (GaborSigmaAlong * GaborSigmaAlong)));
                envelope.at<float>(y + GaborRadius, x + GaborRadius) = float(weight);
                kernel.at<float>(y + GaborRadius, x + GaborRadius) =
                    float(weight * std::cos(2 * std::numbers::pi * across / RidgePeriod));
            }
        }
        // No response to flat grey: the wave minus its envelope's share of the mean.
        kernel -= envelope * (cv::sum(kernel)[0] / cv::sum(envelope)[0]);
        // Scales each kernel so its absolute values sum to 1, keeping the eight responses
        // comparable.
        kernels[size_t(k)] = kernel / cv::sum(cv::abs(kernel))[0];
    }
    return kernels;
}

// The bank's spectra for one padded image size, kept per thread: images of one sensor
// all have the same size.
const std::array<cv::Mat, GaborOrientations> &gaborSpectra(cv::Size size)
{
    // Starts as an empty size, so the first call always fills the cache. The returned reference
    // changes when the same thread later asks for another size.
    thread_local cv::Size cachedSize;
    thread_local std::array<cv::Mat, GaborOrientations> spectra;
    if (cachedSize == size)
        return spectra;
    // The spatial kernels are built once per process; the spectra are built per thread.
    static const std::array<cv::Mat, GaborOrientations> kernels = gaborKernels();
    for (int k = 0; k < GaborOrientations; ++k) {
        // The kernel's centre goes to the origin, wrapping around, so responses line up with the image.
        cv::Mat placed = cv::Mat::zeros(size, CV_32F);
        const cv::Mat &kernel = kernels[size_t(k)];
        for (int y = 0; y < kernel.rows; ++y)
            for (int x = 0; x < kernel.cols; ++x)
                placed.at<float>((y - GaborRadius + size.height) % size.height,
                                 (x - GaborRadius + size.width) % size.width) = kernel.at<float>(y, x);
        // A real forward transform gives the packed spectrum format that mulSpectrums expects with
        // the image's own transform.
        cv::dft(placed, spectra[size_t(k)]);
    }
    cachedSize = size;
    return spectra;
}

// Every pixel filtered along its own ridge direction: one transform of the image, one
// product and inverse transform per direction of the bank, blended between the two nearest.
cv::Mat enhanced(const cv::Mat &image, const Fields &fields)
{
    // Padding each side by the kernel radius keeps the wrap-around of circular convolution out of
    // the image's own pixels.
    const cv::Size padded(cv::getOptimalDFTSize(image.cols + 2 * GaborRadius),
                          cv::getOptimalDFTSize(image.rows + 2 * GaborRadius));
    cv::Mat source;
    // The reflected border fills the padding; the right and bottom take the rest up to the
    // transform size.
    cv::copyMakeBorder(image, source, GaborRadius, padded.height - image.rows - GaborRadius, GaborRadius,
                       padded.width - image.cols - GaborRadius, cv::BORDER_REFLECT);
    cv::Mat spectrum;
    cv::dft(source, spectrum);
    const auto &bank = gaborSpectra(padded);
    std::array<cv::Mat, GaborOrientations> responses;
    const cv::Rect inside(GaborRadius, GaborRadius, image.cols, image.rows);
    for (int k = 0; k < GaborOrientations; ++k) {
        cv::Mat product, response;
        cv::mulSpectrums(spectrum, bank[size_t(k)], product, 0);
        cv::dft(product, response, cv::DFT_INVERSE | cv::DFT_SCALE | cv::DFT_REAL_OUTPUT);
        // A view into the full response holding only the image's own pixels.
        responses[size_t(k)] = response(inside);
    }
    cv::Mat result(image.size(), CV_32F);
    for (int y = 0; y < image.rows; ++y) {
        const float *orientation = fields.orientation.ptr<float>(y);
        float *out = result.ptr<float>(y);
        for (int x = 0; x < image.cols; ++x) {
            // Orientation in steps of pi/8. For 0.5 rad the position is 1.27, so 73% of kernel 1
            // and 27% of kernel 2. Near pi, kernel 7 blends with kernel 0, since both directions
            // are the same.
            const double position = orientation[x] / (std::numbers::pi / GaborOrientations);
            const int lower = int(std::floor(position));
            const float weight = float(position - lower);
            const int k0 = lower % GaborOrientations;
            const int k1 = (k0 + 1) % GaborOrientations;
            out[x] =
                (1 - weight) * responses[size_t(k0)].at<float>(y, x) + weight * responses[size_t(k1)].at<float>(y, x);
        }
    }
    return result;
}

// Guo–Hall thinning, then 8-connected pieces under 12 pixels are dropped; the result holds 1 for
// skeleton and 0 elsewhere.
cv::Mat skeletonOf(const cv::Mat &ridges)
{
    cv::Mat skeleton;
    cv::ximgproc::thinning(ridges, skeleton, cv::ximgproc::THINNING_GUOHALL);
    cv::Mat labels, stats, centroids;
    const int count = cv::connectedComponentsWithStats(skeleton, labels, stats, centroids, 8);
    for (int y = 0; y < skeleton.rows; ++y) {
        uchar *row = skeleton.ptr<uchar>(y);
        const int *label = labels.ptr<int>(y);
        for (int x = 0; x < skeleton.cols; ++x)
            row[x] = (label[x] > 0 && label[x] < count && stats.at<int>(label[x], cv::CC_STAT_AREA) >= SmallSkeleton)
                         ? 1
                         : 0;
    }
    return skeleton;
}

// The skeleton with a one-pixel empty frame, so every pixel has eight neighbours.
class Skeleton
{
public:
    explicit Skeleton(const cv::Mat &skeleton)
    {
        // With the frame, on() accepts points from -1 to cols or rows, so neighbours of edge
        // pixels never read outside.
        cv::copyMakeBorder(skeleton, m_pixels, 1, 1, 1, 1, cv::BORDER_CONSTANT, 0);
    }

    bool on(cv::Point p) const { return m_pixels.at<uchar>(p.y + 1, p.x + 1) != 0; }
    int rows() const { return m_pixels.rows - 2; }
    int cols() const { return m_pixels.cols - 2; }

    // Crossing number: on/off changes around the ring, halved. A single neighbour gives 2 changes,
    // that is 1 (an ending); 2 means the ridge goes on; 3 or more means a branch.
    int crossings(cv::Point p) const
    {
        int changes = 0;
        for (size_t i = 0; i < Ring.size(); ++i)
            changes += on(step(p, i)) != on(step(p, (i + 1) % Ring.size()));
        return changes / 2;
    }

    // One pixel of each run of skeleton neighbours: where the branches leave p.
    std::vector<cv::Point> branches(cv::Point p) const
    {
        std::vector<cv::Point> starts;
        for (size_t i = 0; i < Ring.size(); ++i) {
            // A branch starts at each set neighbour whose predecessor in ring order is clear. When
            // all eight are set there is no start.
            const bool previous = on(step(p, (i + Ring.size() - 1) % Ring.size()));
            if (on(step(p, i)) && !previous)
                starts.push_back(step(p, i));
        }
        return starts;
    }

    struct Trace
    {
        cv::Point end;
        int steps = 0;
        bool junction = false; // stopped at a bifurcation
        bool ending = false;   // stopped at a ridge ending
    };

    // Walks the ridge that leaves from through first. The other pixels around from are
    // treated as walked already, so the walk never slips into a neighbouring branch.
    Trace follow(cv::Point from, cv::Point first, int length) const
    {
        Trace trace;
        // The starting pixel's other neighbours count as visited, so the walk cannot turn back
        // into them.
        std::vector<cv::Point> visited = {from};
        for (size_t i = 0; i < Ring.size(); ++i) {
            if (on(step(from, i)))
                visited.push_back(step(from, i));
        }
        cv::Point current = first;
        // The walk starts at 1 because first is already one step from the start; when the length
        // runs out, steps equals length and neither flag is set.
        for (trace.steps = 1; trace.steps < length; ++trace.steps) {
            const int crossing = crossings(current);
            if (crossing >= 3) {
                trace.junction = true;
                break;
            }
            if (crossing <= 1) {
                trace.ending = true;
                break;
            }
            std::optional<cv::Point> next;
            for (size_t i = 0; i < Ring.size(); ++i) {
                const cv::Point candidate = step(current, i);
                if (!on(candidate) || std::find(visited.begin(), visited.end(), candidate) != visited.end())
                    continue;
                // Among the free neighbours, the last side one wins; when there is none, the first
                // diagonal one does.
                if (!next || i % 2 == 0) // a side neighbour beats a diagonal one
                    next = candidate;
            }
            if (!next) {
                trace.ending = true;
                break;
            }
            visited.push_back(*next);
            current = *next;
        }
        trace.end = current;
        return trace;
    }

private:
    static cv::Point step(cv::Point p, size_t i) { return {p.x + Ring[i].first, p.y + Ring[i].second}; }

    cv::Mat m_pixels;
};

// Scans every skeleton pixel. Crossing 1 marks an ending; crossing 3 with three separate branch
// starts marks a bifurcation.
std::vector<Candidate> candidatesOn(const Skeleton &skeleton, const cv::Mat &inner)
{
    std::vector<Candidate> found;
    for (int y = 0; y < skeleton.rows(); ++y) {
        for (int x = 0; x < skeleton.cols(); ++x) {
            const cv::Point p(x, y);
            if (!skeleton.on(p))
                continue;
            const int crossing = skeleton.crossings(p);
            if (crossing == 1)
                found.push_back({p, Minutia::Type::Ending});
            else if (crossing == 3 && skeleton.branches(p).size() == 3)
                found.push_back({p, Minutia::Type::Bifurcation});
        }
    }
    // A bifurcation can light up on two touching pixels: keep the first.
    for (size_t i = 0; i < found.size(); ++i) {
        for (size_t j = i + 1; j < found.size() && !found[i].removed; ++j) {
            // 2.5 px covers side and diagonal touches and a gap of two pixels.
            if (!found[j].removed && cv::norm(found[i].at - found[j].at) < 2.5)
                found[j].removed = true;
        }
    }
    for (Candidate &candidate : found) {
        // Candidates outside the eroded inner mask lie too near the print's or the image's edge.
        if (!inner.at<uchar>(candidate.at))
            candidate.removed = true;
    }
    return found;
}

// The closest candidate not yet removed within the given distance (inclusive), or nullptr. On
// equal distances the later one wins because of <=.
Candidate *nearestActive(std::vector<Candidate> &candidates, cv::Point at, double within)
{
    Candidate *best = nullptr;
    double bestDistance = within;
    for (Candidate &candidate : candidates) {
        const double distance = cv::norm(candidate.at - at);
        if (!candidate.removed && distance <= bestDistance) {
            best = &candidate;
            bestDistance = distance;
        }
    }
    return best;
}

// Spurs (a short branch off a ridge), short islands and broken ridges are noise of the
// binarisation, not minutiae: both ends of such a piece go.
void removeFalseMinutiae(std::vector<Candidate> &candidates, const Skeleton &skeleton)
{
    for (int pass = 0; pass < MaxCleanupPasses; ++pass) {
        for (Candidate &candidate : candidates) {
            if (candidate.removed || candidate.type != Minutia::Type::Ending)
                continue;
            const std::vector<cv::Point> branches = skeleton.branches(candidate.at);
            if (branches.empty())
                continue;
            // Walks up to 12 steps along the ending's ridge. Meeting a junction means a spur;
            // meeting an ending means a short piece.
            const Skeleton::Trace trace = skeleton.follow(candidate.at, branches.front(), SpurLength);
            if (!trace.junction && !trace.ending)
                continue;
            candidate.removed = true;
            // Also drops the candidate at the far end of that piece, if one lies within 2.5 px.
            if (Candidate *other = nearestActive(candidates, trace.end, 2.5))
                other->removed = true;
        }
    }
    // Any two survivors closer than 8 px both go; once i is removed, it is skipped in later pairs.
    for (size_t i = 0; i < candidates.size(); ++i) {
        for (size_t j = i + 1; j < candidates.size(); ++j) {
            if (!candidates[i].removed && !candidates[j].removed
                && cv::norm(candidates[i].at - candidates[j].at) < CloseMinutiae) {
                candidates[i].removed = true;
                candidates[j].removed = true;
            }
        }
    }
}

// The ridge's direction at the minutia, pointing into the ridge for an ending and between
// the two branches for a bifurcation, so that either reading of the same spot agrees.
std::optional<double> directionOf(const Candidate &candidate, const Skeleton &skeleton, double ridge)
{
    std::vector<double> angles;
    for (const cv::Point &branch : skeleton.branches(candidate.at)) {
        // Each branch's direction is the vector from the minutia to where a 10-step walk stops.
        const Skeleton::Trace trace = skeleton.follow(candidate.at, branch, TraceLength);
        const cv::Point d = trace.end - candidate.at;
        angles.push_back(std::atan2(double(d.y), double(d.x)));
    }
    double traced = 0;
    if (candidate.type == Minutia::Type::Ending && angles.size() == 1) {
        traced = angles[0];
    } else if (candidate.type == Minutia::Type::Bifurcation && angles.size() == 3) {
        // For a bifurcation, the two branches with the closest directions are averaged as unit
        // vectors, giving the bisector between them.
        size_t a = 0, b = 1;
        double closest = 4 * std::numbers::pi;
        for (size_t i = 0; i < 3; ++i) {
            for (size_t j = i + 1; j < 3; ++j) {
                if (angleDistance(angles[i], angles[j]) < closest) {
                    closest = angleDistance(angles[i], angles[j]);
                    a = i;
                    b = j;
                }
            }
        }
        traced = std::atan2(std::sin(angles[a]) + std::sin(angles[b]), std::cos(angles[a]) + std::cos(angles[b]));
    } else {
        return std::nullopt;
    }
    // Keeps the orientation in [0, pi) or turns it by pi to lie within 90° of the traced
    // direction: ridge 0.2 with traced 3.0 gives 0.2+pi.
    return angleDistance(ridge, traced) <= std::numbers::pi / 2 ? ridge : ridge + std::numbers::pi;
}

// Grades by the mask's mean coherence together with the minutia count: 0.5 coherence with 30
// minutiae gives Medium.
int templateQuality(const cv::Mat &coherence, const cv::Mat &mask, size_t minutiae)
{
    const double meanCoherence = cv::mean(coherence, mask)[0];
    if (meanCoherence >= 0.6 && minutiae >= 25)
        return int(Quality::High);
    if (meanCoherence >= 0.45 && minutiae >= 15)
        return int(Quality::Medium);
    return int(Quality::Low);
}

} // namespace

MinutiaeTemplate findMinutiae(const FingerImage &image500)
{
    const cv::Mat grey(image500.height, image500.width, CV_8U, const_cast<char *>(image500.pixels.constData()));
    cv::Mat deviation;
    const cv::Mat image = normalised(grey, deviation);
    const Fields fields = orientationField(image);
    const cv::Mat mask = foreground(deviation, fields);

    MinutiaeTemplate result;
    result.width = grey.cols;
    result.height = grey.rows;
    // With no print found, the template keeps only its size and no minutiae.
    if (cv::countNonZero(mask) == 0)
        return result;

    // Positive enhanced response counts as ridge, but only inside the print.
    const cv::Mat ridges = (enhanced(image, fields) > 0) & mask;
    const Skeleton skeleton(skeletonOf(ridges));

    cv::Mat inner;
    // Eroding by a 29-pixel disc keeps candidates about 14 px or more inside the print.
    cv::erode(mask, inner,
              cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * BorderMargin + 1, 2 * BorderMargin + 1)));
    // Also blanks a band along the image's frame, where the print reaches the image edge.
    cv::rectangle(inner, cv::Rect(0, 0, inner.cols, inner.rows), 0, BorderMargin);

    std::vector<Candidate> candidates = candidatesOn(skeleton, inner);
    removeFalseMinutiae(candidates, skeleton);
    for (const Candidate &candidate : candidates) {
        if (candidate.removed)
            continue;
        const std::optional<double> direction =
            directionOf(candidate, skeleton, fields.orientation.at<float>(candidate.at));
        if (!direction)
            continue;
        Minutia minutia;
        minutia.x = quint16(candidate.at.x);
        minutia.y = quint16(candidate.at.y);
        minutia.angle = Minutia::angleFromRadians(*direction);
        minutia.type = candidate.type;
        // Coherence as a percentage: 0.873 becomes 87.
        minutia.quality = quint8(std::clamp(int(std::lround(fields.coherence.at<float>(candidate.at) * 100)), 0, 100));
        result.minutiae.push_back(minutia);
    }
    // Over the cap, the highest-quality minutiae are kept; the stable sort keeps scan order among
    // equals.
    if (result.minutiae.size() > size_t(MinutiaeTemplate::MaxMinutiae)) {
        std::stable_sort(result.minutiae.begin(), result.minutiae.end(),
                         [](const Minutia &a, const Minutia &b) { return a.quality > b.quality; });
        result.minutiae.resize(MinutiaeTemplate::MaxMinutiae);
    }
    result.quality = templateQuality(fields.coherence, mask, result.minutiae.size());
    return result;
}

Extraction extractTemplate(const FingerImage &image)
{
    Extraction extraction;
    // NullParameter also covers a buffer whose size is not width*height.
    if (!image.hasPixels()) {
        extraction.code = Result::NullParameter;
        return extraction;
    }
    // Size and resolution are checked on the input, before rescaling.
    if (image.width < MinImageSide || image.height < MinImageSide || image.width > MaxImageSide
        || image.height > MaxImageSide) {
        extraction.code = Result::ImageSize;
        return extraction;
    }
    if (image.resolution < MinResolution || image.resolution > MaxResolution) {
        extraction.code = Result::ImageResolution;
        return extraction;
    }
    const cv::Mat scaled = rescaledTo500(image);
    FingerImage at500;
    at500.width = scaled.cols;
    at500.height = scaled.rows;
    at500.resolution = TargetResolution;
    // Copies the rescaled pixels; the clone or resize output is continuous, so total() bytes cover
    // the whole image.
    at500.pixels = QByteArray(reinterpret_cast<const char *>(scaled.data), qsizetype(scaled.total()));
    extraction.features = findMinutiae(at500);
    // Too few minutiae fail the extraction, but the features found stay in the result.
    if (extraction.features.minutiae.size() < size_t(MinMinutiae)) {
        extraction.code = Result::ExtractionFailed;
        return extraction;
    }
    // On success the code is the template's quality, and only then are the encoded bytes filled.
    extraction.code = extraction.features.quality;
    extraction.bytes = extraction.features.encode();
    return extraction;
}

} // namespace biometrics::engine
