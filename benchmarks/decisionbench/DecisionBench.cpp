/*
 * Drives the access decision against a bench folder under a fixed station clock. The constructor
 * wires the decision to quiet services, the station's workout check and shared settings state.
 * activate makes this bench current and loads the start-up settings, useScenarioSettings rewrites
 * the folder's scenario keys, and decide sets the clock and measures one decision. decide works on
 * the open database and the current folder, so activate must come first.
 */
#include "decisionbench/DecisionBench.h"

#include "core/Clock.h"
#include "core/settings/ConfigStore.h"
#include "core/database/Database.h"
#include "core/database/DbRow.h"
#include "core/settings/SettingKeys.h"
#include "core/database/SettingsSnapshot.h"
#include "core/database/SharedDatabase.h"
#include "core/StationState.h"
#include "data/ScenarioManifest.h"
#include "decision/AccessLimits.h"

#include <QTimer>
#include <stdexcept>

namespace decisionbench {

// Members are built in declaration order, so m_screen, m_printConfirmation and m_workoutPrint
// exist before m_prescriptionCheck takes them, and m_workoutCheck exists before m_decision does.
DecisionBench::DecisionBench(const QString &databaseFile, const benchdata::ScenarioManifest &manifest,
                             const std::optional<core::DatabaseServer> &server)
    : m_folder(databaseFile, manifest, server)
    , m_start(QDate::fromString(QString::fromStdString(manifest.today()), Qt::ISODate),
              QTime::fromString(QString::fromStdString(manifest.time()), Qt::ISODate))
    , m_prescriptionCheck(m_screen, m_printConfirmation, m_workoutPrint)
    , m_workoutCheck(m_prescriptionCheck, m_session, m_state)
    , m_decision({m_screen, m_services, m_services, m_services, m_services, m_services, m_workoutCheck, m_services,
                  m_services, m_services, m_liveSettings, m_station, m_snapshot, m_database},
                 m_state)
{
    // A day or a time that does not parse leaves m_start invalid, and every clock setting in
    // decide is derived from it.
    if (!m_start.isValid())
        throw std::runtime_error("the scenario manifest gives no valid day and time");
}

void DecisionBench::activate()
{
    // Skips the switch when this bench is already current with its database open; activating
    // another bench changes the program folder, so the next activate here does the full switch.
    if (core::programFolder() == m_folder.path() && core::Database::isOpen())
        return;
    m_folder.makeCurrent();
    core::Clock::setFixed(m_start);
    QString error;
    if (!m_database.openAtStartup(&error))
        throw std::runtime_error(error.toStdString());
    loadStartupSettings();
}

// The copies of the settings the start-up takes before the first decision.
void DecisionBench::loadStartupSettings()
{
    QTimer releaseTimer;
    core::SettingsLoader loader(m_snapshot, m_screen, releaseTimer);
    loader.CarregaMensagensBloqueio();
    // A non-empty string from the loader is its failure message.
    const QString failure = loader.carregaConfiguracoes(core::SettingsLoader::TemAcessosSemanaPlano());
    if (!failure.isEmpty())
        throw std::runtime_error(failure.toStdString());
    core::StationState &station = m_station;
    station.PastaLiberacao = core::key::ReleaseFolder.folder();
    station.VerificarDiasAcessoPeriodo = core::key::PeriodDays.on();
    decision::VerificaLimiteDiarioPlano(station);
    // Both partners set up, as the start-up leaves them when their folders and keys are there.
    const core::DbRow licence =
        core::DbRow::first(QStringLiteral("SELECT GymNumber, TotalPass, TotalPassCodIntegracao FROM \"licença\""));
    // The three partner fields come from the first row of the licence table.
    station.GymNumber = licence.text(QStringLiteral("GymNumber"));
    station.ChaveApiTotalPass = licence.text(QStringLiteral("TotalPass"));
    station.TotalPassCodIntegracao = licence.text(QStringLiteral("TotalPassCodIntegracao"));
}

void DecisionBench::useScenarioSettings(const std::vector<std::pair<std::string, std::string>> &settings)
{
    // The same list in the same order writes nothing, so repeated measurements of one scenario
    // leave the folder alone.
    if (settings == m_scenarioSettings)
        return;
    // Empties every key of the previous scenario first, so a key it set that the new one omits
    // does not linger; keys in both are then written with the new value.
    for (const auto &[key, value] : m_scenarioSettings)
        m_folder.set(QString::fromStdString(key), {});
    for (const auto &[key, value] : settings)
        m_folder.set(QString::fromStdString(key), QString::fromStdString(value));
    m_scenarioSettings = settings;
}

Outcome DecisionBench::decide(const QString &identification, int secondsAfterStart)
{
    // The moment is the manifest's start plus the offset: start 08:00:00 and 75 s gives 08:01:15.
    core::Clock::setFixed(m_start.addSecs(secondsAfterStart));
    // Both counters are read before and after, so the outcome covers only this decision: released
    // is true when any release happened, and statements is the difference.
    const int releasesBefore = m_services.releases();
    const quint64 statementsBefore = core::Database::statementCount();
    m_screen.setPin(identification);
    m_decision.TESTA_ACESSO();
    return {m_services.releases() > releasesBefore, m_screen.mensagem(),
            core::Database::statementCount() - statementsBefore};
}

} // namespace decisionbench
