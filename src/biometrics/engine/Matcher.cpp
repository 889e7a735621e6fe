#include "biometrics/engine/Matcher.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <numeric>
#include <span>
#include <type_traits>

namespace biometrics::engine {

namespace {

// Cylinder geometry and contributions.
constexpr int CellsPerSide = 8;
constexpr int Directions = 6;
constexpr int WordsPerLayer = (CellsPerSide * CellsPerSide + 63) / 64;
constexpr int WordsPerCylinder = WordsPerLayer * (1 + Directions);
constexpr double Radius = 70.0;
constexpr double CellSize = 2 * Radius / CellsPerSide;
constexpr double SigmaSpace = 28.0 / 3.0;
constexpr double SigmaDirection = 2 * std::numbers::pi / 9;
constexpr double DirectionStep = 2 * std::numbers::pi / Directions;
constexpr double BitThreshold = 0.01;
constexpr double HullMargin = 50.0;
constexpr double MinValidCells = 0.75;
constexpr int MinNeighbours = 2;
constexpr double MinMatchableCells = 0.6;
// How far a neighbour may lie from a cell's centre and still count, with a margin.
constexpr double CellReach = 3 * SigmaSpace + 0.5;

// How many pairs the score averages: more when both fingers show more minutiae.
constexpr int MinPairsAveraged = 4;
constexpr int MaxPairsAveraged = 12;
constexpr double PairsMidpoint = 20.0;
constexpr double PairsSlope = 0.4;

// Relaxation of the chosen pairs.
constexpr int MaxRelaxedPairs = 30;
constexpr size_t PairsSearched = 4;
constexpr float MinPairSimilarity = 0.35f;
constexpr double MinLocalSimilarity = 0.5;
constexpr int FirstLook = 12;
constexpr double FirstLookSimilarity = 0.5;
constexpr int RelaxationRounds = 5;
constexpr double RelaxationWeight = 0.5;
constexpr double DistanceMidpoint = 5.0, DistanceSlope = -8.0 / 5.0;
constexpr double AngleMidpoint = std::numbers::pi / 12, AngleSlope = -30.0;

double wrapped(double angle) // to [-pi, pi)
{
    return angle - 2 * std::numbers::pi * std::floor((angle + std::numbers::pi) / (2 * std::numbers::pi));
}

constexpr double squared(double d)
{
    return d * d;
}

double sigmoid(double value, double midpoint, double slope)
{
    return 1.0 / (1.0 + std::exp(-slope * (value - midpoint)));
}

// The share of a normal distribution of angles that falls in one direction's sector.
double directionShare(double offset)
{
    const double scale = SigmaDirection * std::numbers::sqrt2;
    return 0.5 * (std::erf((offset + DirectionStep / 2) / scale) - std::erf((offset - DirectionStep / 2) / scale));
}

using DirectionShares = std::array<double, Directions>;

// The shares of a neighbour's direction in each direction of a cylinder, for every pair of
// minutia directions (256 steps each), worked out once.
const DirectionShares &directionShares(quint8 own, quint8 neighbour)
{
    constexpr int Steps = 256;
    static const std::vector<DirectionShares> table = [] {
        std::vector<DirectionShares> shares(Steps * Steps);
        Minutia a, b;
        for (int i = 0; i < Steps; ++i) {
            a.angle = quint8(i);
            for (int t = 0; t < Steps; ++t) {
                b.angle = quint8(t);
                const double turn = wrapped(a.radians() - b.radians());
                for (int k = 0; k < Directions; ++k)
                    shares[size_t(i * Steps + t)][size_t(k)] =
                        directionShare(wrapped(-std::numbers::pi + (k + 0.5) * DirectionStep - turn));
            }
        }
        return shares;
    }();
    return table[size_t(own) * Steps + neighbour];
}

const std::array<float, CellsPerSide * CellsPerSide * Directions + 1> &squareRoots()
{
    static const auto table = [] {
        std::array<float, CellsPerSide * CellsPerSide * Directions + 1> roots{};
        for (size_t i = 0; i < roots.size(); ++i)
            roots[i] = float(std::sqrt(double(i)));
        return roots;
    }();
    return table;
}

int cellsInCircle()
{
    static const int count = [] {
        int inside = 0;
        for (int i = 0; i < CellsPerSide; ++i) {
            for (int j = 0; j < CellsPerSide; ++j) {
                const double u = (i + 0.5 - CellsPerSide / 2.0) * CellSize;
                const double v = (j + 0.5 - CellsPerSide / 2.0) * CellSize;
                inside += u * u + v * v <= Radius * Radius;
            }
        }
        return inside;
    }();
    return count;
}

struct Neighbour
{
    double x, y;
    const DirectionShares *share;
    std::uint64_t cells; // the cells it may reach, and more
};

static_assert(CellsPerSide * CellsPerSide <= 64, "a cylinder's cells are the bits of one word");

// The cells of a cylinder (position and direction) whose centres may lie within reach of a
// point, with a margin far above rounding: a box around it in the cylinder's own frame.
std::uint64_t cellsNear(double dx, double dy, double c, double s, double reach)
{
    const double along = dx * c + dy * s, across = dy * c - dx * s;
    const auto span = [reach](double at) {
        const double first = std::ceil((at - reach) * (1 / CellSize) + CellsPerSide / 2.0 - 0.5);
        const double last = std::floor((at + reach) * (1 / CellSize) + CellsPerSide / 2.0 - 0.5);
        return std::pair(int(std::max(first, 0.0)), int(std::min(last, CellsPerSide - 1.0)));
    };
    const auto [firstCol, lastCol] = span(along);
    const auto [firstRow, lastRow] = span(across);
    if (firstCol > lastCol)
        return 0;
    const std::uint64_t colBits = ((std::uint64_t(1) << (lastCol - firstCol + 1)) - 1) << firstCol;
    std::uint64_t cells = 0;
    for (int row = firstRow; row <= lastRow; ++row)
        cells |= colBits << (row * CellsPerSide);
    return cells;
}

// Per cell of a cylinder, the neighbours that may reach it, in the neighbours' order.
class CellNeighbours
{
public:
    void fill(const std::vector<Neighbour> &neighbours)
    {
        m_stride = neighbours.size();
        m_indices.resize(m_counts.size() * m_stride);
        m_counts.fill(0);
        for (size_t k = 0; k < neighbours.size(); ++k) {
            for (std::uint64_t cells = neighbours[k].cells; cells != 0; cells &= cells - 1) {
                const auto cell = size_t(std::countr_zero(cells));
                m_indices[cell * m_stride + m_counts[cell]++] = std::uint32_t(k);
            }
        }
    }

