/*
 * Formats minute counts and builds the stay and history lines of an accepted partner pass.
 * PartnerStay reads its minutes from the "licença" table each time it loads. PartnerPass::record
 * uses those minutes for the stay window, dates the row today, hands the row to the journal, and
 * then writes two history lines.
 */
#include "checkin/PartnerPass.h"

#include "checkin/PartnerPassJournal.h"
#include "core/Clock.h"
#include "core/database/Database.h"
#include "core/startup/StartupSupport.h"
#include "handoff/HistoryRecord.h"

#include <cmath>
#include <limits>

namespace checkin {

QString FormataMinutos(int minutos, bool formatoLongo)
{
    // Example: 1470 minutes gives 24 hours and a rest of "30", so the short form is "24:30" and
    // the long form is "24h30min".
    const int hours = minutos / 60;
    const QString rest = QString::number(minutos % 60).rightJustified(2, QLatin1Char('0'));
    if (formatoLongo)
        return QStringLiteral("%1h%2min").arg(hours).arg(rest);
    return QString::number(hours).rightJustified(2, QLatin1Char('0')) + QLatin1Char(':') + rest;
}

bool PartnerStay::load()
{
    m_minutes = 0;
    try {
        const QVariant value = core::queryValue(QStringLiteral("SELECT \"%1\" FROM \"licença\" LIMIT 1").arg(m_column));
        const std::optional<double> number = core::startup::numberIn(value.toString());
        if (number) {
            // The number is rounded to the nearest integer before the cast. A value outside int's
            // range gives false and leaves the stay at 0.
            const double rounded = std::nearbyint(*number);
            if (rounded > std::numeric_limits<int>::max() || rounded < std::numeric_limits<int>::min())
                return false;
            m_minutes = int(rounded);
        }
    } catch (const core::DatabaseError &) {
        return false;
    }
    // Zero, a negative value, or text that is not a number gives false. A negative value still
    // stays in m_minutes, but record only uses a stay above 0.
    return m_minutes > 0;
}

QString PartnerStay::window() const
{
    const QTime now = core::Clock::time();
    // Minutes since midnight plus the stay: at 23:30 with a 60-minute stay, 1410 + 60 = 1470,
    // which gives "23:30 24:30".
    return now.toString(QStringLiteral("HH:mm")) + QLatin1Char(' ')
           + FormataMinutos(now.hour() * 60 + now.minute() + m_minutes);
}

QString PartnerStay::end() const
{
    const QTime now = core::Clock::time();
    return FormataMinutos(now.hour() * 60 + now.minute() + m_minutes);
}

void PartnerPass::record(const PartnerStay &stay, const QString &partner, const QString &id,
                         handoff::HistoryRecord &history)
{
    const QString aluno = QString::number(codaluno);
    QString line = QStringLiteral("{%1} %2").arg(partner.toUpper(), id.trimmed().toUpper());
    if (stay.minutes() > 0) {
        horarioValidadeDeAte = stay.window();
        line += QStringLiteral(" ATÉ ") + stay.end();
    }
    data = core::Clock::today();
    // What the partner did is on disk before anything waits for the database.
    PartnerPassJournal::keep(*this);
    // The partner line is written under OnlineUser, and the second line is written with no user.
    history.GravaHistorico(line, aluno, {}, OnlineUser);
    history.GravaHistorico(QStringLiteral("Acesso de aluno por ") + partner, aluno, {}, {});
}

} // namespace checkin
