/*
 * Stores take-backs as JSON and runs them. A take-back is a list of statement steps, each tagged
 * with the evidence it gives, plus a read of an untouched row and a committed flag. toJson and
 * fromJson keep every bound value with its exact type, so a statement read back binds the same
 * values. runTakeBack runs the steps in one SQLite transaction, or as one program on the MariaDB
 * server. Both paths fill a Facts, which findingsOf turns into whether the writes went in and
 * which could not be taken back; the result is logged and returned as one of three outcomes.
 */
#include "core/database/TakeBack.h"

#include "core/log/ErrorLog.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QStringList>
#include <QTime>
#include <algorithm>

namespace core {

namespace {

using Evidence = TakeBackStep::Evidence;

// These are the names written for each evidence kind in a step's record. fromJson rejects a step
// whose name is not in this table.
const QList<std::pair<Evidence, QString>> EvidenceNames = {
    {Evidence::RowLock, QStringLiteral("rowLock")},     {Evidence::Claim, QStringLiteral("claim")},
    {Evidence::OwnWrite, QStringLiteral("ownWrite")},   {Evidence::WritesIn, QStringLiteral("writesIn")},
    {Evidence::ClaimStands, QStringLiteral("claimStands")},
};

// A null of its type, as a database binds it: Null.
bool isNullValue(const QVariant &value)
{
    // QVariant::isNull does not report a null QString, QByteArray, date or time held inside the
    // variant, so those types are asked directly. An empty but non-null QString is not null.
    if (value.isNull())
        return true;
    switch (value.metaType().id()) {
    case QMetaType::QString:
        return value.toString().isNull();
    case QMetaType::QByteArray:
        return value.toByteArray().isNull();
    case QMetaType::QDate:
        return value.toDate().isNull();
    case QMetaType::QTime:
        return value.toTime().isNull();
    case QMetaType::QDateTime:
        return value.toDateTime().isNull();
    default:
        return false;
    }
}

// A bound value with its exact type: numbers as decimal text (a JSON number holds no 64-bit
// integer whole), dates and times in ISO form, bytes in base64; a null keeps its type.
std::optional<QJsonObject> valueRecord(const QVariant &value)
{
    // An invalid variant carries no type at all; it is written with type null, and valueOf reads
    // it back as an invalid variant.
    if (!value.isValid())
        return QJsonObject{{QStringLiteral("type"), QJsonValue::Null}};
    const QMetaType type = value.metaType();
    QJsonObject record{{QStringLiteral("type"), QString::fromLatin1(type.name())}};
    if (isNullValue(value)) {
        record.insert(QStringLiteral("null"), true);
        return record;
    }
    QJsonValue written;
    switch (type.id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        // Example: the LongLong 9007199254740993 is kept as that text; as a JSON number it would
        // read back as 9007199254740992.
        written = value.toString();
        break;
    case QMetaType::Double:
        // Seventeen significant digits are enough for any double to read back bit for bit.
        written = QString::number(value.toDouble(), 'g', 17);
        break;
    case QMetaType::Bool:
        written = value.toBool();
        break;
    case QMetaType::QString:
        written = value.toString();
        break;
    case QMetaType::QDate:
        written = value.toDate().toString(Qt::ISODate);
        break;
    case QMetaType::QTime:
        written = value.toTime().toString(Qt::ISODateWithMs);
        break;
    case QMetaType::QDateTime:
        written = value.toDateTime().toString(Qt::ISODateWithMs);
        break;
    case QMetaType::QByteArray:
        written = QString::fromLatin1(value.toByteArray().toBase64());
        break;
    default:
        // A type not listed here cannot be written, and statementToJson then fails for the whole
        // statement instead of storing a value it could not restore.
        return std::nullopt;
    }
    record.insert(QStringLiteral("value"), written);
    return record;
}

std::optional<QVariant> valueOf(const QJsonObject &record)
{
    const QJsonValue typeName = record.value(QStringLiteral("type"));
    if (typeName.isNull())
        return QVariant();
    // An unknown type name fails the whole statement.
    const QMetaType type = QMetaType::fromName(typeName.toString().toLatin1());
    if (!type.isValid())
        return std::nullopt;
    if (record.value(QStringLiteral("null")).toBool())
        return QVariant(type);
    const QJsonValue written = record.value(QStringLiteral("value"));
    const QString text = written.toString();
    bool ok = true;
    QVariant value;
    // Each case reverses valueRecord: numbers are parsed from text with their ok flag, a bool must
    // be a JSON bool, a string or bytes must be a JSON string, and a date or time must parse to a
    // valid one.
    switch (type.id()) {
    case QMetaType::Int:
        value = text.toInt(&ok);
        break;
    case QMetaType::UInt:
        value = text.toUInt(&ok);
        break;
    case QMetaType::LongLong:
        value = text.toLongLong(&ok);
        break;
    case QMetaType::ULongLong:
        value = text.toULongLong(&ok);
        break;
    case QMetaType::Double:
        value = text.toDouble(&ok);
        break;
    case QMetaType::Bool:
        ok = written.isBool();
        value = written.toBool();
        break;
    case QMetaType::QString:
        ok = written.isString();
        value = text;
        break;
    case QMetaType::QDate:
        value = QDate::fromString(text, Qt::ISODate);
        ok = value.toDate().isValid();
        break;
    case QMetaType::QTime:
        value = QTime::fromString(text, Qt::ISODateWithMs);
        ok = value.toTime().isValid();
        break;
    case QMetaType::QDateTime:
        value = QDateTime::fromString(text, Qt::ISODateWithMs);
        ok = value.toDateTime().isValid();
        break;
    case QMetaType::QByteArray:
        value = QByteArray::fromBase64(text.toLatin1());
        ok = written.isString();
        break;
    default:
        ok = false;
    }
    if (!ok)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<QJsonObject> statementToJson(const Statement &statement)
{
    QJsonArray values;
    // One value of a type valueRecord cannot write makes the whole statement nullopt, so no record
    // is stored with a value missing.
    for (const QVariant &value : statement.values) {
        const std::optional<QJsonObject> record = valueRecord(value);
        if (!record)
            return std::nullopt;
        values.append(*record);
    }
    return QJsonObject{{QStringLiteral("sql"), statement.sql},
                       {QStringLiteral("values"), values},
                       {QStringLiteral("claim"), statement.claim},
                       {QStringLiteral("locksRows"), statement.locksRows}};
}

std::optional<Statement> statementFromJson(const QJsonValue &json)
{
    const QJsonObject record = json.toObject();
    if (!record.value(QStringLiteral("sql")).isString() || !record.value(QStringLiteral("values")).isArray())
        return std::nullopt;
    // claim and locksRows read as false when absent, while sql and values must be present with
    // their types.
    Statement statement{record.value(QStringLiteral("sql")).toString(), {},
                        record.value(QStringLiteral("claim")).toBool(),
                        record.value(QStringLiteral("locksRows")).toBool()};
    for (const QJsonValue &value : record.value(QStringLiteral("values")).toArray()) {
        const std::optional<QVariant> read = valueOf(value.toObject());
        if (!read)
            return std::nullopt;
        statement.values.append(*read);
    }
    return statement;
}

namespace {

QString whatOf(const std::vector<const TakeBackStep *> &steps)
{
    QStringList whats;
    // Example: steps whose what are 'pagamento', '' and 'acesso' give 'pagamento; acesso'.
    for (const TakeBackStep *step : steps) {
        if (!step->what.isEmpty())
            whats.append(step->what);
    }
    return whats.join(QStringLiteral("; "));
}

// What the steps of a take-back met in the database.
struct Facts
{
    bool claimStands = false;        // a claim's take-back changed a row
    bool foundOwnWrite = false;      // an own write's take-back changed a row
    std::vector<bool> ownWriteFound; // by own-write step, in order
    bool untouchedFound = false;     // the untouched read found its row
};

// What one run of a take-back's transaction found.
struct Findings
{
    bool tookBack = false;                  // the writes went in and were taken back
    std::vector<const TakeBackStep *> left; // writes of its own that went in and could not be taken back
    bool unknown = false;                   // nothing tells whether the writes went in
};

bool hasEvidence(const TakeBack &takeBack, Evidence evidence)
{
    return std::any_of(takeBack.steps.cbegin(), takeBack.steps.cend(),
                       [evidence](const TakeBackStep &step) { return step.evidence == evidence; });
}

// The writes went in, as far as the steps run first tell.
bool wentIn(const TakeBack &takeBack, const Facts &facts)
{
    // committed means the writes are known to have gone in. Otherwise, a claim or own write whose
    // take-back changed a row shows that they did.
    return takeBack.committed || facts.claimStands || facts.foundOwnWrite;
}

Findings findingsOf(const TakeBack &takeBack, const Facts &facts)
{
    Findings findings;
    if (!wentIn(takeBack, facts)) {
        // Not in the database, as far as anything tells: the writes go in all or none, so a row
        // only they write, missing, tells that none went in, whoever wrote over the claim's row
        // since.
        const bool neverWentIn = facts.untouchedFound || hasEvidence(takeBack, Evidence::OwnWrite);
        // With no such sign the outcome is unknown, and every step counts as left, so runTakeBack
        // names them all.
        if (!neverWentIn) {
            findings.unknown = true;
            for (const TakeBackStep &step : takeBack.steps)
                findings.left.push_back(&step);
        }
        return findings;
    }
    findings.tookBack = true;
    std::size_t own = 0;
    // ownWriteFound has one entry per OwnWrite step in step order, and own walks along it.
    // Example: with OwnWrite steps A and B and ownWriteFound {true, false}, B is left.
    for (const TakeBackStep &step : takeBack.steps) {
        if (step.evidence == Evidence::OwnWrite && !facts.ownWriteFound.at(own++))
            findings.left.push_back(&step);
    }
    // ClaimStands steps run only where the claim stood, so without it they are all left.
    if (!facts.claimStands) {
        for (const TakeBackStep &step : takeBack.steps) {
            if (step.evidence == Evidence::ClaimStands)
                findings.left.push_back(&step);
        }
    }
    return findings;
}

// On SQLite, statement by statement in one transaction: the claims' and own writes' steps
// first, then what they tell to run.
Facts runOnFile(const TakeBack &takeBack)
{
    Facts facts;
    inFileTransaction([&] {
        // facts is reset at the start of the body, so that if inFileTransaction runs it more than
        // once, no entry of an earlier run stays in ownWriteFound.
        facts = {};
        for (const TakeBackStep &step : takeBack.steps) {
            // execute comes before ||, so every claim statement runs even after an earlier one
            // already stood.
            if (step.evidence == Evidence::Claim)
                facts.claimStands = execute(step.statement.sql, step.statement.values) > 0 || facts.claimStands;
        }
        for (const TakeBackStep &step : takeBack.steps) {
            // RowLock steps are not run on SQLite; only runOnServer uses them.
            if (step.evidence != Evidence::OwnWrite)
                continue;
            facts.ownWriteFound.push_back(execute(step.statement.sql, step.statement.values) > 0);
            facts.foundOwnWrite = facts.foundOwnWrite || facts.ownWriteFound.back();
        }
        // Writes that did not go in have nothing to take back. The untouched read, when there is
        // one, tells findingsOf whether that is known.
        if (!wentIn(takeBack, facts)) {
            facts.untouchedFound = !takeBack.untouched.sql.isEmpty()
                                   && queryValue(takeBack.untouched.sql, takeBack.untouched.values).isValid();
            return;
        }
        // These steps run after every claim and own write, because whether they run depends on
        // what those found.
        for (const TakeBackStep &step : takeBack.steps) {
            if (step.evidence == Evidence::WritesIn || (step.evidence == Evidence::ClaimStands && facts.claimStands))
                execute(step.statement.sql, step.statement.values);
        }
    });
    return facts;
}

// The same on a server, as one program in one round trip: what the first steps met decides in
// the server what runs next, and comes back as the program's answer.
Facts runOnServer(const TakeBack &takeBack)
{
    std::vector<Statement> locks;
    QString body;
    int ownWrites = 0;
    for (const TakeBackStep &step : takeBack.steps) {
        // RowLock statements stay out of the body and go to executeProgramOnServer as a separate
        // list.
        if (step.evidence == Evidence::RowLock)
            locks.push_back(step.statement);
        else if (step.evidence == Evidence::Claim)
            body += programStatement(step.statement)
                    + QStringLiteral(" IF ROW_COUNT() > 0 THEN SET claim_stands = 1; END IF; ");
    }
    for (const TakeBackStep &step : takeBack.steps) {
        if (step.evidence != Evidence::OwnWrite)
            continue;
        // Each own write gets its own bit of own_found, in step order. Example: finding the third
        // one sets bit 2, adding 4.
        body += programStatement(step.statement)
                + QStringLiteral(" IF ROW_COUNT() > 0 THEN SET own_found = own_found | %1; END IF; ")
                      .arg(qint64(1) << ownWrites++);
    }
    QString whenIn;
    for (const TakeBackStep &step : takeBack.steps) {
        if (step.evidence == Evidence::WritesIn)
            whenIn += programStatement(step.statement) + QLatin1Char(' ');
        else if (step.evidence == Evidence::ClaimStands)
            whenIn += QStringLiteral("IF claim_stands THEN %1 END IF; ").arg(programStatement(step.statement));
    }
    QString whenNotIn;
    if (!takeBack.untouched.sql.isEmpty()) {
        QString read = programStatement(takeBack.untouched);
        // This drops the statement's terminator so the read can sit inside EXISTS (...).
        read.chop(1);
        whenNotIn = QStringLiteral("IF EXISTS (%1) THEN SET untouched_found = 1; END IF; ").arg(read);
    }
    // This mirrors wentIn: a committed take-back counts as gone in without asking the database.
    const QString wentInHere = takeBack.committed ? QStringLiteral("TRUE") : QStringLiteral("claim_stands OR own_found");
    // DO 0; keeps each branch holding at least one statement when whenIn or whenNotIn is empty.
    // Example: with committed false, no WritesIn or ClaimStands step and no untouched read, this
    // adds IF claim_stands OR own_found THEN DO 0; ELSE DO 0; END IF;.
    body += QStringLiteral("IF %1 THEN DO 0; %2ELSE DO 0; %3END IF; ").arg(wentInHere, whenIn, whenNotIn);
    const QVariantList answer = executeProgramOnServer(
        locks, {QStringLiteral("claim_stands"), QStringLiteral("own_found"), QStringLiteral("untouched_found")}, body);
    // The answer holds the three variables in the order named above; any other count is thrown as
    // DatabaseError.
    if (answer.size() != 3)
        throw DatabaseError(QStringLiteral("O servidor não respondeu o que a reversão encontrou"));
    Facts facts;
    facts.claimStands = answer.at(0).toLongLong() != 0;
    const qint64 ownFound = answer.at(1).toLongLong();
    for (int i = 0; i < ownWrites; ++i)
        facts.ownWriteFound.push_back((ownFound & (qint64(1) << i)) != 0);
    // Any bit set means some own write was found, matching some entry of ownWriteFound being true.
    facts.foundOwnWrite = ownFound != 0;
    facts.untouchedFound = answer.at(2).toLongLong() != 0;
    return facts;
}

} // namespace

QString TakeBack::what() const
{
    std::vector<const TakeBackStep *> all;
    for (const TakeBackStep &step : steps)
        all.push_back(&step);
    return whatOf(all);
}

std::optional<QJsonObject> TakeBack::toJson() const
{
    QJsonArray stepRecords;
    for (const TakeBackStep &step : steps) {
        std::optional<QJsonObject> record = statementToJson(step.statement);
        // One step with a value that cannot be written makes the whole take-back unwritable.
        if (!record)
            return std::nullopt;
        const auto name = std::find_if(EvidenceNames.cbegin(), EvidenceNames.cend(),
                                       [&](const auto &entry) { return entry.first == step.evidence; });
        record->insert(QStringLiteral("evidence"), name->second);
        record->insert(QStringLiteral("what"), step.what);
        stepRecords.append(*record);
    }
    // untouched is written even when its sql is empty, because fromJson requires it.
    const std::optional<QJsonObject> untouchedRecord = statementToJson(untouched);
    if (!untouchedRecord)
        return std::nullopt;
    return QJsonObject{{QStringLiteral("steps"), stepRecords},
                       {QStringLiteral("untouched"), *untouchedRecord},
                       {QStringLiteral("committed"), committed},
                       {QStringLiteral("takenBackUnanswered"), takenBackUnanswered},
                       {QStringLiteral("refusals"), refusals}};
}

std::optional<TakeBack> TakeBack::fromJson(const QJsonObject &record)
{
    if (!record.value(QStringLiteral("steps")).isArray())
        return std::nullopt;
    TakeBack takeBack;
    // Each step must read back whole and name a known evidence kind. One bad step rejects the
    // whole record rather than yielding a shortened take-back.
    for (const QJsonValue &stepValue : record.value(QStringLiteral("steps")).toArray()) {
        const QJsonObject stepRecord = stepValue.toObject();
        const std::optional<Statement> statement = statementFromJson(stepRecord);
        const QString evidenceName = stepRecord.value(QStringLiteral("evidence")).toString();
        const auto evidence = std::find_if(EvidenceNames.cbegin(), EvidenceNames.cend(),
                                           [&](const auto &entry) { return entry.second == evidenceName; });
        if (!statement || evidence == EvidenceNames.cend())
            return std::nullopt;
        takeBack.steps.push_back({*statement, evidence->first, stepRecord.value(QStringLiteral("what")).toString()});
    }
    const std::optional<Statement> untouched = statementFromJson(record.value(QStringLiteral("untouched")));
    if (!untouched)
        return std::nullopt;
    takeBack.untouched = *untouched;
    // These three read as false, false and 0 when absent.
    takeBack.committed = record.value(QStringLiteral("committed")).toBool();
    takeBack.takenBackUnanswered = record.value(QStringLiteral("takenBackUnanswered")).toBool();
    takeBack.refusals = record.value(QStringLiteral("refusals")).toInt();
    return takeBack;
}

TakeBackOutcome runTakeBack(const TakeBack &takeBack, const QString &procedure)
{
    // MariaDB runs the take-back as one server program, and any other engine as a SQLite file
    // transaction; both give the same Facts.
    const Findings findings = findingsOf(
        takeBack, Database::engine() == Database::Engine::MariaDB ? runOnServer(takeBack) : runOnFile(takeBack));
    const QString left = whatOf(findings.left);
    // An unknown outcome with steps to name gets its own message: nothing tells whether those
    // writes went in. Otherwise, a step left went in and could not be taken back, or is no longer
    // there.
    if (findings.unknown && !left.isEmpty())
        logError(procedure,
                 QStringLiteral("Gravações sem resposta do servidor não foram desfeitas: nada diz se entraram no "
                                "banco de dados (outro acesso da pessoa veio depois): %1")
                     .arg(left));
    else if (!left.isEmpty())
        logError(procedure,
                 QStringLiteral("Gravações não puderam ser desfeitas: outro acesso da pessoa veio depois, ou não "
                                "estão mais no banco de dados: %1")
                     .arg(left));
    // Unknown wins over the other two outcomes even when no step has a what to log.
    if (findings.unknown)
        return TakeBackOutcome::Unknown;
    return findings.tookBack ? TakeBackOutcome::TakenBack : TakeBackOutcome::NeverWentIn;
}

} // namespace core
