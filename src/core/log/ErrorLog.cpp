#include "core/log/ErrorLog.h"

#include "core/ProgramExit.h"

#include "core/Clock.h"
#include "core/files/StationFolder.h"
#include "core/log/ErrorLogWriter.h"
#include "core/log/Errors.h"

#include <QDebug>
#include <QHash>

#include <algorithm>
#include <mutex>

namespace core {

namespace {

constexpr qsizetype LongestDescription = 4000;
constexpr qint64 FloodWindowMs = 1000;
constexpr qsizetype MaxTextsPerSecond = 10;

// The whole line: head + tail. Only a head longer than any the station writes of its own (an
// outside datagram, a server's page) loses its middle; the tail (the setting's key and file, the
// procedure) is never cut.
QString fitted(const QString &head, const QString &tail)
{
    if (head.size() <= LongestDescription)
        return head + tail;
    const QString cut = QStringLiteral("…");
    const qsizetype kept = LongestDescription - cut.size();
    return head.left(kept - kept / 2) + cut + head.right(kept / 2) + tail;
}

QString repeatNote(int held)
{
    return held > 0 ? QStringLiteral(" (repetido mais %1 vezes)").arg(held) : QString();
}

// A source that keeps failing writes each of its texts once per second and at most
// MaxTextsPerSecond texts a second. A repeat of a text within the second of its line is held
// back and counted for that text; the count goes with the text's next line, or has a line of
// its own once its second is over (reportEnded()) or the log ends (reportAll()).
class FloodGate
{
public:
    struct Value
    {
        QString iniPath;
        QString text;
    };

    // What to write for this line of the log at iniPath: nothing while it is held back.
    QList<Value> admit(const QString &source, const QString &iniPath, const QString &head, const QString &tail,
                       const QDateTime &now)
    {
        QList<Value> values;
        if (!m_swept.isValid() || !within(m_swept, now))
            values = reportEnded(now, source);
        Second &second = m_sources[source];
        const QString text = head + tail;
        if (second.start.isValid() && within(second.start, now)) {
            if (const auto seen = second.texts.find(text); seen != second.texts.end()) {
                ++seen->held;
                return values;
            }
            if (second.texts.size() >= MaxTextsPerSecond) {
                ++second.leftOut;
                return values;
            }
            second.texts.insert(text, {head, tail, 0});
            return values << Value{iniPath, fitted(head, tail)};
        }
        const int held = second.texts.value(text).held;
        second.texts.remove(text);
        values << reports(second) << Value{iniPath, fitted(head, repeatNote(held) + tail)};
        second = {now, iniPath, {{text, {head, tail, 0}}}, 0, tail};
        return values;
    }

    // The counts of the sources whose second is over but `current`'s; those are forgotten, so
    // memory holds only the sources of the last seconds.
    QList<Value> reportEnded(const QDateTime &now, const QString &current = {})
    {
        m_swept = now;
        QList<Value> values;
        for (auto source = m_sources.begin(); source != m_sources.end();) {
            if (source.key() == current || within(source->start, now)) {
                ++source;
                continue;
            }
            values << reports(*source);
            source = m_sources.erase(source);
        }
        return values;
    }

    // Every count still held, the current seconds' too.
    QList<Value> reportAll()
    {
        QList<Value> values;
        for (const Second &second : std::as_const(m_sources))
            values << reports(second);
        m_sources.clear();
        return values;
    }

private:
    struct Text
    {
        QString head;
        QString tail;
        int held = 0;
    };
    struct Second
    {
        QDateTime start; // of the first line written in it
        QString iniPath;
        QHash<QString, Text> texts;
        int leftOut = 0;
        QString tail; // of its first line, for the count of the lines left out
    };

    static bool within(const QDateTime &start, const QDateTime &now)
    {
        const qint64 elapsed = start.msecsTo(now);
        return elapsed >= 0 && elapsed < FloodWindowMs;
    }

    // The counts of a second that is over.
    static QList<Value> reports(const Second &second)
    {
        QList<Value> values;
        for (const Text &text : second.texts) {
            if (text.held > 0)
                values << Value{second.iniPath, fitted(text.head, repeatNote(text.held) + text.tail)};
        }
        if (second.leftOut > 0)
            values << Value{second.iniPath,
                            fitted(QStringLiteral("(0) mais %1 linhas de outros textos omitidas").arg(second.leftOut),
                                   second.tail)};
        return values;
    }

