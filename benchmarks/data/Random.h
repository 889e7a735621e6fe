#pragma once

#include <cstdint>
#include <iterator>
#include <random>

namespace benchdata {

// Reproducible random numbers: a fixed seed per stream and no library
// distributions, so the same stream yields the same values everywhere.
class Random
{
public:
    explicit Random(std::uint32_t stream) : m_engine(20260310u + stream * 7919u) {}

    std::uint32_t next() { return m_engine(); }

    // A whole number in [low, high].
    int between(int low, int high)
    {
        return low + static_cast<int>(m_engine() % static_cast<std::uint32_t>(high - low + 1));
    }

    bool percent(int chance) { return between(0, 99) < chance; }

    template<typename Items>
    const auto &pick(const Items &items)
    {
        return items[static_cast<std::size_t>(between(0, static_cast<int>(std::size(items)) - 1))];
    }

private:
    std::mt19937 m_engine;
};

} // namespace benchdata
