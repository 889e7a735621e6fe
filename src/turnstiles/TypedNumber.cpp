/*
 * Checks and converts the comma-decimal numbers a turnstile sends, dropping the fraction by
 * rounding half to even.
 */
#include "turnstiles/TypedNumber.h"

#include <QRegularExpression>

namespace turnstiles {

bool isNumeric(const QString &text)
{
    // Matches "12", "12,", "12,5" and ",5", but not "", "," or "1,2,3".
    static const QRegularExpression numeric(QStringLiteral("^(\\d+(,\\d*)?|,\\d+)$"));
    return numeric.match(text).hasMatch();
}

qint64 wholeNumber(const QString &numeric)
{
    const qsizetype comma = numeric.indexOf(QLatin1Char(','));
    QString whole = numeric.left(comma < 0 ? numeric.size() : comma);
    const QString fraction = comma < 0 ? QString() : numeric.mid(comma + 1);
    // Leading zeros are stripped before the length check, so a long run of zeros before a short
    // number is not counted as too long.
    while (whole.startsWith(QLatin1Char('0')))
        whole.remove(0, 1);
    if (whole.size() > MaxNumberDigits)
        throw NumberTooLong();
    qint64 value = whole.isEmpty() ? 0 : whole.toLongLong();
    if (fraction.isEmpty())
        return value;
    static const QRegularExpression nonZero(QStringLiteral("[1-9]"));
    const int first = fraction.at(0).digitValue();
    // For example "2,5" gives 2, "3,5" gives 4, "2,51" gives 3 and ",5" gives 0.
    const bool overHalf = first > 5 || (first == 5 && fraction.mid(1).contains(nonZero));
    const bool exactlyHalf = first == 5 && !overHalf;
    if (overHalf || (exactlyHalf && value % 2 != 0))
        ++value;
    return value;
}

} // namespace turnstiles
