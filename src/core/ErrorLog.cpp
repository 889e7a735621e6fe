#include "core/ErrorLog.h"

#include "core/Clock.h"
#include "core/ConfigStore.h"
#include "core/IniFile.h"

#include <QDebug>
#include <QHash>

#include <algorithm>
#include <optional>

namespace core {

namespace {

constexpr qsizetype MaxValueLength = 255;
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
    return (head.left(std::max<qsizetype>(0, MaxValueLength - tail.size())) + tail).left(MaxValueLength);
}

void writeLine(const QString &value)
{
    qWarning().noquote() << "error:" << value;
    const IniFile ini(programFile(QStringLiteral("acesso.ini")));
    ini.setValue(ErrorLogSection, ini.freeKey(ErrorLogSection, Clock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))), value);
}

// The held-back count of a source of this program folder's log, or nothing when the line is held back.
std::optional<int> admitted(const QString &source)
{
    return floodGate().admit(programFolder() + QLatin1Char('\n') + source, Clock::now());
}

} // namespace

void logError(const QString &procedure, const QString &description, int number)
{
    const std::optional<int> held = admitted(QString::number(number) + QLatin1Char(' ') + procedure);
    if (!held)
        return;
    writeLine(fitted(QStringLiteral("(%1) %2").arg(number).arg(description),
                     heldBackNote(*held) + QStringLiteral(" :: ") + procedure));
}

void logErrorLine(const QString &source, const QString &value)
{
    if (const std::optional<int> held = admitted(source))
        writeLine(fitted(value, heldBackNote(*held)));
}

} // namespace core
