#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace core {

// Alignment codes of AlinhaTexto.
enum Alignment : int { AlignRight = 38, AlignLeft = 39, AlignCentre = 40 };

// The line break of the devices' texts, of the INI files and of the screen's multi-line messages.
inline const QString CrLf = QStringLiteral("\r\n");

// Cuts text to width characters and fills it to width with the first character of fill:
// right (38), left (39) or centred (40, halves rounded to even, never wider than width).
// Any other code gives "". A negative width throws std::invalid_argument.
QString AlinhaTexto(const QString &text, int width, int code, const QString &fill = QStringLiteral(" "));
QString PrimeiroNome(const QString &text);
QString SomenteNumeros(const QString &text);       // trimmed, digits and ',' only
QString SomenteAlfanumericos(const QString &text); // trimmed, upper-cased, A-Z 0-9 ';' only
int HoraEmSegundos(const QString &hhmmss);         // "hh:mm:ss" -> seconds; throws on other input
QString BytesParaHex(const QByteArray &bytes);     // "0 A FF"
QString RemoverAcentos(const QString &text, bool keepCase = false);

// Upper case of Brazilian text (accented letters included).
inline QString upper(const QString &text)
{
    return text.toUpper();
}
// A secret as screens and logs show it: every character but the last `shown` as "*".
// A text no longer than `shown` stays as it is.
QString maskAllButLast(const QString &text, int shown);
// True for a non-empty text of ASCII digits only.
bool isDigitsOnly(const QString &text);
// The number written by the `count` ASCII digits at `from`; -1 when the text has anything else
// there or ends before.
int digitsAt(QStringView text, qsizetype from, qsizetype count);
// A port setting as a port number, 1 to 65535, blanks around it allowed; none for any other
// text (0 included: a device is never reached or heard on it).
std::optional<quint16> portNumber(const QString &setting);

// The text as the inside of a JSON string: quotation marks, backslashes and control characters
// escaped.
QString jsonEscaped(const QString &text);

} // namespace core
