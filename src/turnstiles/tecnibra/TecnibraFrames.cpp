/*
 * Builds the lines sent to the Tecnibra controller and reads the ones it sends. Outgoing text is
 * encoded as Windows-1252 and ended by one CR. Arrived bytes pass through a LineBuffer, which
 * normalises them and cuts whole lines. readLine then takes the card digits from a line, and
 * localKey and remoteKey turn those digits into the local and other-unit look-up keys.
 */
#include "turnstiles/tecnibra/TecnibraFrames.h"

#include "core/TextHelpers.h"
#include "core/Windows1252.h"

#include <QStringList>

namespace turnstiles::tecnibra {

QByteArray lineBytes(const QString &line)
{
    return core::toWindows1252(line) + '\r';
}

QString clockLine(const QDateTime &moment)
{
    // Qt's Monday = 1 … Sunday = 7 becomes Sunday = 1 … Saturday = 7: Sunday gives 7 % 7 + 1 = 1,
    // Monday 1 % 7 + 1 = 2, Saturday 6 + 1 = 7.
    const int weekday = moment.date().dayOfWeek() % 7 + 1; // Qt counts from Monday = 1
    return QStringLiteral("01;01;%1;%2;%3;")
        .arg(moment.toString(QStringLiteral("dd;MM;yy")), moment.toString(QStringLiteral("HH:mm:ss")))
        .arg(weekday, 2, 10, QLatin1Char('0'));
}

QString denyLine(const QString &line1, const QString &line2)
{
    return QStringLiteral("01;04;05;%1;%2;")
        .arg(core::AlinhaTexto(line1, 16, core::AlignLeft), core::AlinhaTexto(line2, 16, core::AlignLeft));
}

LineBuffer::Taken LineBuffer::add(const QByteArray &arrived)
{
    Taken taken;
    // Only what arrived is normalised, the text kept already is: a line sent a byte at a time
    // costs no more than one sent at once.
    qsizetype from = 0;
    for (;;) {
        qsizetype end = from;
        while (end < arrived.size() && arrived.at(end) != '\r' && arrived.at(end) != '\n')
            ++end;
        m_text += core::SomenteAlfanumericos(QString::fromLatin1(arrived.mid(from, end - from)));
        // Text after the last CR or LF of an arrival stays kept, to be joined to the next arrival.
        if (end == arrived.size())
            break;
        // Kept text without both an "I" and a ";" is not taken at this CR or LF, so it runs on
        // into the text that follows.
        if (m_text.contains(QLatin1Char('I')) && m_text.contains(QLatin1Char(';')))
            taken.lines.append(std::exchange(m_text, {}));
        from = end + 1;
    }
    // The size is checked only once the whole arrival is added, so the kept text can briefly
    // exceed 1024.
    if (m_text.size() > LongestBuffer)
        taken.dropped = std::exchange(m_text, {});
    return taken;
}

Reading readLine(const QString &line)
{
    const QStringList fields = line.split(QLatin1Char(';'));
    // With four fields at least, "01;00123;I;x" gives the card "00123", because "I" follows the
    // digit field "00123".
    if (fields.size() < 4)
        return {Reading::Kind::TooShort, {}};
    for (qsizetype i = 1; i < fields.size(); ++i) {
        if (fields[i] == QLatin1String("I") && core::isDigitsOnly(fields[i - 1]))
            return {Reading::Kind::Card, fields[i - 1]};
    }
    return {};
}

QString localKey(const QString &card)
{
    // The last six characters only: "0012345678" gives "345678", and "000012" gives "12".
    return QString::number(card.right(6).toLongLong());
}

std::optional<qint64> remoteKey(const QString &card)
{
    bool fits = false;
    // Overflow sets fits to false, so a card too long for 64 bits has no remote key.
    const qint64 key = card.toLongLong(&fits);
    return fits ? std::optional(key) : std::nullopt;
}

} // namespace turnstiles::tecnibra