    std::span<const std::uint32_t> of(int cell) const
    {
        return {m_indices.data() + size_t(cell) * m_stride, m_counts[size_t(cell)]};
    }

private:
    std::array<size_t, CellsPerSide * CellsPerSide> m_counts{};
    std::vector<std::uint32_t> m_indices;
    size_t m_stride = 0;
};

// Local similarity of one cylinder with each of count others: 0 where too few cells are
// valid in both. Compiled for the processor's population count where it has one.
__attribute__((target_clones("popcnt", "default"))) void
similarityRow(const std::uint64_t *a, const std::uint64_t *others, int count, int minMatchable, float *out)
{
    const auto &root = squareRoots();
    for (int i = 0; i < count; ++i) {
        const std::uint64_t *b = others + size_t(i) * WordsPerCylinder;
        std::array<std::uint64_t, WordsPerLayer> both;
        int matchable = 0;
        for (int w = 0; w < WordsPerLayer; ++w) {
            both[size_t(w)] = a[w] & b[w];
            matchable += std::popcount(both[size_t(w)]);
        }
        if (matchable < minMatchable) {
            out[i] = 0.0f;
            continue;
        }
        int differing = 0, inA = 0, inB = 0;
        for (int layer = 1; layer <= Directions; ++layer) {
            for (int w = 0; w < WordsPerLayer; ++w) {
                const std::uint64_t x = a[layer * WordsPerLayer + w] & both[size_t(w)];
                const std::uint64_t y = b[layer * WordsPerLayer + w] & both[size_t(w)];
                differing += std::popcount(x ^ y);
                inA += std::popcount(x);
                inB += std::popcount(y);
            }
        }
        const float norms = root[size_t(inA)] + root[size_t(inB)];
        out[i] = norms > 0 ? 1.0f - root[size_t(differing)] / norms : 0.0f;
    }
}

// Whether points lie farther than the margin outside the print's outline (a convex hull).
// Plain cases are decided on the outline's edges; a point within a hair of the margin, or any
// point of an outline without area, is left to OpenCV's test, which decides it as it always has.
class OutlineMargin
{
public:
    explicit OutlineMargin(std::vector<cv::Point2f> hull) : m_hull(std::move(hull))
    {
        double twiceArea = 0;
        for (size_t i = 0; i < m_hull.size(); ++i) {
            const cv::Point2f &a = m_hull[i], &b = m_hull[(i + 1) % m_hull.size()];
            twiceArea += double(a.x) * b.y - double(b.x) * a.y;
        }
        if (std::abs(twiceArea) < 1)
            return;
        // Inside is where every edge's signed distance is positive.
        const double turn = twiceArea > 0 ? 1 : -1;
        for (size_t i = 0; i < m_hull.size(); ++i) {
            const cv::Point2f &a = m_hull[i], &b = m_hull[(i + 1) % m_hull.size()];
            const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
            m_edges.push_back({a.x, a.y, dx, dy, turn / std::hypot(dx, dy)});
        }
    }

