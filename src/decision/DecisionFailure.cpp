/*
 * Turns any exception that ends a decision into an error number and text. A DecisionFailure keeps
 * its own, a database error takes the database number, and anything else gets number 5 with its
 * what() text.
 */
#include "decision/DecisionFailure.h"

#include "core/Database.h"

namespace decision {

namespace {
constexpr int InvalidProcedureCall = 5;
}

FailureInfo describe(const std::exception &failure)
{
    if (const auto *known = dynamic_cast<const DecisionFailure *>(&failure))
        return {known->number(), known->description()};
    if (const auto *database = dynamic_cast<const core::DatabaseError *>(&failure))
        return {ErrorNumber::Database, database->text()};
    return {InvalidProcedureCall, QString::fromUtf8(failure.what())};
}

QString errorText(const std::exception &failure)
{
    const FailureInfo info = describe(failure);
    return QStringLiteral("%1 - %2").arg(info.number).arg(info.description);
}

} // namespace decision
