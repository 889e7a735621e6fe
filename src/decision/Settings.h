#pragma once

#include "core/database/SqlDialect.h"
#include "decision/TableRow.h"

#include <QVariant>

namespace decision {

// The settings row `configurações` as the decision reads it while it decides (RsConfiguracoes).
class LiveSettings
{
public:
    virtual ~LiveSettings() = default;
    // The row of the open database; its columns are found without regard to case, and a missing
    // row or column throws DecisionFailure when read.
    virtual TableRow configuracoes() const = 0;
};

// The row as it was when the shared database was opened: read at the first call on each
// connection (start-up, a switch of database, a reconnection) and kept while it stays open.
// A table without a row is asked again at the next call.
class ConfiguracoesTable : public LiveSettings
{
public:
    TableRow configuracoes() const override;

private:
    mutable TableRow m_row;
    mutable quint64 m_generation = 0;
};

// A setting's yes/no column with its Null kept apart: a rule "while X is false" does not run
// on Null, which otherwise reads as false.
inline bool readsFalse(const QVariant &flag)
{
    return !flag.isNull() && !core::sql::readsTrue(flag);
}

} // namespace decision
