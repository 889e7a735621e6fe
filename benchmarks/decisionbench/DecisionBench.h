#pragma once

#include "decision/AccessDecision.h"
#include "decision/DecisionState.h"
#include "decision/Settings.h"
#include "decisionbench/BenchFolder.h"
#include "decisionbench/QuietServices.h"

#include <QDateTime>

namespace benchdata {
class ScenarioManifest;
}

namespace decisionbench {

// What one decision came to.
struct Outcome
{
    bool released = false;
    QString message;       // the big message it left on the screen
    quint64 statements = 0;
};

// The access decision on quiet services, over a station folder set up as the start-up leaves
// it for the manifest's scenarios. Several can live side by side; one is active at a time.
class DecisionBench
{
public:
    // Works on a copy of databaseFile. Throws std::runtime_error.
    DecisionBench(const QString &databaseFile, const benchdata::ScenarioManifest &manifest);

    // Makes its folder the program folder, opens its database and takes the start-up's copies
    // of the settings. Throws std::runtime_error.
    void activate();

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
    decision::AccessDecision m_decision;
};

} // namespace decisionbench
