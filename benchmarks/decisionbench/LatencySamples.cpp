/*
 * Computes a nearest-rank percentile over the collected latencies and leaves their order
 * untouched.
 */
#include "decisionbench/LatencySamples.h"

#include <algorithm>
#include <cmath>

namespace decisionbench {

double LatencySamples::percentile(double percent) const
{
    if (m_samples.empty())
        return 0;
    std::vector<double> sorted = m_samples;
    // The rank is ceil(p/100·n), clamped to 1..n: with 200 samples p99 gives rank 198 and index
    // 197, and the copy is only partly sorted so that this index holds its sorted value.
    const auto rank = static_cast<std::size_t>(std::ceil(percent / 100.0 * double(sorted.size())));
    const auto index = std::clamp<std::size_t>(rank, 1, sorted.size()) - 1;
    std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(index), sorted.end());
    return sorted[index];
}

} // namespace decisionbench