    // The points asked about next lie within the radius of (x, y): only the edges whose lines
    // pass within it can have them outside.
    void focus(double x, double y, double radius)
    {
        m_near.clear();
        for (const Edge &e : m_edges) {
            if (e.signedDistance(x, y) <= radius + Hair)
                m_near.push_back(e);
        }
    }

    // Whether no point of the focused disc can be beyond.
    bool focusInside() const { return m_hull.empty() || (!m_edges.empty() && m_near.empty()); }

    // For a point of the focused disc.
    bool beyond(cv::Point2f point) const
    {
        if (m_hull.empty())
            return false;
        if (m_edges.empty())
            return openCvBeyond(point);
        // Beyond the farthest edge line: a least distance to the outline.
        double outside = -std::numeric_limits<double>::infinity();
        for (const Edge &e : m_near)
            outside = std::max(outside, -e.signedDistance(point.x, point.y));
        if (outside <= 0)
            return false;
        if (outside > HullMargin + Hair)
            return true;
        // The outline's nearest point to a point outside lies on an edge whose line has the
        // point outside, one of the near edges.
        double least = std::numeric_limits<double>::infinity();
        for (const Edge &e : m_near) {
            const double along =
                std::clamp(((point.x - e.x) * e.dx + (point.y - e.y) * e.dy) / (e.dx * e.dx + e.dy * e.dy), 0.0, 1.0);
            least = std::min(least, squared(point.x - (e.x + along * e.dx)) + squared(point.y - (e.y + along * e.dy)));
        }
        if (least < squared(HullMargin - Hair))
            return false;
        if (least > squared(HullMargin + Hair))
            return true;
        return openCvBeyond(point);
    }

private:
    // Far above the rounding of OpenCV's float arithmetic, far below a cell.
    static constexpr double Hair = 0.01;

    struct Edge
    {
        double x, y, dx, dy;
        double scale; // a cross product times scale: the signed distance from the edge's line

        double signedDistance(double px, double py) const { return (dx * (py - y) - dy * (px - x)) * scale; }
    };

    // Farther than the margin outside; the distance is measured only for points outside.
    bool openCvBeyond(cv::Point2f point) const
    {
        return cv::pointPolygonTest(m_hull, point, false) < 0
               && cv::pointPolygonTest(m_hull, point, true) < -HullMargin;
    }

