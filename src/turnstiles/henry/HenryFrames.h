#pragma once

#include <QByteArray>
#include <QString>

namespace turnstiles::henry {

// The built-in release frame: STX, size, the 35 data bytes "08+REON+000+1]30]ACESSO LIBERADO]13",
// the check byte and ETX.
inline const QString DefaultReleaseFrame = QStringLiteral(
    "02 23 00 30 38 2B 52 45 4F 4E 2B 30 30 30 2B 31 5D 33 30 5D 41 43 45 53 53 4F 20 4C 49 42 45 52 41 44 4F "
    "5D 31 33 79 03");

// The release: the bytes of the configured command (a hex text), or the built-in frame when
// the command is blank.
QByteArray releaseFrame(const QString &configuredCommand);

} // namespace turnstiles::henry
