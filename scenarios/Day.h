#pragma once

#include "CheckinStore.h"
#include "CounterRecount.h"
#include "DataCentre.h"
#include "DayFolder.h"
#include "Faults.h"
#include "GymDatabase.h"
#include "GymWriter.h"
#include "HistoryWatch.h"
#include "KioskKeyboard.h"
#include "Ledger.h"
#include "Mailboxes.h"
#include "NetworkEntrance.h"
#include "Partners.h"
#include "People.h"
#include "SecondEntrance.h"
#include "StationProcess.h"
#include "Tally.h"
#include "TerminalPush.h"
#include "TrustStore.h"
#include "TurnstileLine.h"

#include "fakes/henry/HenryPeer.h"
#include "support/PseudoTerminal.h"
#include "support/TcpRelay.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QList>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <random>

namespace scenarios {

struct DayOptions
{
    QString program;    // bin/controle-acesso
    QString database;   // the generated gym; its manifest beside it
    QString workFolder; // the station's folder is made here afresh
    int identifications = 300;
    unsigned seed = 1;
    int lockMs = 10000;    // the database held by the management program, or its server stopped
    bool onServer = false; // the gym's database on a MariaDB server of the runner's own
};

// A compressed day at the turnstiles: the station program on a copy of the generated gym, a
// Henry 8x controller, the window's keyboard, a serial keypad, a serial card reader, the
// companion programs' mailboxes and a Control iD terminal feeding it people one after the
// other, the check-in partners' services, the remote check-in store and the group's data
// centre, the management program writing beside it, and the faults of the plan at their
// moments; the gym's second entrance, a second station with a Topdata Inner on the same
// database, has its day side by side.
class Day
{
public:
    explicit Day(DayOptions options);
    ~Day();

    // Runs the day; throws std::runtime_error when it cannot be set up.
    Tally run();

private:
    using Record = IdentificationRecord;

    void prepare();
    bool startStation();
    bool connectTerminal();
    void waitForMailbox(Record::Source source);
    void present(Record::Source source, const QString &value);
    void identify(Record &record, const QList<Fault> &faults);
    // A release, and a person at the keyboard, the keypad or the card reader while its pulse is up.
    void choosePair(Record &record);
    void identifyPair(Record &record);
    void switchPulseMode();
    void turnstilePortAway();
    void manualReleaseWhileWaiting();
    // The release companion's "LIBERA" asked again, a kill after its release, and every source's
    // request while a release is held.
    bool companionAsks(const QString &what);
    bool companionReleaseReached(Record &probe, int actionsBefore, const QString &what);
    // What the companion's requests brought since the marks: release actions at the terminal,
    // "Acesso LIVRE" rows, and the value its file holds.
    struct CompanionOutcome
    {
        int releases = 0;
        int rows = 0;
        QString left;
        QString text() const;
    };
    CompanionOutcome companionOutcome(int actionsBefore, int rowsBefore) const;
    void companionAsksAgain();
    void killedAfterCompanionRelease();
    void requestsDuringHeldRelease();
    void presentAndCollect(Record &record, int ms);
    void commitAnswerLost(Record &record);
    void passportCommitCut(Record &record);
    void killedWhileCommitHeld(Record &record);
    void playAtNetworkEntrance(Fault fault);
    void makeNetworkEntrance(const DayFolder::Settings &shared);
    // Transactions still open on the database's server, one line each.
    QStringList openTransactions() const;
    void killDuring(Record &record);
    void dropAfterAnswer(Record &record);
    void injectMalformed(Fault fault);
    void restartTerminal();
    void checkinStoreAway();
    void dataCentreAway();
    void holdDatabase(Fault fault);
    void releaseDatabase();
    void restartServer();
    void diskFull();
    void spaceBack();
    void journalOnFullDisk();
    // The station's history journals, and the member of each record line in them not yet settled
    // (a record written twice counts twice).
    QFileInfoList historyJournals() const;
    QList<qint64> historyJournalMembers() const;
    void linkLosingAnswers();
    void nameReadLost();
    // What the disk's refusals left once space came back, into m_problems.
    void checkDiskFull();
    bool databaseHeld() const { return !m_away.isEmpty() && m_away.last().until < 0; }
    bool serverAway() const;
    bool waitFor(const std::function<bool()> &done, int ms);
    void waitForDatabase();
    void collect(Record *record);
    QString aroundRecord(qsizetype index) const;
    // New history rows: the second entrance's people's go to it, the others to the record.
    void takeRows(Record *record);
    // The last identification of the member (as its person or its follower), else the last one.
    Record *lastRecordOf(qint64 member);
    qint64 memberCode(const QString &pin) const { return m_people.codeOf.value(pin).mid(1).toLongLong(); }
    int answerWaitMs() const;
    void makeSecondEntrance(const DayFolder::Settings &shared);
    void chooseFirstVisits();
    bool atSecondEntranceToo(const QString &pin);
    void checkFirstVisit(const Record &record);
    void checkBothEntrances(Record &first);
    // While FreePassUso is kept from new rows after the visit to both entrances: the second
    // entrance's second look, then the end of the hold, each at its time.
    void tendPassHold();
    void secondLookAtSecondEntrance();
    void measurePauses(const QString &name, const StationProcess &station,
                       const QList<QPair<qint64, qint64>> &startWindows, Tally &tally) const;
    void quietAfter(Record *lastRecord);
    void finish(Tally &tally);
    int identificationAt(qint64 atMs) const;