    std::vector<cv::Point2f> m_hull;
    std::vector<Edge> m_edges; // none when the outline has no area
    std::vector<Edge> m_near;
};

} // namespace

std::shared_ptr<const PreparedTemplate> PreparedTemplate::prepare(const MinutiaeTemplate &features)
{
    auto prepared = std::make_shared<PreparedTemplate>();
    const std::vector<Minutia> &minutiae = features.minutiae;
    prepared->m_minutiaCount = int(minutiae.size());
    prepared->reserve(minutiae.size());

    std::vector<cv::Point2f> points;
    for (const Minutia &m : minutiae)
        points.emplace_back(float(m.x), float(m.y));
    std::vector<cv::Point2f> hull;
    if (points.size() >= 3)
        cv::convexHull(points, hull);
    OutlineMargin outline(std::move(hull));
    const int required = int(std::ceil(MinValidCells * cellsInCircle()));
    const double reach = Radius + 3 * SigmaSpace;

    std::vector<Neighbour> neighbours;
    neighbours.reserve(minutiae.size());
    CellNeighbours reaching;
    for (size_t i = 0; i < minutiae.size(); ++i) {
        const Minutia &m = minutiae[i];
        const double angle = m.radians();
        const double c = std::cos(angle), s = std::sin(angle);
        neighbours.clear();
        int close = 0;
        for (size_t t = 0; t < minutiae.size(); ++t) {
            // Exact: the coordinates are whole pixels.
            const double d2 = squared(minutiae[t].x - m.x) + squared(minutiae[t].y - m.y);
            if (t == i || d2 > squared(reach))
                continue;
            close += d2 <= squared(Radius);
            neighbours.push_back({double(minutiae[t].x), double(minutiae[t].y),
                                  &directionShares(m.angle, minutiae[t].angle),
                                  cellsNear(minutiae[t].x - m.x, minutiae[t].y - m.y, c, s, CellReach)});
        }
        if (close < MinNeighbours)
            continue;

        std::array<std::uint64_t, WordsPerCylinder> words{};
        int valid = 0;
        outline.focus(m.x, m.y, Radius);
        const bool allInside = outline.focusInside();
        reaching.fill(neighbours);
        for (int row = 0; row < CellsPerSide; ++row) {
            for (int col = 0; col < CellsPerSide; ++col) {
                const double u = (col + 0.5 - CellsPerSide / 2.0) * CellSize;
                const double v = (row + 0.5 - CellsPerSide / 2.0) * CellSize;
                if (u * u + v * v > Radius * Radius)
                    continue;
                const double px = m.x + u * c - v * s, py = m.y + u * s + v * c;
                if (!allInside && outline.beyond(cv::Point2f(float(px), float(py))))
                    continue;
                const int cell = row * CellsPerSide + col;
                const std::uint64_t bit = std::uint64_t(1) << (cell % 64);
                words[size_t(cell / 64)] |= bit;
                ++valid;
                std::array<double, Directions> sums{};
                for (std::uint32_t index : reaching.of(cell)) {
                    const Neighbour &n = neighbours[index];
                    const double d2 = (n.x - px) * (n.x - px) + (n.y - py) * (n.y - py);
                    if (d2 > 9 * SigmaSpace * SigmaSpace)
                        continue;
                    const double space =
                        std::exp(-d2 / (2 * SigmaSpace * SigmaSpace)) / (SigmaSpace * std::sqrt(2 * std::numbers::pi));
                    for (int k = 0; k < Directions; ++k)
                        sums[size_t(k)] += space * (*n.share)[size_t(k)];
                }
                for (int k = 0; k < Directions; ++k) {
                    if (sums[size_t(k)] >= BitThreshold)
                        words[size_t((1 + k) * WordsPerLayer + cell / 64)] |= bit;
                }
            }
        }
        if (valid < required)
            continue;
        prepared->m_minutia.push_back(int(i));
        prepared->m_x.push_back(float(m.x));
        prepared->m_y.push_back(float(m.y));
        prepared->m_angle.push_back(float(angle));
        prepared->m_cos.push_back(float(c));
        prepared->m_sin.push_back(float(s));
        prepared->m_words.insert(prepared->m_words.end(), words.begin(), words.end());
    }
    prepared->orderFromCentre();
    return prepared;
}

void PreparedTemplate::reserve(size_t cylinders)
{
    m_minutia.reserve(cylinders);
    m_x.reserve(cylinders);
    m_y.reserve(cylinders);
    m_angle.reserve(cylinders);
    m_cos.reserve(cylinders);
    m_sin.reserve(cylinders);
    m_words.reserve(cylinders * WordsPerCylinder);
}

// Cylinders near the middle of the print come first: they are the likeliest to lie where
// two impressions overlap, so a comparison can look at them first.
void PreparedTemplate::orderFromCentre()
{
    const size_t n = m_minutia.size();
    if (n == 0)
        return;
    double cx = 0, cy = 0;
    for (size_t i = 0; i < n; ++i) {
        cx += m_x[i];
        cy += m_y[i];
    }
    cx /= double(n);
    cy /= double(n);
    std::vector<size_t> order(n);
    std::vector<double> distance(n);
    for (size_t i = 0; i < n; ++i) {
        order[i] = i;
        distance[i] = std::hypot(m_x[i] - cx, m_y[i] - cy);
    }
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return distance[a] < distance[b]; });
    const auto reordered = [&order](const auto &values) {
        std::remove_cvref_t<decltype(values)> result;
        result.reserve(order.size());
        for (size_t i : order)
            result.push_back(values[i]);
        return result;
    };
    m_minutia = reordered(m_minutia);
    m_x = reordered(m_x);
    m_y = reordered(m_y);
    m_angle = reordered(m_angle);
    m_cos = reordered(m_cos);
    m_sin = reordered(m_sin);
    std::vector<std::uint64_t> words;
    words.reserve(m_words.size());
    for (size_t i : order)
        words.insert(words.end(), m_words.begin() + std::ptrdiff_t(i * WordsPerCylinder),
                     m_words.begin() + std::ptrdiff_t((i + 1) * WordsPerCylinder));
    m_words = std::move(words);
}

