#pragma once

#include <QStringList>

#include <random>

// The day's random choices, all drawn from its one seeded generator.
namespace scenarios {

inline int between(std::mt19937 &random, int from, int to)
{
    return std::uniform_int_distribution<int>(from, to)(random);
}

inline const QString &anyOf(const QStringList &from, std::mt19937 &random)
{
    return from[std::uniform_int_distribution<qsizetype>(0, from.size() - 1)(random)];
}

} // namespace scenarios
