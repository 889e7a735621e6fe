#pragma once

#include "app/DecisionServices.h"
#include "core/database/SettingsSnapshot.h"
#include "core/database/SharedDatabase.h"
#include "core/StationState.h"
#include "decision/AccessDecision.h"
#include "decision/DecisionState.h"
#include "decision/Settings.h"
#include "decisionbench/BenchFolder.h"
#include "decisionbench/QuietServices.h"
#include "prescription/PrescriptionCheck.h"
#include "prescription/PrintConfirmation.h"
#include "prescription/SessionRecord.h"
#include "prescription/WorkoutPrint.h"

#include <QDateTime>
#include <string>
#include <utility>
#include <vector>

namespace benchdata {
class ScenarioManifest;
}

namespace decisionbench {

// What one decision came to.
struct Outcome
{
    bool released = false;
    QString message; // the big message it left on the screen
    quint64 statements = 0;
};

// The access decision on quiet services and the station's own workout check, over a station
// folder set up as the start-up leaves it for the manifest's scenarios. Several can live side by
// side; one is active at a time.
class DecisionBench
{
public:
    // Works on a copy of databaseFile, or on server's database holding it. Throws std::runtime_error.
    DecisionBench(const QString &databaseFile, const benchdata::ScenarioManifest &manifest,
                  const std::optional<core::DatabaseServer> &server = std::nullopt);

    // Makes its folder the program folder, opens its database and takes the start-up's copies
    // of the settings. Throws std::runtime_error.
    void activate();

    // Writes a scenario's own keys of "Geral", emptying those of the scenario before.
    void useScenarioSettings(const std::vector<std::pair<std::string, std::string>> &settings);

    // Decides the identification typed into the PIN box at the manifest's time plus offset.
    Outcome decide(const QString &identification, int secondsAfterStart = 0);

private:
    void loadStartupSettings();

    BenchFolder m_folder;
    QDateTime m_start;
    QuietScreen m_screen;
    QuietServices m_services;
    decision::ConfiguracoesTable m_liveSettings;
    decision::DecisionState m_state;
    core::SettingsSnapshot m_snapshot;
    core::StationState m_station;
    core::SharedDatabase m_database;
    prescription::PrintConfirmation m_printConfirmation;
    handoff::HistoryRecord m_history;
    prescription::SessionRecord m_session{m_history};
    prescription::WorkoutPrint m_workoutPrint{m_session};
    prescription::PrescriptionCheck m_prescriptionCheck;
    WorkoutCheckAtRelease m_workoutCheck;
    decision::AccessDecision m_decision;
    std::vector<std::pair<std::string, std::string>> m_scenarioSettings;
};

} // namespace decisionbench