Comparison::Comparison(const PreparedTemplate &query, const PreparedTemplate &candidate, int rotationTolerance)
{
    const int usable = std::min(query.cylinderCount(), candidate.cylinderCount());
    if (usable < MinPairsAveraged)
        return;
    const double share = sigmoid(usable, PairsMidpoint, PairsSlope);
    const int averaged = MinPairsAveraged + int(std::lround(share * (MaxPairsAveraged - MinPairsAveraged)));
    const std::vector<Pair> pairs = bestPairs(query, candidate, rotationTolerance, averaged);
    if (int(pairs.size()) < MinPairsAveraged)
        return;
    // Fingers whose best local pairs are plainly unlike stop here, before the costlier part.
    const int best = std::min(averaged, int(pairs.size()));
    double local = 0;
    for (int i = 0; i < best; ++i)
        local += pairs[size_t(i)].similarity;
    if (local / best < MinLocalSimilarity)
        return;
    m_score = std::clamp(int(std::lround(MaxScore * relaxed(query, candidate, pairs, averaged))), 0, MaxScore);
}

// Every cylinder pair's similarity, then greedily the most similar pairs that use each
// minutia once, as many as the smaller finger has cylinders. None when even the best pair of
// each query cylinder cannot reach the least local similarity worth relaxing.
std::vector<Comparison::Pair> Comparison::bestPairs(const PreparedTemplate &query, const PreparedTemplate &candidate,
                                                    int rotationTolerance, int averaged) const
{
    const int minMatchable = int(std::ceil(MinMatchableCells * cellsInCircle()));
    const double minCosine =
        std::cos(std::clamp(rotationTolerance, 0, FullRotation) * std::numbers::pi / FullRotation) - 1e-6;
    const bool anyTurn = rotationTolerance >= FullRotation;
    const int columns = candidate.cylinderCount();
    // Scratch space of the thread, kept between comparisons.
    thread_local std::vector<float> row, rowBest;
    thread_local std::vector<Pair> all;
    row.resize(size_t(columns));
    rowBest.assign(size_t(query.cylinderCount()), 0.0f);
    all.clear();
    for (int a = 0; a < query.cylinderCount(); ++a) {
        similarityRow(query.m_words.data() + size_t(a) * WordsPerCylinder, candidate.m_words.data(), columns,
                      minMatchable, row.data());
        for (int b = 0; b < columns; ++b) {
            const bool turnAllowed = anyTurn
                                     || query.m_cos[size_t(a)] * candidate.m_cos[size_t(b)]
                                                + query.m_sin[size_t(a)] * candidate.m_sin[size_t(b)]
                                            >= minCosine;
            if (row[size_t(b)] > MinPairSimilarity && turnAllowed) {
                all.push_back({row[size_t(b)], a, b});
                rowBest[size_t(a)] = std::max(rowBest[size_t(a)], row[size_t(b)]);
            }
        }
        // The central cylinders first: a finger none of whose central cylinders finds a
        // fair partner is another finger, and the rest is not worth comparing.
        if (a + 1 == FirstLook
            && std::accumulate(rowBest.begin(), rowBest.begin() + FirstLook, 0.0) < FirstLookSimilarity * FirstLook)
            return {};
    }
    const size_t counted = std::min(rowBest.size(), size_t(averaged));
    std::nth_element(rowBest.begin(), rowBest.begin() + std::ptrdiff_t(counted) - 1, rowBest.end(), std::greater<>());
    double bound = 0;
    for (size_t i = 0; i < counted; ++i)
        bound += rowBest[i];
    if (bound < MinLocalSimilarity * double(counted))
        return {};

    const size_t wanted = size_t(std::min({query.cylinderCount(), candidate.cylinderCount(), MaxRelaxedPairs}));
    const auto moreSimilar = [](const Pair &x, const Pair &y) { return x.similarity > y.similarity; };
    // The one-to-one pairs worth having are among the most similar few.
    const size_t sorted = std::min(all.size(), wanted * PairsSearched);
    std::nth_element(all.begin(), all.begin() + std::ptrdiff_t(sorted), all.end(), moreSimilar);
    std::sort(all.begin(), all.begin() + std::ptrdiff_t(sorted), moreSimilar);
    std::vector<bool> usedA(size_t(query.cylinderCount())), usedB(size_t(candidate.cylinderCount()));
    std::vector<Pair> chosen;
    for (size_t i = 0; i < sorted && chosen.size() < wanted; ++i) {
        const Pair &pair = all[i];
        if (usedA[size_t(pair.a)] || usedB[size_t(pair.b)])
            continue;
        usedA[size_t(pair.a)] = usedB[size_t(pair.b)] = true;
        chosen.push_back(pair);
    }
    return chosen;
}

