#pragma once

#include "core/database/Database.h"

#include <QJsonObject>
#include <QString>
#include <optional>
#include <vector>

namespace core {

// What takes back one write of a piece of work, and what tells that it may.
struct TakeBackStep
{
    enum class Evidence {
        // Locks the row the writes are about first, as the writes did.
        RowLock,
        // The take-back of the work's claim: changes a row only where the claim's write still
        // stands, so it takes back only its own write; a row of another's stays.
        Claim,
        // Changes a row only where it finds its own write (a row only it wrote); finding it
        // proves that the work's writes went in.
        OwnWrite,
        // Right once the work's writes are known to have gone in (a count taken down by what it
        // counted up, whatever others counted since).
        WritesIn,
        // Right only while the claim's write still stood: what the claim's write was worth (the
        // day's points of the day's first stamp belong to whoever wrote over it).
        ClaimStands,
    };

    Statement statement;
    Evidence evidence = Evidence::WritesIn;
    // What it takes back, for the log ("10 pontos de acesso do aluno 45"); empty for a step that
    // takes back nothing of its own (a lock, a copy kept in step with a count).
    QString what;
};

// The take-back of a piece of work's committed writes, run as one transaction: each step on its
// own evidence. A step whose evidence is missing takes back nothing and is logged, never passed
// over in silence.
struct TakeBack
{
    std::vector<TakeBackStep> steps;
    // Finds a row when the work's writes never went in (the claim's row as it was before them);
    // empty: nothing tells.
    Statement untouched;
    // The commit was answered: the writes are in the database.
    bool committed = false;
    // A run of it sent while its writes were known to be in lost its answer: where its evidence
    // now finds them gone, that run took them back.
    bool takenBackUnanswered = false;
    // Runs the database refused for a reason other than a lost connection or a lock.
    int refusals = 0;

    bool empty() const { return steps.empty(); }
    // What it takes back, for the log.
    QString what() const;
    // The take-back as a line of a file and back; nullopt when a value cannot be written or the
    // record is not one.
    std::optional<QJsonObject> toJson() const;
    static std::optional<TakeBack> fromJson(const QJsonObject &record);
};

// A statement as a record of a file and back; nullopt when a value cannot be written or the
// record is none.
std::optional<QJsonObject> statementToJson(const Statement &statement);
std::optional<Statement> statementFromJson(const QJsonValue &json);

enum class TakeBackOutcome {
    TakenBack,   // the writes were in the database and were taken back (what could not be is logged)
    NeverWentIn, // the writes are not in the database: nothing to take back
    Unknown,     // nothing tells whether they went in: nothing taken back, logged
};

// Runs a take-back on the shared database, in one transaction; what it could not take back goes
// to the error log under procedure. Throws DatabaseError when the database refused it: nothing
// of it is done.
TakeBackOutcome runTakeBack(const TakeBack &takeBack, const QString &procedure);

} // namespace core
