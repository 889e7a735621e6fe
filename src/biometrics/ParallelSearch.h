#pragma once

#include "biometrics/engine/Matcher.h"

#include <functional>

class QThreadPool;

namespace biometrics {

// The threads that prepare and compare templates: a pool of their own, one a core. Qt's image
// work on the window's thread (a photo scaled, an image converted) runs on the global pool and
// waits for it: behind a search there, the window would freeze until the search ended.
QThreadPool &searchPool();

// What a search asks of each candidate: the threshold, and how far the fingers may be turned.
struct MatchRule
{
    int threshold = engine::Comparison::DefaultThreshold;
    int rotationTolerance = engine::Comparison::FullRotation;
};

struct SearchHit
{
    int index = -1; // the best candidate at or above the threshold; -1 for none
    int score = 0;  // its score, or without a hit the last candidate's
    bool found() const { return index >= 0; }
};

// Compares the query with candidates 0 to count - 1 in chunks of 2000 on the search pool while
// the calling thread waits. The best score wins and a tie goes to the earlier candidate.
// candidate(i) gives null for a candidate that never matches. chunkStarted, when given, is
// called on the calling thread with each chunk's first index, in order. Once stopped, when
// given, says so, the pieces not begun are skipped and nothing is found.
SearchHit searchInChunks(int count, const std::function<const engine::PreparedTemplate *(int)> &candidate,
                         const engine::PreparedTemplate &query, const MatchRule &rule,
                         const std::function<void(int)> &chunkStarted = {}, const std::function<bool()> &stopped = {});

// Runs work(i) for every i from 0 to count - 1 on the search pool while the calling thread waits;
// once stopped, when given, says so, the pieces not begun are skipped.
void forEachInParallel(int count, const std::function<void(int)> &work, const std::function<bool()> &stopped = {});

template<typename Snapshot>
SearchHit searchSnapshot(const Snapshot &snapshot, const engine::PreparedTemplate &query, const MatchRule &rule,
                         const std::function<void(int)> &chunkStarted = {}, const std::function<bool()> &stopped = {})
{
    return searchInChunks(
        snapshot.size(), [&snapshot](int i) { return snapshot.at(i).prepared.get(); }, query, rule, chunkStarted,
        stopped);
}

} // namespace biometrics
