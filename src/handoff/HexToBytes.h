#pragma once

#include <QByteArray>
#include <QString>

namespace handoff {

// The bytes of a hex text such as "02 23 00": two hex digits make a byte, a single digit
// followed by any other character (or by the end) makes a byte of its own, and every other
// character ends the byte in progress. A text without hex digits gives no bytes.
QByteArray HexToBytes(const QString &hexText);

} // namespace handoff
