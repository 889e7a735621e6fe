/*
 * Builds the byte texts sent to PASSO terminal 0: a leading S or N, then the message, encoded as
 * Windows-1252.
 */
#include "turnstiles/passo/PassoFrames.h"

#include "core/TextHelpers.h"
#include "core/Windows1252.h"

namespace turnstiles::passo {

QByteArray releaseText(const QString &textoLiberacao)
{
    // An empty text gives 32 fixed characters after the S, as two 16-character lines.
    const QString text = textoLiberacao.isEmpty()
                             ? QStringLiteral("     ACESSO     ") + QStringLiteral("    LIBERADO    ")
                             : core::RemoverAcentos(textoLiberacao);
    return core::toWindows1252(QStringLiteral("S") + text);
}

QByteArray denialText(const QString &texto)
{
    return core::toWindows1252(QStringLiteral("N") + texto);
}

QByteArray busyText()
{
    return denialText(QStringLiteral("     ACESSO     ") + QStringLiteral("     NEGADO     "));
}

} // namespace turnstiles::passo
