/*
 * Turns a generated Population into a scenario manifest: named access scenarios, each with its
 * expected outcome, a repeatable flag, up to IdentificationsPerScenario identifications and any
 * extra settings, plus the benchmark's date, time, station settings and repeated-access block.
 * fromPopulation fills it by scanning members and other people in code order, save writes it as
 * JSON with scenarios keyed by name, and load reads that JSON back. Because the scenarios are
 * stored in a JSON object, their names must be distinct and their order is not kept through save
 * and load.
 */
#include "data/ScenarioManifest.h"

#include "data/Calendar.h"
#include "data/GenerationError.h"
#include "data/GymSettings.h"
#include "data/Population.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <functional>

namespace benchdata {

namespace {

struct StateScenario
{
    MemberState state;
    const char *name;
    const char *outcome;
    bool repeatable;
};

// One entry for each of the 22 member states, pairing it with a scenario name, the outcome
// expected and whether it may be repeated.
constexpr StateScenario MemberScenarios[] = {
    {MemberState::ValidPlan, "valid-member-by-code", "release", true},
    {MemberState::WithinGrace, "within-grace", "release", false},
    {MemberState::BeyondGrace, "beyond-grace", "deny", true},
    {MemberState::ManualRelease, "manual-release-after-expiry", "release", false},
    {MemberState::Barred, "barred", "deny", true},
    {MemberState::DccBarPending, "dcc-bar-not-yet-due", "release", true},
    {MemberState::Pendency, "pendency", "deny", true},
    {MemberState::OpenBill, "open-bill", "deny", true},
    {MemberState::PeriodLimit, "period-limit-reached", "deny", true},
    {MemberState::WeeklyLimit, "weekly-limit-reached", "deny", true},
    {MemberState::DailyLimit, "daily-limit-reached", "deny", true},
    {MemberState::OutsidePlanSchedule, "outside-plan-schedule", "deny", true},
    {MemberState::ClassInSchedule, "class-member-in-schedule", "release", true},
    {MemberState::ClassOutsideSchedule, "class-member-outside-schedule", "deny", true},
    {MemberState::Passport, "passport", "release", true},
    {MemberState::ExamExpired, "medical-exam-expired", "deny", true},
    {MemberState::NeverLock, "custom-schedule-never-lock", "release", true},
    {MemberState::FreePass, "free-pass", "release", true},
    {MemberState::PartnerCheckIn, "partner-check-in", "release", true},
    {MemberState::Visitor, "visitor", "release", false},
    {MemberState::VisitorExhausted, "visitor-quota-used-up", "deny", true},
    {MemberState::FormerMember, "former-member-expired", "deny", true},
};

std::string personCode(char kind, int code)
{
    char text[32];
    // The kind letter and the code padded to five digits: 'A' with 42 gives "A00042", while member
    // 100000 gives "A100000".
    std::snprintf(text, sizeof text, "%c%05d", kind, code);
    return text;
}

std::vector<std::string> membersIn(const Population &population, MemberState state,
                                   const std::function<std::string(const Member &)> &identify,
                                   const std::function<bool(const Member &)> &also = {})
{
    std::vector<std::string> identifications;
    for (const Member &member : population.members) {
        // Keeps the first matches in code order and stops adding once the scenario is full; since
        // states were shuffled, these come from across the code range. An empty also accepts every
        // member of the state.
        if (member.state == state && (!also || also(member))
            && identifications.size() < ScenarioManifest::IdentificationsPerScenario)
            identifications.push_back(identify(member));
    }
    return identifications;
}

using Settings = std::vector<std::pair<std::string, std::string>>;

Settings toSettings(const QJsonObject &json)
{
    Settings settings;
    for (auto it = json.begin(); it != json.end(); ++it)
        settings.emplace_back(it.key().toStdString(), it.value().toString().toStdString());
    return settings;
}

QJsonObject toJson(const Settings &settings)
{
    QJsonObject json;
    for (const auto &[key, value] : settings)
        json.insert(QString::fromStdString(key), QString::fromStdString(value));
    return json;
}

std::vector<std::string> peopleWhere(const std::vector<Person> &people, char kind,
                                     const std::function<bool(const Person &)> &admitted)
{
    std::vector<std::string> identifications;
    for (const Person &person : people) {
        // The first admitted people in list order, up to the scenario limit.
        if (admitted(person) && identifications.size() < ScenarioManifest::IdentificationsPerScenario)
            identifications.push_back(personCode(kind, person.code));
    }
    return identifications;
}

std::vector<std::string> notLocated(const Population &population)
{
    std::vector<std::string> identifications;
    // Alternates a PIN never assigned with a member code one past the last member, so neither
    // finds anyone; this needs IdentificationsPerScenario / 2 to be no more than the 20 unused
    // PINs.
    for (int i = 0; i < ScenarioManifest::IdentificationsPerScenario / 2; ++i) {
        identifications.push_back(population.unusedPins[static_cast<std::size_t>(i)]);
        identifications.push_back(personCode('A', Population::MemberCount + 1 + i));
    }
    return identifications;
}

} // namespace

ScenarioManifest ScenarioManifest::fromPopulation(const Population &population)
{
    const auto byCode = [](const Member &member) { return personCode('A', member.code); };
    ScenarioManifest manifest;
    manifest.m_today = calendar::Today;
    manifest.m_time = calendar::BenchmarkTime;
    // The limit scenarios need the period and weekly checks on.
    manifest.m_stationSettings = {{"Verificar a opção DIAS ACESSO PERÍODO (SIM/NÃO)", "SIM"},
                                  {"Verificar a opção DIAS ACESSO SEMANA (SIM/NÃO)", "SIM"}};
    manifest.m_repeatedAccessBlockMinutes = settings::RepeatedAccessBlockMinutes;
    // The same first ValidPlan members as the by-code scenario, identified by PIN instead.
    manifest.m_scenarios.push_back(
        {"valid-member-by-pin", "release", true,
         membersIn(population, MemberState::ValidPlan, [](const Member &member) { return member.pin; })});
    for (const StateScenario &scenario : MemberScenarios) {
        manifest.m_scenarios.push_back(
            {scenario.name, scenario.outcome, scenario.repeatable, membersIn(population, scenario.state, byCode)});
    }
    // The workout check switched on for members without a workout to do.
    manifest.m_scenarios.push_back(
        {"valid-member-workout-check",
         "release",
         true,
         membersIn(population, MemberState::ValidPlan, byCode,
                   [](const Member &member) { return !Population::hasPrescription(member.code); }),
         {{"Verificar prescrição de exercícios  (SIM/NÃO)", "SIM"}}});
    const auto activeUser = [](const Person &user) { return !user.barred; };
    const auto activeTrainer = [](const Person &trainer) {
        // A trainer is admitted only if not barred, not owing and valid until today or later.
        return !trainer.barred && !trainer.owes && trainer.validUntil.value_or(0) >= 0;
    };
    // Workers without a validity date count as valid, because a missing date reads as 0.
    const auto validWorker = [](const Person &worker) { return worker.validUntil.value_or(0) >= 0; };
    manifest.m_scenarios.push_back({"staff-user", "release", true, peopleWhere(population.users, 'U', activeUser)});
    manifest.m_scenarios.push_back(
        {"personal-trainer", "release", true, peopleWhere(population.trainers, 'P', activeTrainer)});
    manifest.m_scenarios.push_back(
        {"outsourced-worker", "release", true, peopleWhere(population.outsourced, 'T', validWorker)});
    std::vector<std::string> dependants;
    // The first IdentificationsPerScenario dependants in key order; their holders all have valid
    // plans.
    for (int i = 0; i < IdentificationsPerScenario; ++i)
        dependants.push_back(personCode('D', population.dependants[static_cast<std::size_t>(i)].key));
    manifest.m_scenarios.push_back({"dependant", "release", true, dependants});
    manifest.m_scenarios.push_back({"not-located", "deny", true, notLocated(population)});
    return manifest;
}

void ScenarioManifest::save(const std::string &path) const
{
    QJsonObject scenarios;
    for (const Scenario &scenario : m_scenarios) {
        QJsonArray identifications;
        for (const std::string &identification : scenario.identifications)
            identifications.append(QString::fromStdString(identification));
        scenarios.insert(QString::fromStdString(scenario.name),
                         QJsonObject{{"outcome", QString::fromStdString(scenario.outcome)},
                                     {"repeatable", scenario.repeatable},
                                     {"identifications", identifications},
                                     {"settings", toJson(scenario.settings)}});
    }
    const QJsonObject manifest{{"today", QString::fromStdString(m_today)},
                               {"time", QString::fromStdString(m_time)},
                               {"stationSettings", toJson(m_stationSettings)},
                               {"repeatedAccessBlockMinutes", m_repeatedAccessBlockMinutes},
                               {"scenarios", scenarios}};

    QFile file(QString::fromStdString(path));
    // Fails with GenerationError when the file cannot be opened or the write reports an error.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(QJsonDocument(manifest).toJson()) < 0)
        throw GenerationError("cannot write " + path);
}

ScenarioManifest ScenarioManifest::load(const std::string &path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        throw GenerationError("cannot read " + path);
    // Invalid JSON gives an empty object, which the check below rejects.
    const QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
    if (!json.contains(QStringLiteral("scenarios")))
        throw GenerationError(path + " is not a scenario manifest");

    ScenarioManifest manifest;
    manifest.m_today = json.value(QStringLiteral("today")).toString().toStdString();
    manifest.m_time = json.value(QStringLiteral("time")).toString().toStdString();
    // Read as 0 when the key is missing.
    manifest.m_repeatedAccessBlockMinutes = json.value(QStringLiteral("repeatedAccessBlockMinutes")).toInt();
    manifest.m_stationSettings = toSettings(json.value(QStringLiteral("stationSettings")).toObject());
    const QJsonObject scenarios = json.value(QStringLiteral("scenarios")).toObject();
    for (auto it = scenarios.begin(); it != scenarios.end(); ++it) {
        const QJsonObject entry = it.value().toObject();
        Scenario scenario{it.key().toStdString(),
                          entry.value(QStringLiteral("outcome")).toString().toStdString(),
                          entry.value(QStringLiteral("repeatable")).toBool(true),
                          {},
                          toSettings(entry.value(QStringLiteral("settings")).toObject())};
        for (const QJsonValue identification : entry.value(QStringLiteral("identifications")).toArray())
            scenario.identifications.push_back(identification.toString().toStdString());
        manifest.m_scenarios.push_back(std::move(scenario));
    }
    return manifest;
}

} // namespace benchdata
