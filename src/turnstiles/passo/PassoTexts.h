#pragma once

#include <QByteArray>
#include <QString>

namespace turnstiles::passo {

// "S" and the release text upper-cased without accents, or "S" and the two fixed words
// "ACESSO" and "LIBERADO" centred in 16 characters each when there is no text.
QByteArray releaseText(const QString &textoLiberacao);
// "N" and the denial text.
QByteArray denialText(const QString &texto);

} // namespace turnstiles::passo
