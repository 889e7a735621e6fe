#pragma once

#include "core/SqlDialect.h"
#include "decision/TableRow.h"

#include <QVariant>

namespace decision {

// The settings row `configurações` as the decision reads it while it decides (RsConfiguracoes).
class LiveSettings
{
public:
    virtual ~LiveSettings() = default;
    // The row as the database holds it now; its columns are found without regard to case, and a
    // missing row or column throws DecisionFailure when read.
    virtual TableRow configuracoes() const = 0;
};

// Reads the row of the open shared database at every call.
class ConfiguracoesTable : public LiveSettings
{
public:
    TableRow configuracoes() const override;
};

// A setting's yes/no column with its Null kept apart: a rule "while X is false" does not run
// on Null, which otherwise reads as false.
inline bool readsFalse(const QVariant &flag)
{
    return !flag.isNull() && !core::sql::readsTrue(flag);
}

} // namespace decision
