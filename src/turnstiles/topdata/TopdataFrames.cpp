/*
 * Works out, as free functions with no shared state, the values the station passes to the Inner's
 * library or reads back from it: wait tests, the entry-modes number built from a base-2 text, the
 * 32-character display texts, the parsing of a card field, and the label and ticket lines for the
 * screen and logs.
 */
#include "turnstiles/topdata/TopdataFrames.h"

#include "core/TextHelpers.h"
#include "core/Windows1252.h"

#include <algorithm>

namespace turnstiles {

namespace {

QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

QString maskedCard(const QString &digits)
{
    return core::maskAllButLast(digits, 2);
}

} // namespace

// Example: since 10:00:00.000, now 10:00:00.250 and ms 300 give an elapsed time of 250, so the
// wait has not passed yet.
bool hasPassed(const QDateTime &since, const QDateTime &now, qint64 ms)
{
    if (!since.isValid())
        return true;
    const qint64 elapsed = since.msecsTo(now);
    return elapsed < 0 || elapsed >= ms;
}

QString BinarioParaDecimal(const QString &binario)
{
    qint64 value = 0;
    // Any character that is not a digit counts as 0. Example: "101" gives 1, then 2, then 5.
    for (const QChar digit : binario)
        value = value * 2 + (digit.isDigit() ? digit.digitValue() : 0);
    return QString::number(value);
}

int MontaFormasEntrada(const RegistroInner &inner)
{
    const QString teclado = inner.Teclado ? QStringLiteral("1") : QStringLiteral("0");
    QString formas;
    if (inner.Biometrico)
        formas = QStringLiteral("01") + QString::number(inner.OpcaoBiometria2) + QString::number(inner.OpcaoBiometria1)
                 + QStringLiteral("0") + (inner.DoisLeitores ? QStringLiteral("11") : QStringLiteral("10")) + teclado;
    else
        formas =
            QStringLiteral("1") + (inner.DoisLeitores ? QStringLiteral("010001") : QStringLiteral("000011")) + teclado;
    return BinarioParaDecimal(formas).toInt();
}

QString releaseDisplay(const QString &texto32)
{
    if (texto32.isEmpty())
        return QStringLiteral("ACESSO          LIBERADO        ");
    return core::AlinhaTexto(texto32, 32, core::AlignLeft);
}

QString displayLines(const std::array<QString, 2> &lines)
{
    return core::AlinhaTexto(core::RemoverAcentos(lines[0]), 16, core::AlignLeft)
           + core::AlinhaTexto(core::RemoverAcentos(lines[1]), 16, core::AlignLeft);
}

CardRead readCard(const QByteArray &field, int digits)
{
    CardRead card;
    // A negative count takes no characters, so the field reads as Zero.
    card.text = core::fromWindows1252(field.left(std::max(digits, 0))).trimmed();
    const auto isBlank = [](QChar c) { return c.isSpace(); };
    const auto isDigitOrBlank = [&](QChar c) { return isBlank(c) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')); };
    // An empty text passes this test. It then converts to 0 and reads as Zero.
    if (!std::all_of(card.text.cbegin(), card.text.cend(), isDigitOrBlank))
        return card;
    // The number ends at the first blank; nothing but blanks reads as 0.
    const quint64 value =
        QStringView(card.text.cbegin(), std::find_if(card.text.cbegin(), card.text.cend(), isBlank)).toULongLong();
    card.kind = value == 0 ? CardRead::Kind::Zero : CardRead::Kind::Card;
    card.number = value == 0 ? QString() : QString::number(value);
    return card;
}

QString sensorLabel(const CardRead &card, bool maskedDigits)
{
    // When masking is on, the number and the PIN are masked alike.
    const QString number = maskedDigits ? maskedCard(card.number) : card.number;
    const QString pin = maskedDigits ? maskedCard(card.pin()) : card.pin();
    return QStringLiteral("Info = ") + number + QStringLiteral(" {") + pin + QLatin1Char('}');
}

QString ticketLine(const EasyInner::Bilhete &bilhete)
{
    // Day, month, hour and minute are padded to two digits, so day 5 shows as "05". The year is
    // shown as it is.
    return QStringLiteral("Tipo: %1 Cartão: %2 Data: %3/%4/%5 Hora: %6:%7")
        .arg(QString::number(bilhete.tipo), core::fromWindows1252(bilhete.cartao), twoDigits(bilhete.dia),
             twoDigits(bilhete.mes), QString::number(bilhete.ano), twoDigits(bilhete.hora), twoDigits(bilhete.minuto));
}

} // namespace turnstiles
