#pragma once

#include <QString>

#include <chrono>

#include <stdexcept>
#include <utility>

namespace core {

inline const QString ErrorLogSection = QStringLiteral("Log de erros");

// Appends one line to the error log of "acesso.ini": key = date and time,
// value = "(" number ") " description " :: " procedure, whole (only a description longer than
// 4000 characters, an outside text, loses its middle). Two lines in the same second are both
// kept: the later key gets a " #2", " #3"... suffix. The line is written by the log's own thread
// (ErrorLogWriter), which keeps the section's newest lines and moves older ones to a file of
// their day. A flood is logged once per second and text: a repeat of a line within a second of
// its last writing is held back and counted ("(repetido mais N vezes)"); a procedure and number
// writes at most ten different texts a second and counts the others it leaves out. The counts
// are written with the text's next line, by reportEndedRepeats() once their second is over, and
// at the program's end. Safe to call from any thread.
void logError(const QString &procedure, const QString &description, int number = 0);
// The same for a line in a form of its own, value as given (beyond 4000 characters its middle is
// cut); source names the flood the line belongs to.
void logErrorLine(const QString &source, const QString &value);
// Writes the counts of the seconds that are over (ErrorLogRepeats calls it every second).
void reportEndedRepeats();
// The station's end: every count still held is written, and every line is in its file, or kept
// for the next start where its file refuses it; a disk that takes longer than bound leaves the
// rest to the writer, which the process's end does not wait for: standard error says how many
// lines that leaves.
inline constexpr std::chrono::seconds ErrorLogEndWait(2);
void endErrorLog(std::chrono::milliseconds bound = ErrorLogEndWait);
// Returns once every line logged before is in its file.
void flushErrorLog();
// The start: the lines an earlier run's end could not write into its "acesso.ini" are written now.
void takeErrorLinesLeftAtTheEnd();
// How many lines the log has taken since the program started (a repeat held back is none until
// its count is written), for a summary that says how many more lines the log holds.
qint64 errorLinesLogged();

// The line of a failure trapped in procedure: its number and description (describe()),
// after "step: " when the failure ended one step of a longer sequence. The place it names (a
// setting's key and file) is never cut.
void logFailure(const QString &procedure, const std::exception &failure, const QString &step = {});

// Runs a handler's work and traps its failure, which goes to the error log (logFailure) and
// ends the work where it failed; the caller goes on. False when the work failed. Every routine
// that traps its own errors does it through here: an event handler, or one step of a sequence
// whose failing steps are skipped (the second start-up phase, the unload, a release's blocks).
template<typename Work>
bool trapErrors(const QString &procedure, const QString &step, Work &&work)
{
    try {
        work();
        return true;
    } catch (const std::exception &failure) {
        logFailure(procedure, failure, step);
    } catch (...) {
        logFailure(procedure, std::runtime_error("falha sem descrição"), step);
    }
    return false;
}
template<typename Work>
bool trapErrors(const QString &procedure, Work &&work)
{
    return trapErrors(procedure, QString(), std::forward<Work>(work));
}

} // namespace core
