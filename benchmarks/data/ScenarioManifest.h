#pragma once

#include <string>
#include <vector>

namespace benchdata {

struct Population;

// A handful of identifications that land in one state of the access decision.
struct Scenario
{
    std::string name;
    std::string outcome;     // "release" or "deny"
    bool repeatable = true;  // false: deciding it changes the data (counters, one-time rows)
    std::vector<std::string> identifications;
};

// The scenarios of a generated database, saved next to it as JSON with the
// day, time and station settings they assume.
class ScenarioManifest
{
public:
    static constexpr int IdentificationsPerScenario = 8;

    static ScenarioManifest fromPopulation(const Population &population);

    const std::vector<Scenario> &scenarios() const { return m_scenarios; }
    void save(const std::string &path) const;

private:
    std::vector<Scenario> m_scenarios;
};

} // namespace benchdata