double Comparison::relaxed(const PreparedTemplate &query, const PreparedTemplate &candidate,
                           const std::vector<Pair> &pairs, int pairsToAverage)
{
    const size_t n = pairs.size();
    // How well two pairs agree: the same distance between their minutiae, the same turn
    // between their directions, the same angle to the line joining them.
    std::vector<double> agreement(n * n, 0.0);
    for (size_t t = 0; t < n; ++t) {
        const int a1 = pairs[t].a, b1 = pairs[t].b;
        for (size_t k = t + 1; k < n; ++k) {
            const int a2 = pairs[k].a, b2 = pairs[k].b;
            const double dxA = query.m_x[size_t(a2)] - query.m_x[size_t(a1)];
            const double dyA = query.m_y[size_t(a2)] - query.m_y[size_t(a1)];
            const double dxB = candidate.m_x[size_t(b2)] - candidate.m_x[size_t(b1)];
            const double dyB = candidate.m_y[size_t(b2)] - candidate.m_y[size_t(b1)];
            const double distance = std::abs(std::hypot(dxA, dyA) - std::hypot(dxB, dyB));
            const double turnA = wrapped(query.m_angle[size_t(a1)] - query.m_angle[size_t(a2)]);
            const double turnB = wrapped(candidate.m_angle[size_t(b1)] - candidate.m_angle[size_t(b2)]);
            const double towardsA = wrapped(query.m_angle[size_t(a1)] - std::atan2(dyA, dxA));
            const double towardsB = wrapped(candidate.m_angle[size_t(b1)] - std::atan2(dyB, dxB));
            const double value = sigmoid(distance, DistanceMidpoint, DistanceSlope)
                                 * sigmoid(std::abs(wrapped(turnA - turnB)), AngleMidpoint, AngleSlope)
                                 * sigmoid(std::abs(wrapped(towardsA - towardsB)), AngleMidpoint, AngleSlope);
            agreement[t * n + k] = agreement[k * n + t] = value;
        }
    }
    std::vector<double> current(n), next(n);
    for (size_t t = 0; t < n; ++t)
        current[t] = pairs[t].similarity;
    for (int round = 0; round < RelaxationRounds; ++round) {
        for (size_t t = 0; t < n; ++t) {
            double support = 0;
            for (size_t k = 0; k < n; ++k)
                support += agreement[t * n + k] * current[k];
            next[t] = RelaxationWeight * current[t] + (1 - RelaxationWeight) * support / double(n - 1);
        }
        std::swap(current, next);
    }
    // The pairs that kept most of their similarity carry the score.
    std::vector<size_t> order(n);
    for (size_t t = 0; t < n; ++t)
        order[t] = t;
    const size_t kept = std::min(n, size_t(pairsToAverage));
    std::partial_sort(order.begin(), order.begin() + std::ptrdiff_t(kept), order.end(), [&](size_t x, size_t y) {
        return current[x] / pairs[x].similarity > current[y] / pairs[y].similarity;
    });
    double sum = 0;
    for (size_t i = 0; i < kept; ++i) {
        sum += current[order[i]];
        m_matched.push_back(query.m_minutia[size_t(pairs[order[i]].a)]);
    }
    return sum / double(kept);
}

} // namespace biometrics::engine