    QHash<QString, Second> m_sources;
    QDateTime m_swept;
};

// The flood gate of the process under its lock. Its lines are handed to the writer under the
// same lock, so they reach the file in the order the gate let them through, from whichever
// thread they came.
class ErrorLogGate
{
public:
    static ErrorLogGate &instance()
    {
        static ErrorLogGate gate;
        return gate;
    }

    ErrorLogGate(const ErrorLogGate &) = delete;
    ErrorLogGate &operator=(const ErrorLogGate &) = delete;
    // The program's end writes what is still held: the writer, made before, outlives the gate.
    ~ErrorLogGate() { reportAll(Clock::now()); }

    void admit(const QString &source, const QString &iniPath, const QString &head, const QString &tail,
               const QDateTime &now)
    {
        const std::lock_guard lock(m_mutex);
        write(m_gate.admit(source, iniPath, head, tail, now), now);
    }
    void reportEnded(const QDateTime &now)
    {
        const std::lock_guard lock(m_mutex);
        write(m_gate.reportEnded(now), now);
    }
    void reportAll(const QDateTime &now)
    {
        const std::lock_guard lock(m_mutex);
        write(m_gate.reportAll(), now);
    }
    qint64 lines()
    {
        const std::lock_guard lock(m_mutex);
        return m_lines;
    }

private:
    ErrorLogGate() : m_writer(ErrorLogWriter::instance()) {}

    void write(const QList<FloodGate::Value> &values, const QDateTime &now)
    {
        const QString stamp = now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        for (const FloodGate::Value &value : values) {
            qWarning().noquote() << "error:" << value.text;
            m_writer.add({value.iniPath, stamp, value.text});
            ++m_lines;
        }
    }

    ErrorLogWriter &m_writer;
    std::mutex m_mutex;
    FloodGate m_gate;
    qint64 m_lines = 0;
};

// Writes the line of source as head + tail, or holds it back (FloodGate).
void logLine(const QString &source, const QString &head, const QString &tail)
{
    const QString iniPath = programFile(QStringLiteral("acesso.ini"));
    ErrorLogGate::instance().admit(iniPath + QLatin1Char('\n') + source, iniPath, head, tail, Clock::now());
}

// The line of procedure; source names its flood. The key and file a failure names (`where`, at
// the description's end) go with the procedure in the line's tail.
void logLine(const QString &source, const QString &procedure, const QString &description, int number,
             const QString &where = {})
{
    const QString tail = where + QStringLiteral(" :: ") + procedure;
    logLine(source, QStringLiteral("(%1) %2").arg(number).arg(description.chopped(where.size())), tail);
}

QString floodOf(const QString &procedure, int number)
{
    return QString::number(number) + QLatin1Char(' ') + procedure;
}

} // namespace

void logError(const QString &procedure, const QString &description, int number)
{
    logLine(floodOf(procedure, number), procedure, description, number);
}

void logFailure(const QString &procedure, const std::exception &failure, const QString &step)
{
    const FailureInfo info = describe(failure);
    if (step.isEmpty()) {
        logLine(floodOf(procedure, info.number), procedure, info.description, info.number, info.where);
        return;
    }
    // Each step of a sequence floods on its own.
    logLine(floodOf(procedure, info.number) + QLatin1Char('\n') + step, procedure,
            step + QStringLiteral(": ") + info.description, info.number, info.where);
}

void logErrorLine(const QString &source, const QString &value)
{
    logLine(source, value, QString());
}

void reportEndedRepeats()
{
    ErrorLogGate::instance().reportEnded(Clock::now());
}

void endErrorLog(std::chrono::milliseconds bound)
{
    ErrorLogGate::instance().reportAll(Clock::now());
    ErrorLogWriter &writer = ErrorLogWriter::instance();
    const std::chrono::milliseconds wait = lastCloseWait(bound);
    qsizetype unwritten = 0;
    if (writer.flush(wait, &unwritten))
        return;
    qWarning().noquote() << QStringLiteral("log de erros: %1 linhas sem gravação confirmada no fim do programa: o "
                                           "disco não respondeu em %2 s")
                                .arg(unwritten)
                                .arg(QString::number(wait.count() / 1000.0));
    leftRunningAtTheEnd(QStringLiteral("o gravador do log de erros"), [&writer] { return writer.busy(); });
}

void flushErrorLog()
{
    ErrorLogWriter::instance().flush();
}

void takeErrorLinesLeftAtTheEnd()
{
    ErrorLogWriter::instance().takeLeftOver(programFile(QStringLiteral("acesso.ini")));
}

qint64 errorLinesLogged()
{
    return ErrorLogGate::instance().lines();
}

} // namespace core