    DayOptions m_options;
    std::mt19937 m_random;
    QElapsedTimer m_clock;
    QDate m_today;
    QDateTime m_dayStart;
    std::unique_ptr<DayFolder> m_folder;
    std::unique_ptr<GymDatabase> m_gym;
    fakes::HenryPeer m_henry;
    testing_support::PseudoTerminal m_keypad;
    testing_support::PseudoTerminal m_cardReader;
    std::unique_ptr<TurnstileLine> m_turnstile;
    std::unique_ptr<Ledger> m_ledger;
    // The first station's link to the database's server (on a server), which can lose answers.
    std::unique_ptr<testing_support::ThreadedTcpRelay> m_gymLink;
    int m_pairs = 0;
    int m_plannedRestarts = 0;       // the day's own, besides the kill's
    qsizetype m_diskFullOutput = -1; // the first station's output from its start on a full disk
    bool m_spaceBack = false;
    QStringList m_pairMembers; // members with a valid plan, at the first entrance alone
    QString m_commitLostMember;
    QString m_passportCutMember; // a passport alone lets in: the passport's writes are cut
    QString m_heldCommitMember;  // killed while the answer to this one's commit is held
    qint64 m_openCheckAt = -1;   // when the server is asked for transactions left open
    int m_lateCommands = 0;
    TerminalPush m_terminal;
    KioskKeyboard m_keyboard;
    int m_terminalAnswersSeen = 0; // on its present connection
    int m_terminalReleasesSeen = 0;
    int m_freeAccessRows = 0;            // "Acesso LIVRE" rows of the first station
    QList<HistoryWatch::Row> *m_rowLog = nullptr; // while set, every row taken, in order
    std::unique_ptr<Mailboxes> m_mailboxes;
    std::unique_ptr<TrustStore> m_trust;
    std::unique_ptr<Partners> m_partners;
    std::unique_ptr<CheckinStore> m_checkinStore;
    std::unique_ptr<DataCentre> m_dataCentre;
    int m_otherUnitMembersDue = 0;        // members of another unit who come next, at the keypad
    bool m_memberAfterRestartDue = false; // a member comes next, at the keypad
    std::unique_ptr<StationProcess> m_station;
    std::unique_ptr<GymWriter> m_writer;
    std::unique_ptr<HistoryWatch> m_history;
    std::unique_ptr<CounterRecount> m_counters;
    std::unique_ptr<SecondEntrance> m_second;
    std::unique_ptr<NetworkEntrance> m_network;
    People m_people;
    // Two members with a valid plan and no last access, neighbours by code where the gym has
    // such, who come once: the first to the controller while the second shows a card at the
    // second entrance (on a server).
    QStringList m_firstVisits;
    QList<Record> m_records;
    QByteArray m_pendingBytes; // the start of a frame still arriving
    int m_late = 0;
    struct Away // the database held, or its server stopped or stalled
    {
        Fault fault;
        qint64 from;
        qint64 until = -1;
    };
    QList<Away> m_away;
    // From, until: the management program keeping FreePassUso from new rows, a lock as the
    // database's for the station's pauses, and no more (the rest of the database is there).
    QList<QPair<qint64, qint64>> m_passLocks;
    // The partner member shown at both entrances at once, whose pass FreePassUso keeps from its
    // table for over a minute while the day goes on; the day's other faults and partner visits
    // wait for its end.
    struct PassHold
    {
        QString pin;
        qsizetype record = -1; // of the first entrance
        qint64 from = 0;
        bool looked = false;
    };
    std::optional<PassHold> m_passHold;
    QList<Fault> m_postponed;
    QList<QPair<qint64, qint64>> m_startWindows; // from, until: the station starting
    qint64 m_baselineKib = 0;
    qint64 m_secondBaselineKib = 0;
    QStringList m_problems;
};

} // namespace scenarios
