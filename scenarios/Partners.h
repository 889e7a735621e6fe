#pragma once

#include "DayFolder.h"
#include "Faults.h"

#include <QStringList>
#include <memory>
#include <random>

namespace scenarios {

class HistoryWatch;
struct People;

// The check-in partners' services (Gympass and TotalPass): HTTPS stand-ins showing the day's
// certificate for 127.0.0.1 and answering with the bytes the services speak. Five members with
// a valid plan get a partner id each and come once to the controller: a member of each partner
// whose check-in the partner validates at once, at a seeded moment, and one for each partner
// fault (Gympass validating slowly, TotalPass never answering, Gympass closing the connection).
// A station that does not trust the day's CA gets through to no partner: then every check-in is
// refused and the member goes on to the plan's decision.
class Partners
{
public:
    // Writes the partners' id files; throws std::runtime_error. trusted: the station trusts the
    // CA of certificates.
    Partners(const DayFolder &folder, const QString &certificates, bool trusted, const People &people);
    ~Partners();

    DayFolder::Settings settings() const;
    // The partners' members' PINs, who come to the turnstiles only for their visit.
    QStringList members() const;
    // Sets the moments of the validations, at identifications the fault plan leaves free.
    void schedule(const FaultPlan &plan, int from, int to, std::mt19937 &random);
    // The PIN of the member who comes at this identification, their partner set to answer as
    // the visit wants; empty when no partner's member comes.
    QString visitAt(int identification, const QList<Fault> &faults);
    // After the visit: the partner back to answering at once; a problem when it was not asked.
    QStringList visited();
    // At the end of the day: each visit's validation or refusal, as the member's history has it.
    QStringList check(const HistoryWatch &history) const;

private:
    enum class Partner { Gympass, TotalPass };
    enum class Answer { Validates, Slowly, Never, Closes };
    static constexpr int SlowMs = 3000;

    class Peer;
    struct Visit;

    Peer &peer(Partner partner) const;

    bool m_trusted;
    std::unique_ptr<Peer> m_gympass;
    std::unique_ptr<Peer> m_totalPass;
    QList<Visit> m_visits;
    Visit *m_current = nullptr;
    qsizetype m_requestsBefore = 0;
};

} // namespace scenarios
