#pragma once

#include "DayFolder.h"
#include "HistoryWatch.h"
#include "StationProcess.h"
#include "Tally.h"

#include "fakes/henry/HenryPeer.h"
#include "fakes/toletus/ToletusPeer.h"
#include "support/PseudoTerminal.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QSet>
#include <QStringList>
#include <functional>

namespace scenarios {

// The gym's third entrance: a station program on a folder of its own, deciding on the gym's
// database, whose turnstiles are a Henry 8x controller and a Toletus turnstile on loopback,
// both released on every access. People come at its serial keypad (identified at the PC), each
// a member with a valid plan who comes once, so the station decides a release for each. The
// runner cuts both links for several of the Toletus's attempts while one of them comes, two
// more coming once the links are back, or has the controller stop reading for longer than the
// release bound and read again while one comes. A command a turnstile reads within the bound of
// its person's PIN is received in time; one it reads later, after a pause of its own, is a late
// command, which the station must have named in its error log. A releasing history row with no
// command received in time is a record of a release that reached no turnstile.
class NetworkEntrance
{
public:
    struct Context
    {
        QString program;
        QDateTime start;
        const QElapsedTimer &clock;
        std::function<void()> takeRows; // brings the new history rows, through addRow
        std::function<bool(const std::function<bool()> &, int)> waitFor;
    };
    enum class LinkFault {
        None,
        Cut,    // both turnstiles' connections dropped, and none taken until the person is done
        Frozen, // the controller reads nothing for longer than the bound, then reads again
    };

    // Makes the station's folder (throws std::runtime_error); `settings` are those the stations
    // share; `members` PINs of members with a valid plan, `codeOf` their codes ("A12").
    NetworkEntrance(Context day, const QString &folder, DayFolder::Settings settings, QStringList members,
                    const QHash<QString, QString> &codeOf);

    bool start();
    bool connected() const;
    StationProcess &station() { return m_station; }
    bool owns(qint64 member) const { return m_codes.contains(member); }
    const QSet<qint64> &members() const { return m_codes; }
    void addRow(const HistoryWatch::Row &row);
    // A member at the keypad under the fault, one before it with the links sound and one after it
    // (two after a cut).
    void play(LinkFault fault);
    void count(Tally &tally) const;

private:
    struct Visit
    {
        QString pin;
        LinkFault fault = LinkFault::None;
        qint64 presentedMs = 0;
        int inTime = 0;        // release frames read within the bound of the PIN
        int late = 0;          // release frames read after it
        int toletusInTime = 0; // entry commands the Toletus read within the bound
        int toletusLate = 0;
        int releaseRows = 0;
        int otherRows = 0;
        int errorLines = 0; // lines naming the controller the error log gained meanwhile
    };

    void visit(LinkFault fault);
    // Release frames and entry commands read now, for the visit under way.
    void read(Visit &visit);
    void readToletus(Visit &visit, bool late);
    void settle(Visit &visit, int ms);
    QStringList errorLog() const;

    Context m_day;
    DayFolder m_folder;
    fakes::HenryPeer m_henry;
    fakes::ToletusPeer m_toletus;
    testing_support::PseudoTerminal m_keypad;
    StationProcess m_station;
    QStringList m_members;
    QSet<qint64> m_codes;
    QList<Visit> m_visits;
    QByteArray m_pending;        // the start of a frame still arriving
    QByteArray m_toletusPending; // the start of a command still arriving
    QStringList m_problems;
};

} // namespace scenarios
