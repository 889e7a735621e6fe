/*
 * Runs the template work on a pool of its own. forEachInParallel spreads an index range over
 * pieces of 32. searchInChunks splits the candidates into pieces of 250, which workers claim
 * through an atomic counter while the calling thread collects the results in index order. Both
 * functions keep their counter, mutex and condition on the caller's stack, so each waits until
 * every worker it started has left. Piece hits are merged in order with a strict greater-than, so
 * a tie goes to the earlier candidate.
 */
#include "biometrics/ParallelSearch.h"

#include "biometrics/TemplateBuffers.h"

#include <QMutex>
#include <QThreadPool>
#include <QWaitCondition>
#include <atomic>
#include <vector>

namespace biometrics {

namespace {

// The pool is made on first use and shared by both functions through searchPool().
Q_GLOBAL_STATIC(QThreadPool, templateThreads)

constexpr int ChunkSize = BufferDigitais::ChunkSize;
// Chunks are cut into pieces for the workers, so that a few chunks still keep every core busy.
constexpr int PieceSize = 250;
// With 2000 and 250 this is 8 pieces, so chunkStarted fires at every eighth piece.
constexpr int PiecesPerChunk = ChunkSize / PieceSize;

struct PieceResult
{
    SearchHit hit;
    int lastScore = 0;
    bool done = false;
};

PieceResult searchPiece(int first, int end, const std::function<const engine::PreparedTemplate *(int)> &candidate,
                        const engine::PreparedTemplate &query, const MatchRule &rule)
{
    PieceResult result;
    // lastScore is overwritten for each candidate, so it ends as the score of the piece's last
    // one, end - 1.
    for (int i = first; i < end; ++i) {
        const engine::PreparedTemplate *other = candidate(i);
        const int score = other ? engine::Comparison(query, *other, rule.rotationTolerance).score() : 0;
        result.lastScore = score;
        if (score >= rule.threshold && (!result.hit.found() || score > result.hit.score)) {
            result.hit.index = i;
            result.hit.score = score;
        }
    }
    return result;
}

} // namespace

QThreadPool &searchPool()
{
    return *templateThreads();
}

void forEachInParallel(int count, const std::function<void(int)> &work, const std::function<bool()> &stopped)
{
    constexpr int Piece = 32;
    // For count 100, (100 + 31) / 32 gives 4 pieces; count 0 gives none, starts no worker and
    // returns at once.
    const int pieces = (count + Piece - 1) / Piece;
    std::atomic<int> nextPiece{0};
    QMutex mutex;
    QWaitCondition changed;
    QThreadPool *pool = &searchPool();
    int running = std::min(pieces, pool->maxThreadCount());
    const auto worker = [&] {
        for (int piece = nextPiece++; piece < pieces && !(stopped && stopped()); piece = nextPiece++) {
            for (int i = piece * Piece; i < std::min(count, (piece + 1) * Piece); ++i)
                work(i);
        }
        const QMutexLocker lock(&mutex);
        --running;
        changed.wakeAll();
    };
    for (int i = running; i > 0; --i)
        pool->start(worker);
    QMutexLocker lock(&mutex);
    while (running > 0)
        changed.wait(&mutex);
}

SearchHit searchInChunks(int count, const std::function<const engine::PreparedTemplate *(int)> &candidate,
                         const engine::PreparedTemplate &query, const MatchRule &rule,
                         const std::function<void(int)> &chunkStarted, const std::function<bool()> &stopped)
{
    // For count 4500 there are 18 pieces, the last covering 4250 to 4499; chunkStarted then gets
    // 0, 2000 and 4000.
    const int pieces = (count + PieceSize - 1) / PieceSize;
    auto results = std::vector<PieceResult>(size_t(pieces));
    std::atomic<int> nextPiece{0};
    QMutex mutex;
    QWaitCondition changed;
    QThreadPool *pool = &searchPool();
    int running = std::min(pieces, pool->maxThreadCount());
    const auto work = [&] {
        for (int piece = nextPiece++; piece < pieces; piece = nextPiece++) {
            // A stopped search skips the rest: each piece is still marked done, found nothing.
            PieceResult result =
                stopped && stopped()
                    ? PieceResult{}
                    : searchPiece(piece * PieceSize, std::min(count, (piece + 1) * PieceSize), candidate, query, rule);
            const QMutexLocker lock(&mutex);
            result.done = true;
            results[size_t(piece)] = result;
            changed.wakeAll();
        }
        const QMutexLocker lock(&mutex);
        --running;
        changed.wakeAll();
    };
    for (int i = running; i > 0; --i)
        pool->start(work);

    // The pieces are taken in order and reported chunk by chunk; the best of all wins.
    SearchHit best;
    int lastScore = 0;
    for (int piece = 0; piece < pieces; ++piece) {
        if (chunkStarted && piece % PiecesPerChunk == 0)
            chunkStarted(piece * PieceSize);
        QMutexLocker lock(&mutex);
        while (!results[size_t(piece)].done)
            changed.wait(&mutex);
        const PieceResult &result = results[size_t(piece)];
        if (result.hit.found() && (!best.found() || result.hit.score > best.score))
            best = result.hit;
        lastScore = result.lastScore;
    }
    // Without a hit, score carries the last piece's lastScore, which is the score of candidate
    // count - 1.
    if (!best.found())
        best.score = lastScore;
    if (stopped && stopped())
        best = {};
    // The workers use this frame until they leave.
    QMutexLocker lock(&mutex);
    // This wait is needed even after every piece is done, because a worker still touches running,
    // mutex and changed on this stack.
    while (running > 0)
        changed.wait(&mutex);
    return best;
}

} // namespace biometrics
