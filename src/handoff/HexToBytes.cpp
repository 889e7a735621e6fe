/*
 * Turns a hex text into bytes by folding digits into value until two are in, or until a non-hex
 * character ends the byte early.
 */
#include "handoff/HexToBytes.h"

namespace handoff {

namespace {

int hexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    return -1;
}

} // namespace

QByteArray HexToBytes(const QString &hexText)
{
    QByteArray bytes;
    int digits = 0;
    int value = 0;
    const auto endByte = [&] {
        if (digits > 0)
            bytes.append(static_cast<char>(value));
        digits = 0;
        value = 0;
    };
    for (const QChar c : hexText) {
        const int digit = hexDigitValue(c);
        if (digit < 0) {
            endByte();
            continue;
        }
        // Example: for "2 3F", the space ends 0x02, then 3*16+15 gives 0x3F at the second digit.
        value = value * 16 + digit;
        if (++digits == 2)
            endByte();
    }
    // A lone digit at the end still makes its byte.
    endByte();
    return bytes;
}

} // namespace handoff
