/*
 * Supplies synthetic fingerprint templates to the benchmarks. loadOrMake returns fingers ×
 * impressions templates, stored finger by finger at index finger * impressions + impression. It
 * reads them from a versioned cache file named after both counts, or extracts them from seeded
 * synthetic impressions in parallel through parallelFor and writes the cache back. variantOf turns
 * one template into another finger's by distorting its minutiae with a generator seeded from its
 * argument, so the same template and seed give the same variant.
 */
#include "fingerbench/FingerSet.h"

#include "biometrics/engine/Extractor.h"
#include "biometrics/engine/MinutiaeTemplate.h"
#include "support/fingerprints/SyntheticFinger.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <opencv2/core.hpp>
#include <random>
#include <thread>

namespace fingerbench {

namespace {

// Written first in the cache; a file holding any other number is ignored and remade.
constexpr quint32 CacheVersion = 1;

double uniform(std::mt19937 &random, double low, double high)
{
    // random() yields a 32-bit value, and dividing by 2^32 maps it into [0, 1), so the result lies
    // in [low, high); 2147483648 gives the midpoint.
    return low + (high - low) * (double(random()) / 4294967296.0);
}

} // namespace

void parallelFor(int count, const std::function<void(int)> &work)
{
    // Each thread claims the next index atomically until count is reached, so every index runs
    // once; work must allow concurrent calls with different indices. hardware_concurrency() may
    // return 0, and max() still gives one thread.
    std::atomic<int> next{0};
    std::vector<std::thread> threads;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned t = 0; t < cores; ++t)
        threads.emplace_back([&] {
            for (int i = next++; i < count; i = next++)
                work(i);
        });
    for (std::thread &thread : threads)
        thread.join();
}

FingerSet FingerSet::loadOrMake(const QString &dataFolder, int fingers, int impressions)
{
    FingerSet set;
    set.m_fingers = fingers;
    set.m_impressions = impressions;
    const QString path =
        QDir(dataFolder).filePath(QStringLiteral("fingers-%1x%2.templates").arg(fingers).arg(impressions));
    QFile cached(path);
    if (cached.open(QIODevice::ReadOnly)) {
        QDataStream in(&cached);
        quint32 version = 0;
        in >> version;
        if (version == CacheVersion) {
            set.m_templates.resize(size_t(fingers * impressions));
            for (QByteArray &bytes : set.m_templates)
                in >> bytes;
            // A short or damaged file leaves the stream not Ok and falls through to making the set
            // afresh.
            if (in.status() == QDataStream::Ok)
                return set;
        }
    }
    std::fprintf(stderr, "==> making %d synthetic fingers with %d impressions each (cached in %s)\n", fingers,
                 impressions, qPrintable(path));
    // Also discards whatever a failed cache read left behind; the vector is sized before the
    // threads start, and each thread writes only its own slots.
    set.m_templates.assign(size_t(fingers * impressions), {});
    // One finger per core: OpenCV's own threads would only get in the way.
    const int openCvThreads = cv::getNumThreads();
    cv::setNumThreads(1);
    parallelFor(fingers, [&](int finger) {
        // Finger f is seeded with f + 1, and its impression i with (f + 1) * 100 + i; for example,
        // finger 2, impression 3 gives seeds 3 and 303.
        const testing_support::SyntheticFinger made(quint32(finger + 1));
        for (int i = 0; i < impressions; ++i) {
            const auto extraction =
                biometrics::engine::extractTemplate(made.impression(quint32((finger + 1) * 100 + i)));
            set.m_templates[size_t(finger * impressions + i)] = extraction.bytes;
        }
    });
    cv::setNumThreads(openCvThreads);
    QDir().mkpath(dataFolder);
    // QSaveFile replaces the file only on commit(); if it cannot be opened, no cache is written,
    // but the set is still returned.
    QSaveFile out(path);
    if (out.open(QIODevice::WriteOnly)) {
        QDataStream stream(&out);
        stream << CacheVersion;
        for (const QByteArray &bytes : set.m_templates)
            stream << bytes;
        out.commit();
    }
    return set;
}

QByteArray variantOf(const QByteArray &templateBytes, quint32 seed)
{
    using biometrics::engine::Minutia;
    const auto parsed = biometrics::engine::parseTemplate(templateBytes);
    // A template that cannot be parsed yields an empty array.
    if (!parsed.value)
        return {};
    biometrics::engine::MinutiaeTemplate features = *parsed.value;
    std::mt19937 random(seed);
    const bool mirrored = random() % 2 == 0;
    // Every direction turned by the same amount: the neighbours keep their distances and
    // relative directions but lie elsewhere as seen from each minutia.
    const double turn = uniform(random, 0.9, 2 * std::numbers::pi - 0.9);
    // Each axis is stretched by up to 12% either way about the image centre.
    const double stretchX = uniform(random, 0.88, 1.12), stretchY = uniform(random, 0.88, 1.12);
    // A bend: a smooth displacement from four random waves.
    const double bendX = uniform(random, 8, 16), bendY = uniform(random, 8, 16);
    const double phaseX = uniform(random, 0, 6.3), phaseY = uniform(random, 0, 6.3);
    const double centreX = features.width / 2.0, centreY = features.height / 2.0;
    std::vector<Minutia> kept;
    for (Minutia m : features.minutiae) {
        // About 12% of the minutiae are dropped.
        if (uniform(random, 0, 1) < 0.12)
            continue;
        // Example: m.x = 300 with centre 200 and stretch 1.1 gives 310 before the bend, which adds
        // 8 to 16 pixels along a sine of period 2π·70 ≈ 440 pixels, plus up to 2 pixels of jitter.
        double x =
            centreX + stretchX * (m.x - centreX) + bendX * std::sin(m.y / 70.0 + phaseX) + uniform(random, -2, 2);
        const double y =
            centreY + stretchY * (m.y - centreY) + bendY * std::sin(m.x / 70.0 + phaseY) + uniform(random, -2, 2);
        double angle = m.radians() + turn;
        if (mirrored) {
            // Mirroring flips x about the image width and reflects the angle to π − angle.
            x = features.width - 1 - x;
            angle = std::numbers::pi - angle;
        }
        // Points pushed off the image are dropped, which keeps the quint16 conversions below in
        // range.
        if (x < 0 || y < 0 || x >= features.width || y >= features.height)
            continue;
        m.x = quint16(x);
        m.y = quint16(y);
        m.angle = Minutia::angleFromRadians(angle);
        kept.push_back(m);
    }
    features.minutiae = kept;
    return features.encode();
}

} // namespace fingerbench
