#pragma once

#include <QByteArray>
#include <QString>

namespace turnstiles::passo {

// "S" and the release text upper-cased without accents, or "S" and the two fixed words
// "ACESSO" and "LIBERADO" centred in 16 characters each when there is no text.
QByteArray releaseText(const QString &textoLiberacao);
// "N" and the denial text.
QByteArray denialText(const QString &texto);
// "N" and the two words "ACESSO" and "NEGADO" centred in 16 characters each: the answer to a
// reading that came while another decision was under way.
QByteArray busyText();

} // namespace turnstiles::passo
