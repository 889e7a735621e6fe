#pragma once

#include "core/SqlDialect.h"

#include <QSqlRecord>
#include <QString>
#include <QVariant>

namespace decision {

// The settings row `configurações` as the decision reads it while it decides (RsConfiguracoes).
class LiveSettings
{
public:
    virtual ~LiveSettings() = default;
    // One column, found without regard to case; Null stays Null. Throws DecisionFailure when
    // the row or the column is missing.
    virtual QVariant configuracao(const QString &column) const = 0;
};

// Reads the row of the open shared database at every call, only the column asked for.
class ConfiguracoesTable : public LiveSettings
{
public:
    QVariant configuracao(const QString &column) const override;

private:
    // The column's name as the table of the open database spells it; "" when it has none such.
    QString spelledColumn(const QString &column) const;

    mutable QString m_columnsOf; // the database file m_columns were read from
    mutable QSqlRecord m_columns;
};

// A setting's yes/no column with its Null kept apart: a rule "while X is false" does not run
// on Null, which otherwise reads as false.
inline bool readsFalse(const QVariant &flag)
{
    return !flag.isNull() && !core::sql::readsTrue(flag);
}

} // namespace decision
