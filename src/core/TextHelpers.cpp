/*
 * Text utilities for the station: padding and alignment, filters that keep only certain
 * characters, time, hex and JSON conversions, accent folding, masking, and port and digit parsing.
 * Each function works on its own input and returns a new text. AlinhaTexto and HoraEmSegundos
 * throw std::invalid_argument on input they cannot handle, while the parsers answer -1 or no
 * value.
 */
#include "core/TextHelpers.h"

#include <QStringList>

#include <cmath>
#include <stdexcept>

namespace core {

namespace {

// Each character is looked up in allowed, so the cost is the text's length times the allow list's
// length; the order of the kept characters is preserved.
QString keepOnly(const QString &text, const QString &allowed)
{
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : text) {
        if (allowed.contains(c))
            kept.append(c);
    }
    return kept;
}

int twoDigits(const QString &text, int position)
{
    bool ok = false;
    // mid past the end gives a short or empty text, which toInt rejects, so "12:3" throws at
    // position 6.
    const int value = text.mid(position, 2).toInt(&ok);
    if (!ok)
        throw std::invalid_argument("hora inválida");
    return value;
}

} // namespace

QString AlinhaTexto(const QString &text, int width, int code, const QString &fill)
{
    if (width < 0)
        throw std::invalid_argument("largura negativa");
    // Only fill's first character pads; an empty fill falls back to a space.
    const QChar pad = fill.isEmpty() ? QLatin1Char(' ') : fill.front();
    const QString part = text.left(width);
    // missing is never negative, because part is at most width characters long.
    const int missing = width - int(part.size());
    switch (code) {
    case AlignRight:
        return QString(missing, pad) + part;
    case AlignLeft:
        return part + QString(missing, pad);
    case AlignCentre: {
        // Halves go to the even number; a result that would pass the width is trimmed on the right.
        const int half = int(std::nearbyint(missing / 2.0));
        QString centred = QString(half, pad) + part + QString(half, pad);
        if (centred.size() < width)
            centred += QString(width - centred.size(), pad);
        return centred.left(width);
    }
    default:
        return {};
    }
}

QString PrimeiroNome(const QString &text)
{
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    // Cuts at the first space only; a text that starts with a space gives "".
    return blank < 0 ? text : text.left(blank);
}

QString SomenteNumeros(const QString &text)
{
    return keepOnly(text.trimmed(), QStringLiteral("0123456789,"));
}

QString SomenteAlfanumericos(const QString &text)
{
    return keepOnly(text.trimmed().toUpper(), QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ;"));
}

int HoraEmSegundos(const QString &hhmmss)
{
    // "08:30:15" gives (8*60+30)*60+15 = 30615; the characters at positions 2 and 5 are skipped,
    // whatever they are.
    return (twoDigits(hhmmss, 0) * 60 + twoDigits(hhmmss, 3)) * 60 + twoDigits(hhmmss, 6);
}

QString BytesParaHex(const QByteArray &bytes)
{
    static constexpr char Digits[] = "0123456789ABCDEF";
    QString hex;
    hex.reserve(bytes.size() * 3);
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        if (!hex.isEmpty())
            hex += QLatin1Char(' ');
        // A value under 16 gets a single digit, so bytes 0x05 and 0x10 give "5 10".
        if (value >= 16)
            hex += QLatin1Char(Digits[value >> 4]);
        hex += QLatin1Char(Digits[value & 0xF]);
    }
    return hex;
}

QString RemoverAcentos(const QString &text, bool keepCase)
{
    static const QString source = QStringLiteral("ÀÁÂÃÄÅÇÈÉÊËÌÍÎÏÒÓÔÕÖÙÚÛÜàáâãäåçèéêëìíîïòóôõöùúûü");
    static const QString target = QStringLiteral("AAAAAACEEEEIIIIOOOOOUUUUaaaaaaceeeeiiiiooooouuuu");
    QString plain = text;
    for (QChar &c : plain) {
        // source and target pair their letters by index; a character not listed, such as ñ, stays
        // as it is.
        const qsizetype index = source.indexOf(c);
        if (index >= 0)
            c = target.at(index);
    }
    // Upper-casing comes after folding, so "ação" gives "ACAO".
    return keepCase ? plain : plain.toUpper();
}

QString maskAllButLast(const QString &text, int shown)
{
    if (text.size() <= shown)
        return text;
    // "123456" with shown 2 gives "****56".
    return QString(text.size() - shown, QLatin1Char('*')) + text.right(shown);
}

std::optional<quint16> portNumber(const QString &setting)
{
    bool ok = false;
    const uint port = setting.trimmed().toUInt(&ok);
    // Values above 65535 are refused before the narrowing cast; "0" and an empty text give no
    // value.
    if (!ok || port == 0 || port > 65535)
        return std::nullopt;
    return quint16(port);
}

bool isDigitsOnly(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

int digitsAt(QStringView text, qsizetype from, qsizetype count)
{
    // The range is checked before slicing, so sliced never reads past the end; "a12" from 1 for 2
    // gives 12.
    if (from < 0 || count < 1 || from + count > text.size())
        return -1;
    int number = 0;
    for (const QChar c : text.sliced(from, count)) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
        // Accumulates from left to right: "407" builds 4, then 40, then 407.
        number = number * 10 + (c.unicode() - u'0');
    }
    return number;
}

QString jsonEscaped(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"':
            escaped += QStringLiteral("\\\"");
            break;
        case '\\':
            escaped += QStringLiteral("\\\\");
            break;
        case '\b':
            escaped += QStringLiteral("\\b");
            break;
        case '\f':
            escaped += QStringLiteral("\\f");
            break;
        case '\n':
            escaped += QStringLiteral("\\n");
            break;
        case '\r':
            escaped += QStringLiteral("\\r");
            break;
        case '\t':
            escaped += QStringLiteral("\\t");
            break;
        default:
            if (c.unicode() < 0x20)
                escaped += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                escaped += c;
        }
    }
    return escaped;
}

} // namespace core
