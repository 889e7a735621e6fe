#pragma once

#include <string>
#include <utility>
#include <vector>

namespace benchdata {

struct Population;

// A handful of identifications that land in one state of the access decision.
struct Scenario
{
    std::string name;
    std::string outcome;    // "release" or "deny"
    bool repeatable = true; // false: deciding it changes the data (counters, one-time rows)
    std::vector<std::string> identifications;
    // Keys of the station's INI section "Geral" set for this scenario only, with their values.
    std::vector<std::pair<std::string, std::string>> settings = {};
};

// The scenarios of a generated database, saved next to it as JSON with the
// day, time and station settings they assume.
class ScenarioManifest
{
public:
    static constexpr int IdentificationsPerScenario = 8;

    static ScenarioManifest fromPopulation(const Population &population);
    // Reads a manifest written by save(). Throws GenerationError.
    static ScenarioManifest load(const std::string &path);

    const std::vector<Scenario> &scenarios() const { return m_scenarios; }
    const std::string &today() const { return m_today; } // "yyyy-mm-dd"
    const std::string &time() const { return m_time; }   // "hh:mm:ss"
    // Keys of the station's INI section "Geral" the scenarios need, with their values.
    const std::vector<std::pair<std::string, std::string>> &stationSettings() const { return m_stationSettings; }
    // A second identification of a person within this many minutes is refused.
    int repeatedAccessBlockMinutes() const { return m_repeatedAccessBlockMinutes; }
    void save(const std::string &path) const;

private:
    std::vector<Scenario> m_scenarios;
    std::string m_today;
    std::string m_time;
    std::vector<std::pair<std::string, std::string>> m_stationSettings;
    int m_repeatedAccessBlockMinutes = 0;
};

} // namespace benchdata
