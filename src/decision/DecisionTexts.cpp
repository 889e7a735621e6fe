/*
 * Builds the fixed-width texts sent to the turnstile and the screen, and reads the numeric codes
 * of an identification.
 */
#include "decision/DecisionTexts.h"

#include "core/TextHelpers.h"
#include "decision/DecisionFailure.h"

#include <limits>

namespace decision {

QString TextoLiberacao(const QString &nome, const QString &label)
{
    return core::AlinhaTexto(nome, 16, core::AlignLeft) + core::AlinhaTexto(label, 16, core::AlignLeft);
}

QString TextoNegacao(const QString &reason, const QString &second)
{
    return core::AlinhaTexto(reason, 12, core::AlignLeft) + core::AlinhaTexto(second, 12, core::AlignLeft);
}

QString codigo5(qint64 codigo)
{
    // The sign is removed before padding so it stays in front: -42 becomes -00042, 42 becomes
    // 00042, and 123456 keeps all six digits.
    const QString digits = QString::number(codigo < 0 ? -codigo : codigo).rightJustified(5, QLatin1Char('0'));
    return codigo < 0 ? QLatin1Char('-') + digits : digits;
}

QString maskedIdentification(const QString &identification)
{
    return core::isDigitsOnly(identification) ? core::maskAllButLast(identification, 2) : identification;
}

qint64 wholeNumber(const QString &text)
{
    // Only digits pass after trimming; a sign or a space inside the number throws the
    // type-mismatch failure.
    if (!core::isDigitsOnly(text.trimmed()))
        throw DecisionFailure(core::ErrorNumber::TypeMismatch, QStringLiteral("Tipos incompatíveis."));
    bool ok = false;
    const qint64 number = text.trimmed().toLongLong(&ok);
    // A number that overflows qint64 or is above the 32-bit maximum, for example 2147483648,
    // throws the overflow failure instead.
    if (!ok || number > std::numeric_limits<qint32>::max())
        throw DecisionFailure(core::ErrorNumber::Overflow, QStringLiteral("Estouro de capacidade."));
    return number;
}

} // namespace decision
