/*
 * Splits the stored layout text into its bracketed items and derives the sheet width and font from
 * them. The constructor splits on "] [" and strips leftover brackets, so "[A] [8] [48 COLUNAS]"
 * gives A, 8 and 48 COLUNAS. A missing item reads as empty.
 */
#include "prescription/CfgLayoutTreino.h"

#include "core/database/Database.h"

#include <cmath>
#include <stdexcept>

namespace prescription {

CfgLayoutTreino::CfgLayoutTreino(const QString &text)
{
    if (text.isEmpty())
        return;
    for (QString part : text.split(QStringLiteral("] ["))) {
        part.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
        m_items.append(part);
    }
}

CfgLayoutTreino CfgLayoutTreino::read()
{
    return CfgLayoutTreino(
        core::queryValue(QStringLiteral("SELECT CfgLayoutTreino FROM \"configurações_2\" LIMIT 1")).toString());
}

QString CfgLayoutTreino::item(int index) const
{
    return m_items.value(index);
}

std::optional<int> CfgLayoutTreino::width() const
{
    bool numeric = false;
    // " 48 COLUNAS" gives 48, and "47.5 COLUNAS" rounds to 48 under the default rounding mode.
    const double columns = item(2).remove(QStringLiteral(" COLUNAS")).trimmed().toDouble(&numeric);
    if (!numeric)
        return std::nullopt;
    const double rounded = std::nearbyint(columns);
    if (rounded > 32767 || rounded < -32768)
        throw std::overflow_error("largura fora do intervalo");
    return int(rounded);
}

SheetFont CfgLayoutTreino::font(BoldItem boldItem) const
{
    SheetFont font;
    const QString family = item(0);
    if (!family.isEmpty() && family != QStringLiteral("NÃO SETAR FONTE"))
        font.family = family;
    const QString size = item(1);
    if (!size.isEmpty() && size != QStringLiteral("NÃO SETAR TAMANHO")) {
        bool numeric = false;
        const double points = size.trimmed().toDouble(&numeric);
        // A size that is not a number, or lies outside 1 to 32767, throws. Any other size is
        // rounded, so "8.5" gives 8.
        if (!numeric || points < 1 || points > 32767)
            throw std::invalid_argument("tamanho de fonte inválido");
        font.pointSize = int(std::nearbyint(points));
    }
    // The enum value is the item index, so NovoBoldItem reads item 2 and CfgBoldItem reads item 3.
    font.bold = item(boldItem) == QLatin1String("NEGRITO");
    return font;
}

} // namespace prescription
