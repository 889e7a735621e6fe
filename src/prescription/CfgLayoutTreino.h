#pragma once

#include "prescription/SheetPrinter.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace prescription {

// The text sheets' layout setting (configurações_2.CfgLayoutTreino): items written as
// "[font] [size] [48 COLUNAS] [NEGRITO]". Items are compared exactly.
class CfgLayoutTreino
{
public:
    // The printer items that may hold the bold word: the "NOVO" sheet's and the "CFG" sheet's.
    enum BoldItem { NovoBoldItem = 2, CfgBoldItem = 3 };

    explicit CfgLayoutTreino(const QString &text = {});
    // The setting as stored; no row or Null reads as empty. Throws DatabaseError.
    static CfgLayoutTreino read();

    // The sheet width of the third item ("48 COLUNAS"); nothing when it is not a number.
    // Throws std::overflow_error past 32767.
    std::optional<int> width() const;
    // "courier new" 8 points unless the first two items say otherwise; bold when the bold item
    // is "NEGRITO". Throws std::invalid_argument for a size that is not a whole number.
    SheetFont font(BoldItem boldItem) const;

private:
    QString item(int index) const;

    QStringList m_items;
};

} // namespace prescription
