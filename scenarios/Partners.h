#pragma once

#include "DayFolder.h"
#include "Faults.h"

#include <QDate>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <random>

namespace scenarios {

class HistoryWatch;
struct People;

// The check-in partners' services (Gympass and TotalPass): HTTPS stand-ins showing the day's
// certificate for 127.0.0.1 and answering with the bytes the services speak. Five members with
// a valid plan get a partner id each and come once to the controller: a member of each partner
// whose check-in the partner validates at once, at a seeded moment, and one for each partner
// fault (Gympass validating slowly, TotalPass never answering, Gympass closing the connection);
// on a server the plain Gympass validation's member is validated while the management program
// keeps FreePassUso from taking the pass's row, from the moment the partner was asked until the
// visit's outcome, and the slow validation's member shows their PIN at both entrances at once,
// FreePassUso kept from new rows from the moment the partner was asked until the day frees it
// (freePasses()).
// Each visit makes one call to its partner, and a validated one stands in FreePassUso once.
// A station that does not trust the day's CA gets through to no partner: then every check-in is
// refused and the member goes on to the plan's decision.
class Partners
{
public:
    // Writes the partners' id files; throws std::runtime_error. trusted: the station trusts the
    // CA of certificates.
    Partners(const DayFolder &folder, const QString &certificates, bool trusted, bool onServer, const People &people);
    ~Partners();

    // How the management program keeps FreePassUso from taking new rows, and lets it again.
    void setPassLock(std::function<bool()> hold, std::function<bool()> release);

    // The partners' id files and storage folders in another station's folder; throws
    // std::runtime_error.
    void install(const DayFolder &folder) const;
    DayFolder::Settings settings() const;
    // The partners' members' PINs, who come to the turnstiles only for their visit.
    QStringList members() const;
    // The member who comes to both entrances at once.
    QString memberAtBothEntrances() const;
    // Sets the moments of the validations, at identifications the fault plan leaves free.
    void schedule(const FaultPlan &plan, int from, int to, std::mt19937 &random);
    // The PIN of the member who comes at this identification, their partner set to answer as
    // the visit wants; empty when no partner's member comes.
    QString visitAt(int identification, const QList<Fault> &faults);
    // After the visit: the partner back to answering at once; a problem when it was not asked.
    QStringList visited();
    // FreePassUso still kept from new rows after the visit to both entrances, until freePasses().
    bool holdsPasses() const { return m_passesHeld; }
    QStringList freePasses();
    // The calls to the partners so far.
    qsizetype calls() const;
    // At the end of the day: each visit's validation or refusal, as the member's history has it,
    // the passes of today it left (one for a validation, none for a refusal), and one call to the
    // partners for each visit.
    QStringList check(const HistoryWatch &history, const QDate &today) const;

private:
    enum class Partner { Gympass, TotalPass };
    enum class Answer { Validates, Slowly, Never, Closes, AfterTheLock, SlowlyToBoth };
    static constexpr int SlowMs = 3000;
    // Time enough for the other station to decide while the first one's call is under way.
    static constexpr int SlowToBothMs = 1500;
    // Time enough for the management program to take its lock before the station hears.
    static constexpr int AfterTheLockMs = 300;

    class Peer;
    struct Visit;

    Peer &peer(Partner partner) const;

    bool m_trusted;
    std::unique_ptr<Peer> m_gympass;
    std::unique_ptr<Peer> m_totalPass;
    QList<Visit> m_visits;
    Visit *m_current = nullptr;
    qsizetype m_requestsBefore = 0;
    std::function<bool()> m_holdPasses;
    std::function<bool()> m_releasePasses;
    QTimer m_lockWhenAsked; // while the locked visit's request is awaited
    bool m_passesHeld = false;
    QStringList m_lockProblems;
};

} // namespace scenarios
