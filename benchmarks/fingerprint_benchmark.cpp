// Accuracy and speed of the fingerprint engine on synthetic fingers: matching error rates
// over all genuine and impostor pairs, identification in search sets of two sizes, times
// of extraction and identification, and the memory of a process holding the large set.
// Prints one table ending with the summary line.

#include "biometrics/ParallelSearch.h"
#include "biometrics/TemplateBuffers.h"
#include "biometrics/engine/Extractor.h"
#include "biometrics/engine/Matcher.h"
#include "fingerbench/FingerSet.h"
#include "fingerbench/PeakLoad.h"
#include "fingerbench/TableTimes.h"
#include "support/fingerprints/SyntheticFinger.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThreadPool>
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <mutex>

namespace {

using biometrics::Prepared;
using biometrics::engine::Comparison;
using fingerbench::FingerSet;

// One histogram bin for each possible score, 0 through MaxScore.
constexpr int Scores = Comparison::MaxScore + 1;
// A false match rate of 1e-6, printed in the summary as 0.0001 %.
constexpr double TargetFmr = 1e-6;
// The template table of the large set, as the station reads it (8 cores, local SQLite file).
constexpr double TargetTableLoadS = 5;
constexpr double TargetTableSearchS = 5;
// Applied to the larger of the two event-loop stalls, during the table load and during the table
// search.
constexpr double TargetWindowHeldMs = 100;
// A finger whose buffer entry the table settled is then found as any buffered finger is.
constexpr double TargetAgainNextS = 1;

// enrolled fingers go into the search sets and the rest act as strangers. largeProbes caps the
// stranger and member probes of the large set. extractSamples is the number of images timed for
// extraction.
struct Plan
{
    int fingers, impressions, enrolled, smallSet, largeSet, largeProbes, extractSamples;
};

// The full plan has 1000 fingers of 4 impressions, 900 enrolled and 100 strangers, and search sets
// of 10,000 and 100,000 templates. CiPlan is the same shape at a few seconds' size.
constexpr Plan FullPlan{1000, 4, 900, 10000, 100000, 100, 40};
constexpr Plan CiPlan{60, 4, 50, 1000, 2000, 10, 5};

using Histogram = std::array<qint64, Scores>;

// Takes the upper middle value for even counts: {1, 2, 3, 4} gives index 2, which is 3. An empty
// list gives 0.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// At or above threshold, from the top of the histogram.
qint64 atOrAbove(const Histogram &histogram, int threshold)
{
    qint64 count = 0;
    for (int s = threshold; s < Scores; ++s)
        count += histogram[size_t(s)];
    return count;
}

struct PairRates
{
    Histogram genuine{}, impostor{};
    qint64 genuinePairs = 0, impostorPairs = 0;
    // fmr is the share of impostor pairs scoring t or more. fnmr is the share of genuine pairs
    // scoring below t.
    double fmr(int t) const { return double(atOrAbove(impostor, t)) / double(impostorPairs); }
    double fnmr(int t) const { return 1.0 - double(atOrAbove(genuine, t)) / double(genuinePairs); }
};

// Genuine pairs are every i < j pair of impressions of one finger, 6 per finger with 4
// impressions. Impostor pairs are finger f's first impression against that of every later finger:
// 1000 fingers give 499,500. Each finger fills local histograms, and the mutex is taken once per
// finger to merge them.
PairRates pairRates(const FingerSet &set, const std::vector<Prepared> &prepared)
{
    PairRates rates;
    std::mutex merge;
    // Finger-major order, matching how main fills prepared: finger 2, impression 3 with 4
    // impressions is entry 11.
    const auto at = [&](int f, int i) { return prepared[size_t(f * set.impressions() + i)]; };
    fingerbench::parallelFor(set.fingers(), [&](int f) {
        Histogram genuine{}, impostor{};
        qint64 genuinePairs = 0, impostorPairs = 0;
        // A missing template scores 0, so it lands in bin 0, below any threshold above zero.
        const auto score = [](const Prepared &a, const Prepared &b) { return a && b ? Comparison(*a, *b).score() : 0; };
        for (int i = 0; i < set.impressions(); ++i)
            for (int j = i + 1; j < set.impressions(); ++j, ++genuinePairs)
                ++genuine[size_t(score(at(f, i), at(f, j)))];
        for (int g = f + 1; g < set.fingers(); ++g, ++impostorPairs)
            ++impostor[size_t(score(at(f, 0), at(g, 0)))];
        const std::lock_guard lock(merge);
        for (int s = 0; s < Scores; ++s) {
            rates.genuine[size_t(s)] += genuine[size_t(s)];
            rates.impostor[size_t(s)] += impostor[size_t(s)];
        }
        rates.genuinePairs += genuinePairs;
        rates.impostorPairs += impostorPairs;
    });
    return rates;
}

// A search set's templates: the enrolled fingers' first impressions (entry f is finger f),
// then variants of them.
std::vector<QByteArray> searchSetBytes(const FingerSet &set, const Plan &plan, int size)
{
    // Each entry is written by exactly one task, so the vector needs no lock.
    auto bytes = std::vector<QByteArray>(size_t(size));
    fingerbench::parallelFor(size, [&](int k) {
        if (k < plan.enrolled) {
            bytes[size_t(k)] = set.templateOf(k, 0);
            return;
        }
        // Variants cycle through the enrolled fingers, then the impressions, and are seeded by k.
        // In the full plan, k = 1850 gives v = 950, which is finger 50, impression 1.
        const int v = k - plan.enrolled;
        bytes[size_t(k)] = fingerbench::variantOf(
            set.templateOf(v % plan.enrolled, (v / plan.enrolled) % set.impressions()), quint32(k));
    });
    return bytes;
}

// The buffer the station would hold for those templates.
biometrics::BufferDigitais searchSet(const std::vector<QByteArray> &bytes, const Plan &plan)
{
    // Prepared in parallel, then appended in order, so buffer entry k is bytes[k].
    auto entries = std::vector<Prepared>(bytes.size());
    fingerbench::parallelFor(int(bytes.size()),
                             [&](int k) { entries[size_t(k)] = biometrics::prepareStored(bytes[size_t(k)]); });
    biometrics::BufferDigitais buffer;
    for (int k = 0; k < int(bytes.size()); ++k)
        buffer.append({entries[size_t(k)], k < plan.enrolled ? QStringLiteral("A%1").arg(k + 1, 5, 10, QLatin1Char('0'))
                                                             : QStringLiteral("V%1").arg(k, 6, 10, QLatin1Char('0'))});
    return buffer;
}

// The best candidate of every probe; probes of enrolled fingers must find their own entry.
struct SearchRates
{
    std::vector<int> strangerBest; // best score of each probe of a finger not enrolled
    std::vector<std::pair<int, bool>>
        memberBest;                 // best score of each enrolled finger's probe, and whether it was its own
    std::vector<double> strangerMs; // identification times of the strangers' probes
    // The share of stranger probes whose best candidate scored t or more.
    double fpir(int t) const
    {
        return double(std::count_if(strangerBest.begin(), strangerBest.end(), [t](int s) { return s >= t; }))
               / double(strangerBest.size());
    }
    // A member probe misses when its best score is below t, or when the best candidate is not its
    // own entry.
    double fnir(int t) const
    {
        return double(std::count_if(memberBest.begin(), memberBest.end(),
                                    [t](const auto &best) { return best.first < t || !best.second; }))
               / double(memberBest.size());
    }
};

SearchRates searchRates(const FingerSet &set, const std::vector<Prepared> &prepared, const Plan &plan,
                        const biometrics::BufferDigitais &buffer, int probesPerKind)
{
    // One snapshot is taken, and every probe searches it.
    const biometrics::BufferDigitais::Snapshot snapshot = buffer.snapshot();
    const biometrics::MatchRule everything{1, Comparison::FullRotation};
    SearchRates rates;
    int strangers = 0;
    // Strangers are the fingers from enrolled onward, each impression in turn, until probesPerKind
    // probes are taken. With 100 probes in the full plan these are fingers 900 to 924. The time
    // includes preparing the probe as well as the search.
    for (int f = plan.enrolled; f < set.fingers() && strangers < probesPerKind; ++f) {
        for (int i = 0; i < set.impressions() && strangers < probesPerKind; ++i, ++strangers) {
            QElapsedTimer timer;
            timer.start();
            const Prepared probe = biometrics::prepareStored(set.templateOf(f, i));
            const biometrics::SearchHit hit =
                probe ? biometrics::searchSnapshot(snapshot, *probe, everything) : biometrics::SearchHit{};
            rates.strangerMs.push_back(double(timer.nsecsElapsed()) / 1e6);
            // The best score is stored whatever its value; thresholds are applied later by fpir
            // and fnir. No hit counts as 0.
            rates.strangerBest.push_back(hit.found() ? hit.score : 0);
        }
    }
    // Members are spread evenly over the enrolled fingers. With 100 probes of 900 the index is m *
    // 9, giving 0, 9, …, 891. The product is taken in 64 bits.
    const int members = std::min(probesPerKind, plan.enrolled);
    for (int m = 0; m < members; ++m) {
        const int f = int(qint64(m) * plan.enrolled / members);
        // The probe is impression 1, while the set holds impression 0 at entry f, so a correct hit
        // has index f.
        const Prepared &probe = prepared[size_t(f * set.impressions() + 1)];
        const biometrics::SearchHit hit =
            probe ? biometrics::searchSnapshot(snapshot, *probe, everything) : biometrics::SearchHit{};
        rates.memberBest.emplace_back(hit.found() ? hit.score : 0, hit.index == f);
    }
    return rates;
}

// Each sample is a different synthetic finger. Only extractTemplate is timed, not the making of
// the image.
double extractionMs(int samples)
{
    std::vector<double> times;
    for (int s = 0; s < samples; ++s) {
        const auto image = testing_support::SyntheticFinger(quint32(5000 + s)).impression(1);
        QElapsedTimer timer;
        timer.start();
        biometrics::engine::extractTemplate(image);
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    return median(times);
}

// Uses integer division: 2000 gives "2k" and 10000 gives "10k".
QString sizeLabel(int size)
{
    return QStringLiteral("%1k").arg(size / 1000);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Accuracy and speed of the fingerprint engine on synthetic fingers."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("data"), QStringLiteral("Folder for the cached fingers and tables."));
    const QCommandLineOption ci(QStringLiteral("ci"), QStringLiteral("A small run of a few seconds."));
    // The option's name is PeakLoad::Option without its leading "--", so the child that measure
    // starts with that option is recognized here.
    const QCommandLineOption peak(fingerbench::PeakLoad::Option.mid(2),
                                  QStringLiteral("Child: load a table, print the peak."), QStringLiteral("folder"));
    parser.addOption(ci);
    parser.addOption(peak);
    parser.process(app);
    // Child mode returns before any other work, so the child's peak reflects only the table load.
    if (parser.isSet(peak))
        return fingerbench::PeakLoad::runChild(parser.value(peak));
    // showHelp exits the program with code 2.
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(2);

    const Plan plan = parser.isSet(ci) ? CiPlan : FullPlan;
    const QString data = parser.positionalArguments().front();
    const int threads = biometrics::searchPool().maxThreadCount();

    const FingerSet set = FingerSet::loadOrMake(data, plan.fingers, plan.impressions);
    auto prepared = std::vector<Prepared>(size_t(plan.fingers * plan.impressions));
    fingerbench::parallelFor(int(prepared.size()), [&](int i) {
        prepared[size_t(i)] = biometrics::prepareStored(set.templateOf(i / plan.impressions, i % plan.impressions));
    });
    // The number of templates that could not be prepared, counted as nullptr entries.
    const int failed = int(std::count(prepared.begin(), prepared.end(), nullptr));

    std::fprintf(stderr, "==> scoring every pair\n");
    const PairRates pairs = pairRates(set, prepared);
    // Falls back to the top score when no threshold reaches the target. The search stops at the
    // first t that meets it. With 499,500 impostor pairs, the target allows at most 0.4995 pairs,
    // so it needs no impostor pair at or above t.
    int strictThreshold = Scores - 1;
    for (int t = 0; t < Scores; ++t) {
        if (pairs.fmr(t) <= TargetFmr) {
            strictThreshold = t;
            break;
        }
    }

    std::fprintf(stderr, "==> searching %d templates\n", plan.smallSet);
    const SearchRates small =
        searchRates(set, prepared, plan, searchSet(searchSetBytes(set, plan, plan.smallSet), plan),
                    std::max(plan.fingers - plan.enrolled, plan.enrolled) * plan.impressions);
    std::fprintf(stderr, "==> searching %d templates\n", plan.largeSet);
    // Kept because the same bytes fill the peak folder's table.
    const std::vector<QByteArray> largeBytes = searchSetBytes(set, plan, plan.largeSet);
    const SearchRates large = searchRates(set, prepared, plan, searchSet(largeBytes, plan), plan.largeProbes);

    std::fprintf(stderr, "==> timing extraction and the peak of a process holding %d templates\n", plan.largeSet);
    const double extract = extractionMs(plan.extractSamples);
    // measure starts this same executable again, which goes to runChild through the peak option.
    const QString peakFolder = fingerbench::PeakLoad::prepareFolder(data, largeBytes);
    const double peakGb =
        double(fingerbench::PeakLoad::measure(QCoreApplication::applicationFilePath(), peakFolder)) / 1e9;

    std::fprintf(stderr, "==> loading the %d templates of the table into the buffer, and searching the table\n",
                 plan.largeSet);
    fingerbench::TableTimes table;
    // The probe is the first impression of the last finger, which is at or past enrolled and so is
    // not in the table by construction. Its verdict expects the result "0".
    const bool tableTimed =
        fingerbench::TableTimes::measure(peakFolder, set.templateOf(plan.fingers - 1, 0), table);

    const int byDefault = Comparison::DefaultThreshold;
    const QString smallLabel = sizeLabel(plan.smallSet), largeLabel = sizeLabel(plan.largeSet);
    std::printf("synthetic fingers: %d x %d impressions at 500 dpi, %d without a template\n", plan.fingers,
                plan.impressions, failed);
    std::printf(
        "pairs: %lld genuine, %lld impostor; search sets of %d and %d templates (%d enrolled fingers, the rest variants)\n",
        pairs.genuinePairs, pairs.impostorPairs, plan.smallSet, plan.largeSet, plan.enrolled);
    std::printf("probes: %zu of fingers not enrolled, %zu of enrolled fingers (%s); %zu and %zu (%s)\n\n",
                small.strangerBest.size(), small.memberBest.size(), qPrintable(smallLabel), large.strangerBest.size(),
                large.memberBest.size(), qPrintable(largeLabel));
    std::printf("threshold   fmr %%      fnmr %%   fpir %-4s %%  fnir %-4s %%  fpir %-4s %%  fnir %-4s %%\n",
                qPrintable(smallLabel), qPrintable(smallLabel), qPrintable(largeLabel), qPrintable(largeLabel));
    // The default marker only appears when DefaultThreshold is one of these values.
    for (int t : {16, 20, 24, 28, 32, 36, 40, 44, 48, 56, 64}) {
        std::printf("%9d %9.5f %9.2f %11.2f %11.2f %11.2f %11.2f%s\n", t, 100 * pairs.fmr(t), 100 * pairs.fnmr(t),
                    100 * small.fpir(t), 100 * small.fnir(t), 100 * large.fpir(t), 100 * large.fnir(t),
                    t == byDefault ? "   <- default" : "");
    }
    const auto verdict = [](bool met) { return met ? "ok" : "MISSED"; };
    // The load passes only when every row of the large set was loaded within the target. The
    // window verdict uses the larger of the two stalls.
    std::printf("\ntable of %s templates: load %d in %.1f s (target %.0f s: %s), window held %.0f ms; search of a "
                "finger not enrolled \"%s\" in %.1f s (target %.0f s: %s), window held %.0f ms (target %.0f ms: %s)%s\n",
                qPrintable(largeLabel), table.loaded, table.loadS, TargetTableLoadS,
                verdict(table.loaded == plan.largeSet && table.loadS <= TargetTableLoadS), table.loadStallMs,
                qPrintable(table.searchResult), table.searchS, TargetTableSearchS,
                verdict(table.searchResult == QLatin1String("0") && table.searchS <= TargetTableSearchS),
                table.searchStallMs, TargetWindowHeldMs,
                verdict(std::max(table.loadStallMs, table.searchStallMs) <= TargetWindowHeldMs),
                tableTimed ? "" : " (the table could not be opened)");
    // The next placement passes only with a non-empty result equal to the first placement's
    // result, within TargetAgainNextS.
    std::printf("a finger enrolled again behind the loaded buffer of %s: first placement \"%s\" in %.1f s (the "
                "table settles it), next placement \"%s\" in %.0f ms (target %.0f ms: %s)\n",
                qPrintable(largeLabel), qPrintable(table.againResult), table.againFirstS,
                qPrintable(table.againNextResult), 1000 * table.againNextS, 1000 * TargetAgainNextS,
                verdict(!table.againNextResult.isEmpty() && table.againNextResult == table.againResult
                        && table.againNextS <= TargetAgainNextS));
    // The identify times are medians of the stranger probes' times, which include preparing each
    // probe.
    std::printf(
        "fnmr %.2f %% at fmr 0.0001 %% (threshold %d), default threshold: fmr %.5f %% fnmr %.2f %%, fpir %s %.2f %% "
        "fnir %s %.2f %%, extract %.0f ms, identify %s %.0f ms, identify %s %.0f ms, peak %.2f GB, %d threads\n",
        100 * pairs.fnmr(strictThreshold), strictThreshold, 100 * pairs.fmr(byDefault), 100 * pairs.fnmr(byDefault),
        qPrintable(smallLabel), 100 * small.fpir(byDefault), qPrintable(smallLabel), 100 * small.fnir(byDefault),
        extract, qPrintable(smallLabel), median(small.strangerMs), qPrintable(largeLabel), median(large.strangerMs),
        peakGb, threads);
    return 0;
}
