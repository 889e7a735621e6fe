#pragma once

#include "DayFolder.h"
#include "HistoryWatch.h"
#include "InnerChannel.h"
#include "StationProcess.h"
#include "Tally.h"

#include <QDate>
#include <QElapsedTimer>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <optional>
#include <random>

namespace scenarios {

// The gym's second entrance: a second station program on a folder of its own, deciding on
// the first station's database, with a Topdata Inner in online mode through the library's
// stand-in, which the runner drives over its control channel. People come to it one after the
// other while the first entrance has its day, each showing a card that holds their PIN, and the
// Inner answers each with a release or a denial on its display; a card left unanswered the
// Inner gives up after its own time-out. Its own faults: the Inner drops its connection while a
// release is under way and comes back, and a malformed read.
class SecondEntrance
{
public:
    struct Context
    {
        QString program;
        QDateTime start;
        QDate today;
        const QElapsedTimer &clock;
        const HistoryWatch &history;
        std::function<void()> takeRows;    // brings the new history rows, through addRow
        std::function<int()> answerWaitMs; // longer while the database is held
        std::function<bool()> serverAway; // the database's server away: a look-up may end in its error path
    };
    struct People
    {
        QStringList members; // PINs, none of them coming to the first entrance
        QStringList unknown; // PINs nobody has
        QSet<qint64> codes;  // the members' codes
        QString firstVisit;  // a member who comes once, when the runner says, on their first visit
    };

    // Makes the station's folder (throws std::runtime_error); `settings` are those the two
    // stations share.
    SecondEntrance(Context day, const QString &folder, DayFolder::Settings settings, People people, unsigned seed);

    // Starts the station; people come once its Inner reads cards.
    bool start();
    // No one else comes; done() once the one under way has passed.
    void finish() { m_finishing = true; }
    bool done() const { return m_step == Step::Done; }
    StationProcess &station() { return m_station; }
    const DayFolder &folder() const { return m_folder; }
    QPair<qint64, qint64> startWindow() const { return {m_startedAt, m_readyAt}; }

    bool owns(qint64 member) const { return m_people.codes.contains(member); }
    // The next person waits until presentNow(); readyForCard() once the Inner reads cards and the
    // quiet moment after the last person is over.
    void holdBack() { m_heldBack = true; }
    bool readyForCard() const;
    // A card of the runner's choice: the first visit, or a member who comes to both entrances.
    void presentNow(const QString &value);
    // People come again after holdBack().
    void goOn() { m_heldBack = false; }
    // The last card that held this value, whose history rows the runner may count; null if none.
    IdentificationRecord *lastRecordOf(const QString &value);
    void addRow(const HistoryWatch::Row &row);

    // Its identifications, late releases, faults and problems into the day's tally.
    void count(Tally &tally) const;

private:
    using Record = IdentificationRecord;
    enum class Step {
        Starting, // until the Inner reads cards
        Ready,    // the Inner reads cards again: the next person comes after a quiet moment
        Answer,   // a card shown, until its release or denial
        History,  // released, until its record
        Passage,  // the person passes
        Dropped,  // the Inner away
        Done,
    };
    struct Fault
    {
        QString name;
        int from;      // not before this identification
        int next = -1; // the identification that came after it
        bool happened() const { return next >= 0; }
    };

    void tick();
    void read(const QString &line);
    void go(Step step);
    qint64 inStep() const { return m_day.clock.elapsed() - m_stepFrom; }
    void present();
    void present(const QString &value);
    bool quiet() const;
    void presentMalformed();
    void giveUp(const Record &record);
    bool releaseLapsed() const;
    Record *owner();
    void problem(const QString &text) { m_problems << QStringLiteral("second entrance: ") + text; }

    Context m_day;
    People m_people;
    std::mt19937 m_random;
    DayFolder m_folder;
    InnerChannel m_channel;
    StationProcess m_station;
    QTimer m_timer;
    Step m_step = Step::Starting;
    qint64 m_stepFrom = 0;
    qint64 m_startedAt = -1;
    qint64 m_readyAt = -1;
    bool m_reading = false; // the Inner reads cards: it was sent its entry modes since the last card
    qint64 m_readingSince = 0;
    qint64 m_releasedAt = 0; // when the last release reached the Inner
    bool m_finishing = false;
    bool m_heldBack = false;
    QList<Record> m_records;
    int m_current = -1;            // the identification under way
    std::optional<Record> m_probe; // the malformed read under way
    Fault m_drop;
    Fault m_malformed;
    int m_late = 0;
    QStringList m_problems;
};

} // namespace scenarios
