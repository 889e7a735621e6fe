/*
 * Keeps a process-wide, ordered list of take-back groups and replays them once the database
 * reconnects. The list is built on first use, and building it registers settle() with
 * Database::whenReopened. The hook therefore exists only after the first call to keep(), settle()
 * or empty().
 */
#include "core/UnsettledWrites.h"

#include "core/ErrorLog.h"

#include <QString>

namespace core {

namespace {

const QString Procedure = QStringLiteral("UnsettledWrites");

std::vector<std::vector<Statement>> &kept()
{
    static std::vector<std::vector<Statement>> takeBacks = [] {
        Database::whenReopened(&UnsettledWrites::settle);
        return std::vector<std::vector<Statement>>();
    }();
    return takeBacks;
}

} // namespace

void UnsettledWrites::keep(std::vector<Statement> takeBack)
{
    kept().push_back(std::move(takeBack));
}

void UnsettledWrites::settle()
{
    std::vector<std::vector<Statement>> &takeBacks = kept();
    while (!takeBacks.empty()) {
        try {
            executeTogether(takeBacks.front());
            logError(Procedure,
                     QStringLiteral("Gravações de uma decisão sem resposta do servidor estavam no banco de dados "
                                    "e foram desfeitas"),
                     ErrorNumber::None);
        } catch (const ClaimTaken &) {
            // They never went in.
        } catch (const DatabaseError &) {
            // The failing group stays at the front and the loop stops, so the order holds for the
            // next settle().
            return; // logged with its statement; tried again next time
        }
        // Reached after success or ClaimTaken; both mean the group is done.
        takeBacks.erase(takeBacks.begin());
    }
}

bool UnsettledWrites::empty()
{
    return kept().empty();
}

} // namespace core
