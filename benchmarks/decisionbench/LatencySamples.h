#pragma once

#include <vector>

namespace decisionbench {

// The durations of a series of decisions, in milliseconds.
class LatencySamples
{
public:
    void reserve(std::size_t count) { m_samples.reserve(count); }
    void add(double milliseconds) { m_samples.push_back(milliseconds); }
    // Nearest-rank percentile, 0 < percent <= 100; 0 without samples.
    double percentile(double percent) const;
    double median() const { return percentile(50); }

private:
    std::vector<double> m_samples;
};

} // namespace decisionbench
