#pragma once

#include <QString>
#include <QStringList>

namespace scenarios {

// What one identification brought: frames at the Henry controller (every release of the first
// station reaches it, whatever the source), or the releases and denials the second entrance's
// Inner took, the terminal's answers and history rows.
struct IdentificationRecord
{
    enum class Source {
        Henry,
        Keypad,
        CardReader,
        FaceMailbox,
        CardMailbox,
        Terminal,
        Typed,
        Inner,
        ManualRelease, // the UDP command "LIB", as the toolbar's button: no history row
        RemoteRelease, // "liberacao.ini" in the station's folder: its "Acesso LIVRE" row
    };

    Source source = Source::Henry;
    QString value; // the person's PIN, or a PIN nobody has
    int releaseFrames = 0;
    int denyFrames = 0;
    int terminalAnswers = 0;
    int terminalReleases = 0; // of the answers, those that let the person through
    int releaseRows = 0;
    int otherRows = 0;
    int turnstileCommands = 0; // on the first station's serial line
    // A second person, at the keyboard, the keypad or the card reader, who comes as soon as the
    // first one's release reached the turnstile's line (its pulse still up): the record counts
    // both people's outcomes.
    QString follower;
    Source followerSource = Source::Keypad;
    bool turnstileAway = false; // the turnstile's port was gone for some of it
    bool outsourcedWorker = false; // whose release writes no history row
    bool cutByKill = false;
    // Decided while the database's server was away (stopped, or started again less than the
    // station's pause between two tries to reconnect before): its error path may answer nothing.
    bool serverAway = false;
    bool dayPassport = false; // released again on a day passport: no record is written
    qint64 startedMs = 0;     // on the day's clock

    // A Henry identification is answered with one frame, the terminal's with one answer and
    // the Inner's with a release or a denial on its display (counted as frames); at the other
    // sources the outcome is the release at the turnstile or the refusal's history row.
    static QString nameOf(Source source);
    QString sourceName() const { return nameOf(source); }
    int people() const { return follower.isEmpty() ? 1 : 2; }
    // Releases that write no history row of their own.
    int unrecordedReleases() const { return source == Source::ManualRelease || outsourcedWorker ? 1 : 0; }
    // One line for a trace of the day.
    QString description() const;
    int outcomes() const
    {
        if (source == Source::Henry || source == Source::Inner)
            return releaseFrames + denyFrames;
        if (source == Source::Terminal)
            return terminalAnswers;
        if (!follower.isEmpty())
            return releaseFrames + otherRows;
        return releaseFrames + (otherRows > 0 ? 1 : 0);
    }
};

// The day's counts, as the summary line gives them, and what went wrong.
struct Tally
{
    int identifications = 0;
    int outcomes = 0;
    int unanswered = 0; // left without an answer while the database's server was away
    int releasesDecided = 0;
    int releasesDelivered = 0;
    int late = 0;
    int historyLost = 0;
    int historyDoubled = 0;
    int cutByKill = 0;
    int pairs = 0;             // releases followed inside their pulse by another person
    int turnstileCommands = 0; // first station: commands that reached its serial line
    int releasesWithoutLine = 0; // released while the turnstile's port was gone
    int recordedUnreleased = 0;  // recorded for a release that reached no turnstile
    // The third entrance, whose only turnstile is a controller on the network.
    int networkDecided = 0; // members it decided to let in
    int networkInTime = 0;  // release frames the controller read within the bound
    int networkToletusInTime = 0; // entry commands the Toletus read within the bound
    int networkLate = 0;    // commands either read after the bound, once awake again
    int networkRows = 0;    // releasing history rows
    QString networkLedger;  // its members' stamps and points
    int locksLeft = 0;      // transactions still open on the database's server at the end
    QString ledger;            // stamps, points and passport credits against the records
    qint64 longestStallMs = 0;
    qint64 longestLockStallMs = 0;
    qint64 longestServerStallMs = 0; // while the database's server did not answer
    double memoryGrowthPercent = 0;
    int faults = 0;
    int faultsSurvived = 0;
    QStringList problems;

    // False when the record failed a check (its problems are added).
    bool add(const IdentificationRecord &record);
    QString summary() const;
};

} // namespace scenarios
