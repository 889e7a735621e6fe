#pragma once

#include <QString>
#include <QVariant>

#include <optional>

namespace core {

// Claims on members that one station at a time holds among every station of the shared
// database, taken without waiting and held for as long as this station lives unless let go: on
// a server a named lock of the station's session (GET_LOCK), on SQLite, whose stations share
// one machine, a byte of the data folder's "reservas-entre-estacoes.lock" locked by this
// process. Neither is a row: taking one writes and commits nothing, and the system lets it go
// when the station is gone (its session ended, its process ended). A claim the station still
// holds when its server connection is replaced is taken again on the new one.
class MemberClaims
{
public:
    static inline const char *const LockFileName = "reservas-entre-estacoes.lock";

    enum class Outcome {
        Held,          // this station holds the claim now
        HeldElsewhere, // another station (or another piece of work here) holds it
        Unguarded,     // the database could not say (logged): nothing is held
    };

    static Outcome take(qint64 codigo);
    // On a server a claim can ride in a read the station sends anyway: the read's first table
    // is "(SELECT <expression> AS claim)" with value, which the server reads before the read's
    // tables, and takenBy reads its answer. None where the claim takes no statement (SQLite, or
    // one this station knows already): take it then.
    struct ServerTaking
    {
        QString expression;
        QVariant value;
    };
    static std::optional<ServerTaking> takingOnServer(qint64 codigo);
    static Outcome takenBy(qint64 codigo, const QVariant &answer);
    // Lets a claim this station holds go; one it does not hold is left as it is.
    static void release(qint64 codigo);
    // The same with the shared connection's next statement, in its round trip (at once on SQLite);
    // sendLetGoSoon sends it on its own once the station is back in its event loop, unless a
    // statement carried it first.
    static void releaseWithNextStatement(qint64 codigo);
    static void sendLetGoSoon();
    static bool holds(qint64 codigo);
    // The server's name of a member's claim, as another session takes it: the member and the
    // open database.
    static QString serverLockName(qint64 codigo);
    // Lets every claim go (a closed database, tests).
    static void releaseAll();
};

} // namespace core
