#include "biometrics/ParallelSearch.h"

#include "biometrics/TemplateBuffers.h"

#include <QMutex>
#include <QThreadPool>
#include <QWaitCondition>
#include <atomic>
#include <vector>

namespace biometrics {

namespace {

constexpr int ChunkSize = BufferDigitais::ChunkSize;

struct ChunkResult
{
    SearchHit hit;
    int lastScore = 0;
    bool done = false;
};

ChunkResult searchChunk(int first, int end, const std::function<const engine::PreparedTemplate *(int)> &candidate,
                        const engine::PreparedTemplate &query, const MatchRule &rule)
{
    ChunkResult result;
    for (int i = first; i < end; ++i) {
        const engine::PreparedTemplate *other = candidate(i);
        const int score = other ? engine::Comparison(query, *other, rule.rotationTolerance).score() : 0;
        result.lastScore = score;
        if (score >= rule.threshold && score > result.hit.score) {
            result.hit.index = i;
            result.hit.score = score;
        }
    }
    return result;
}

} // namespace

SearchHit searchInChunks(int count, const std::function<const engine::PreparedTemplate *(int)> &candidate,
                         const engine::PreparedTemplate &query, const MatchRule &rule,
                         const std::function<void(int)> &chunkStarted)
{
    const int chunks = (count + ChunkSize - 1) / ChunkSize;
    auto results = std::vector<ChunkResult>(size_t(chunks));
    std::atomic<int> nextChunk{0};
    QMutex mutex;
    QWaitCondition changed;
    QThreadPool *pool = QThreadPool::globalInstance();
    int running = std::min(chunks, pool->maxThreadCount());
    const auto work = [&] {
        for (int chunk = nextChunk++; chunk < chunks; chunk = nextChunk++) {
            ChunkResult result = searchChunk(chunk * ChunkSize, std::min(count, (chunk + 1) * ChunkSize), candidate,
                                             query, rule);
            const QMutexLocker lock(&mutex);
            result.done = true;
            results[size_t(chunk)] = result;
            changed.wakeAll();
        }
        const QMutexLocker lock(&mutex);
        --running;
        changed.wakeAll();
    };
    for (int i = running; i > 0; --i)
        pool->start(work);

    // The chunks are taken in order and reported in order; the best of all of them wins.
    SearchHit best;
    for (int chunk = 0; chunk < chunks; ++chunk) {
        if (chunkStarted)
            chunkStarted(chunk * ChunkSize);
        QMutexLocker lock(&mutex);
        while (!results[size_t(chunk)].done)
            changed.wait(&mutex);
        const ChunkResult &result = results[size_t(chunk)];
        if (result.hit.found() && result.hit.score > best.score)
            best = result.hit;
        if (!best.found())
            best.score = result.lastScore;
    }
    // The workers use this frame until they leave.
    QMutexLocker lock(&mutex);
    while (running > 0)
        changed.wait(&mutex);
    return best;
}

} // namespace biometrics
