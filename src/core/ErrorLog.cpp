#include "core/ErrorLog.h"

#include "core/Clock.h"
#include "core/ConfigStore.h"
#include "core/Errors.h"
#include "core/IniFile.h"

#include <QDebug>
#include <QHash>

#include <algorithm>
#include <optional>

namespace core {

namespace {

constexpr qsizetype MaxLogValueLength = 255;
constexpr qint64 FloodWindowMs = 1000;

// A source that keeps failing writes one line per second: the lines in between are held back
// and counted, and the count goes with the source's next line.
class FloodGate
{
public:
    // The number of lines held back since the source's last line, or nothing when this one
    // is held back too.
    std::optional<int> admit(const QString &source, const QDateTime &now)
    {
        Source &state = m_sources[source];
        if (state.written.isValid()) {
            const qint64 elapsed = state.written.msecsTo(now);
            if (elapsed >= 0 && elapsed < FloodWindowMs) {
                ++state.held;
                return std::nullopt;
            }
        }
        const int held = state.held;
        state = {now, 0};
        return held;
    }

private:
    struct Source
    {
        QDateTime written;
        int held = 0;
    };
    QHash<QString, Source> m_sources;
};

FloodGate &floodGate()
{
    static FloodGate gate;
    return gate;
}

QString heldBackNote(int held)
{
    return held > 0 ? QStringLiteral(" (repetido mais %1 vezes)").arg(held) : QString();
}

// head cut so that head + tail fit the longest value the log keeps.
QString fitted(const QString &head, const QString &tail)
{
    return (head.left(std::max<qsizetype>(0, MaxLogValueLength - tail.size())) + tail).left(MaxLogValueLength);
}

void writeLine(const QString &value)
{
    qWarning().noquote() << "error:" << value;
    const IniFile ini(programFile(QStringLiteral("acesso.ini")));
    ini.setValue(ErrorLogSection,
                 ini.freeKey(ErrorLogSection, Clock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))), value);
}

// The held-back count of a source of this program folder's log, or nothing when the line is held back.
std::optional<int> admitted(const QString &source)
{
    return floodGate().admit(programFolder() + QLatin1Char('\n') + source, Clock::now());
}

// The line of procedure; source names its flood.
void logLine(const QString &source, const QString &procedure, const QString &description, int number)
{
    const std::optional<int> held = admitted(source);
    if (!held)
        return;
    writeLine(fitted(QStringLiteral("(%1) %2").arg(number).arg(description),
                     heldBackNote(*held) + QStringLiteral(" :: ") + procedure));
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
        logLine(floodOf(procedure, info.number), procedure, info.description, info.number);
        return;
    }
    // Each step of a sequence floods on its own.
    logLine(floodOf(procedure, info.number) + QLatin1Char('\n') + step, procedure,
            step + QStringLiteral(": ") + info.description, info.number);
}

void logErrorLine(const QString &source, const QString &value)
{
    if (const std::optional<int> held = admitted(source))
        writeLine(fitted(value, heldBackNote(*held)));
}

} // namespace core
