/*
 * Builds the gym group's database on the day's MariaDB server from the gym's own data, and after
 * the day checks the group's log against what the station did. The constructor opens one
 * connection to the gym and an admin connection to the server, then calls fill. fill creates the
 * four group tables and inserts the rows built by ownMembers, otherMembers and trainers, in the
 * column order it names. It then writes the group into the gym's licence. otherMembers also
 * records the day's visitors by PIN, which visitor() hands out. goAway and comeBack log outages
 * that check uses, through expectedRows and awayDuring, to bound each visitor's log rows.
 */
#include "DataCentre.h"

#include "Failure.h"
#include "Random.h"
#include "core/settings/SettingKeys.h"

#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <stdexcept>

namespace scenarios {

namespace {

// The database created on the server, and the one settings() gives the station.
const QString GroupDatabase = QStringLiteral("grupo");
// licença.BancoDeDados: the station names the group's tables after it in lower case.
const QString GroupName = QStringLiteral("REDE_CORPO");
// Every group table is named with this prefix, as in fill's "grupo.<prefix>_digitais"; check reads
// the log tables with the same prefix.
const QString Prefix = GroupName.toLower();
const QString GymConnection = QStringLiteral("data-centre-gym");
const QString RemoteConnection = QStringLiteral("data-centre-remote");

// A unit's id_Sede and the name written to nome_sede for its members and trainers.
struct Unit
{
    QString idSede;
    QString name; // any letter case: the station compares it upper-cased
};
// Two units: with VisitorsOfTheDay at 60, the first 30 members of each become visitors.
const QList<Unit> OtherUnits = {{QStringLiteral("2"), QStringLiteral("UNIDADE NORTE")},
                                {QStringLiteral("3"), QStringLiteral("Unidade Sul")}};
const QString ThisUnitId = QStringLiteral("1");

// For example, 2000 members in alunos give 100 rows per unit; fewer than 20 give 0, which fill
// refuses.
constexpr int UnitShare = 20; // each unit holds a twentieth of the gym's members
constexpr int TrainersPerUnit = 15;
constexpr int VisitorsOfTheDay = 60;
constexpr int DuePercent = 15;
constexpr int TemplateBytes = 300;
// Each INSERT carries at most this many rows: 950 rows go as 400, 400 and 150.
constexpr int RowsPerInsert = 400;
// otherMembers increments before use, so the other units' codes run from 200001 upward across both
// units.
constexpr qint64 OtherUnitCodes = 200000;
// Trainers' codes likewise start at 500001.
constexpr qint64 TrainerCodes = 500000;
constexpr qint64 NearSeconds = 120; // a log row's minute against the moment of its release

// Builds one multi-row INSERT per batch, with a "(?,…)" group per row, and binds values row by
// row. Each row must therefore hold exactly as many values as columns. An empty row list sends
// nothing. Any failed batch ends the scenario through fail.
void insert(QSqlDatabase &db, const QString &table, const QStringList &columns, const QList<QVariantList> &rows)
{
    const QString one =
        QLatin1Char('(') + QStringList(columns.size(), QStringLiteral("?")).join(QLatin1Char(',')) + QLatin1Char(')');
    for (qsizetype from = 0; from < rows.size(); from += RowsPerInsert) {
        const qsizetype count = std::min<qsizetype>(RowsPerInsert, rows.size() - from);
        QSqlQuery query(db);
        query.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
                          .arg(table, columns.join(QLatin1Char(',')), QStringList(count, one).join(QLatin1Char(','))));
        for (qsizetype i = from; i < from + count; ++i)
            for (const QVariant &value : rows[i])
                query.addBindValue(value);
        if (!query.exec())
            fail(QStringLiteral("cannot fill %1: %2").arg(table, query.lastError().text()));
    }
}

// Draws from the day's shared generator, so each template costs 300 draws and shifts every later
// random choice.
QByteArray someTemplate(std::mt19937 &random)
{
    QByteArray bytes(TemplateBytes, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = char(random() & 0xff);
    return bytes;
}

} // namespace

// The relay listens on a port of its own and forwards to the server, so goAway can cut the station
// off without touching the server.
DataCentre::DataCentre(const testing_support::MariaDbServer &server, const GymDatabase &gymDatabase,
                       const QStringList &unusedPins, const QDate &today, std::mt19937 &random)
    : m_server(server)
    , m_relay(server.port)
{
    if (!m_relay.listening())
        fail(QStringLiteral("no free port for the data centre"));
    {
        QSqlDatabase gym = gymDatabase.addConnection(GymConnection);
        QSqlDatabase remote = m_server.admin(RemoteConnection);
        if (!gymDatabase.open(gym) || !remote.isOpen())
            fail(QStringLiteral("the data centre cannot open %1 and its server").arg(gymDatabase.place()));
        fill(gym, remote, unusedPins, today, random);
    }
    QSqlDatabase::removeDatabase(GymConnection);
    QSqlDatabase::removeDatabase(RemoteConnection);
}

// Without TLS: the station's clock is on the gym's day, before the test certificates' start.
DayFolder::Settings DataCentre::settings() const
{
    namespace key = core::key;
    // The host is the relay's, not the server's, so outages reach the station.
    return {{key::DataCenterHost.name(), m_relay.hostAndPort()},
            {key::DataCenterUser.name(), testing_support::MariaDbServer::User},
            {key::DataCenterPassword.name(), testing_support::MariaDbServer::Password},
            {key::DataCenterDatabase.name(), GroupDatabase}};
}

void DataCentre::fill(QSqlDatabase &gym, QSqlDatabase &remote, const QStringList &unusedPins, const QDate &today,
                      std::mt19937 &random)
{
    // Returns the first column of the first row, or an invalid QVariant when the query fails or
    // returns nothing. Those cases turn into an empty name or zero members, which the check below
    // rejects.
    const auto value = [&gym](const QString &sql) {
        QSqlQuery query(gym);
        return query.exec(sql) && query.next() ? query.value(0) : QVariant();
    };
    m_unit = value(QStringLiteral("SELECT empresa FROM \"licença\"")).toString().trimmed().toUpper();
    const int perUnit = value(QStringLiteral("SELECT count(*) FROM alunos")).toInt() / UnitShare;
    if (m_unit.isEmpty() || perUnit == 0)
        fail(QStringLiteral("the gym has no name or no members for the data centre"));

    QString error;
    // Qualified prefix, for example "grupo.rede_corpo", so tables are created in the group
    // database whatever the connection's default.
    const QString in = GroupDatabase + QLatin1Char('.') + Prefix;
    if (!m_server.run(
            {QStringLiteral("CREATE DATABASE %1 CHARACTER SET utf8mb4").arg(GroupDatabase),
             QStringLiteral("CREATE TABLE %1_digitais (id INT AUTO_INCREMENT PRIMARY KEY, template MEDIUMBLOB, "
                            "codaluno INT, id_Sede VARCHAR(20), Nome VARCHAR(100), vcto DATE, nome_sede VARCHAR(100), "
                            "plano VARCHAR(50), controle VARCHAR(30), senha VARCHAR(20), INDEX (controle))")
                 .arg(in),
             QStringLiteral("CREATE TABLE %1_perdigitais (id INT AUTO_INCREMENT PRIMARY KEY, template MEDIUMBLOB, "
                            "codpersonal INT, id_Sede VARCHAR(20), Nome VARCHAR(100), vcto DATE, "
                            "nome_sede VARCHAR(100), plano VARCHAR(50))")
                 .arg(in),
             QStringLiteral("CREATE TABLE %1_log (unidade_aluno VARCHAR(20), codaluno INT, data_hora VARCHAR(16), "
                            "acao VARCHAR(200))")
                 .arg(in),
             QStringLiteral("CREATE TABLE %1_perlog (unidade_personal VARCHAR(20), codpersonal INT, "
                            "data_hora VARCHAR(16), acao VARCHAR(200))")
                 .arg(in)},
            &error))
        fail(QStringLiteral("cannot make the group's tables: ") + error);
    // The order every Row is built in by ownMembers and otherMembers.
    const QStringList columns = {QStringLiteral("template"), QStringLiteral("codaluno"), QStringLiteral("id_Sede"),
                                 QStringLiteral("Nome"),     QStringLiteral("vcto"),     QStringLiteral("nome_sede"),
                                 QStringLiteral("plano"),    QStringLiteral("controle"), QStringLiteral("senha")};
    insert(remote, in + QStringLiteral("_digitais"), columns,
           ownMembers(gym, perUnit, today, random) + otherMembers(gym, unusedPins, perUnit, today, random));
    // Trainers' rows hold only the first seven columns, with codpersonal in place of codaluno and
    // no controle or senha.
    QStringList trainerColumns = columns.mid(0, 7);
    trainerColumns[1] = QStringLiteral("codpersonal");
    insert(remote, in + QStringLiteral("_perdigitais"), trainerColumns, trainers(today, random));

    QSqlQuery join(gym);
    // No WHERE: every licence row joins the group under its upper-case name.
    join.prepare(QStringLiteral("UPDATE \"licença\" SET Integracao = 1, BancoDeDados = ?"));
    join.addBindValue(GroupName);
    if (!join.exec())
        fail(QStringLiteral("cannot join the gym to the group: ") + join.lastError().text());
}

// This unit's own members are in the group's tables too, with their PINs; the station never
// loads them.
QList<DataCentre::Row> DataCentre::ownMembers(QSqlDatabase &gym, int count, const QDate &today,
                                              std::mt19937 &random) const
{
    // Takes up to count members with a non-empty PIN, lowest Codigo first. Each is given unit "1",
    // a plan due in 30 days and the unit's name in lower case.
    QList<Row> rows;
    QSqlQuery own(gym);
    own.prepare(QStringLiteral("SELECT Codigo, Nome, controle, senha FROM alunos WHERE senha <> '' ORDER BY Codigo "
                               "LIMIT ?"));
    own.addBindValue(count);
    own.exec();
    while (own.next())
        rows.append({someTemplate(random), own.value(0), ThisUnitId, own.value(1), today.addDays(30), m_unit.toLower(),
                     QStringLiteral("MENSAL"), own.value(2), own.value(3)});
    return rows;
}

// The other units' members, with PINs nobody in the gym has; the first of each unit are the
// day's visitors.
QList<DataCentre::Row> DataCentre::otherMembers(QSqlDatabase &gym, const QStringList &unusedPins, int perUnit,
                                                const QDate &today, std::mt19937 &random)
{
    // New PINs must avoid unusedPins as well as every PIN read from the five gym tables below.
    QSet<QString> taken(unusedPins.begin(), unusedPins.end());
    // One table at a time: each read stays well within the server's bound on a statement.
    for (const QString &table : {QStringLiteral("acesso"), QStringLiteral("alunos"), QStringLiteral("\"Usuário\""),
                                QStringLiteral("personal"), QStringLiteral("Terceirizados")}) {
        QSqlQuery pins(gym);
        if (!pins.exec(QStringLiteral("SELECT senha FROM ") + table))
            fail(QStringLiteral("cannot read the gym's PINs from %1: %2").arg(table, pins.lastError().text()));
        while (pins.next())
            taken.insert(pins.value(0).toString());
    }

    QList<Row> rows;
    std::uniform_int_distribution<int> pin(100000, 899999); // new members of the gym get 9xxxxx
    std::uniform_int_distribution<int> percent(0, 99);
    qint64 code = OtherUnitCodes;
    for (const Unit &unit : OtherUnits) {
        for (int i = 0; i < perUnit; ++i) {
            QString senha;
            // Redraws until free. Inserting each new PIN keeps visitors of both units from sharing
            // one.
            do
                senha = QString::number(pin(random));
            while (taken.contains(senha));
            taken.insert(senha);
            ++code;
            // About 15 in 100 members are due. A due plan ended 1 to 100 days ago; otherwise it
            // ends today or up to 297 days ahead in steps of 3. For example, a second draw of 42
            // gives today+126.
            const bool due = percent(random) < DuePercent;
            const QDate vcto = due ? today.addDays(-1 - percent(random)) : today.addDays(percent(random) * 3);
            rows.append({someTemplate(random), code, unit.idSede, QStringLiteral("ALUNO %1").arg(code), vcto, unit.name,
                         QStringLiteral("MENSAL"), QStringLiteral("77%1").arg(code, 8, 10, QLatin1Char('0')), senha});
            if (i < VisitorsOfTheDay / OtherUnits.size()) {
                // Every visitor goes into m_allPins; only those whose plan is not due also go into
                // m_validPins.
                m_visitors.insert(senha, {code, unit.idSede, !due});
                m_allPins << senha;
                if (!due)
                    m_validPins << senha;
            }
        }
    }
    return rows;
}

QList<DataCentre::Row> DataCentre::trainers(const QDate &today, std::mt19937 &random) const
{
    QList<Row> rows;
    qint64 code = TrainerCodes;
    // This unit comes first, under id "1" and its upper-cased name, then the two others. That
    // gives 45 trainers, 500001 to 500045, each with a plan due in 60 days.
    for (const Unit &unit : QList<Unit>{{ThisUnitId, m_unit}} + OtherUnits)
        for (int i = 0; i < TrainersPerUnit; ++i) {
            ++code;
            rows.append({someTemplate(random), code, unit.idSede, QStringLiteral("PERSONAL %1").arg(code),
                         today.addDays(60), unit.name, QStringLiteral("PERSONAL")});
        }
    return rows;
}

QString DataCentre::visitor(bool mayBeRefused, std::mt19937 &random) const
{
    return anyOf(mayBeRefused ? m_allPins : m_validPins, random);
}

void DataCentre::goAway(qint64 atMs)
{
    // The outage stays open, with until at -1, until comeBack closes it.
    m_relay.goAway();
    m_outages.append({atMs, -1});
}

bool DataCentre::comeBack(qint64 atMs)
{
    // Only the latest outage is closed; with none recorded, only the relay is brought back.
    if (!m_outages.isEmpty())
        m_outages.last().second = atMs;
    return m_relay.comeBack();
}

bool DataCentre::awayDuring(qint64 fromMs, qint64 untilMs) const
{
    return std::any_of(m_outages.begin(), m_outages.end(), [&](const QPair<qint64, qint64> &outage) {
        // An open outage counts as reaching fromMs. With an outage from 1000 to 6000, a window
        // from 5000 to 7000 overlaps, but one from 6500 to 8000 does not.
        return fromMs <= (outage.second < 0 ? fromMs : outage.second) && untilMs >= outage.first;
    });
}

// Skips every record whose value is not a visitor's PIN. A release at the controller, or of a
// visitor whose plan is due, is reported as a problem. So is a missing release of a valid visitor
// away from the controller, unless a kill cut it.
QHash<qint64, DataCentre::Expected> DataCentre::expectedRows(const QList<IdentificationRecord> &records,
                                                             const std::function<QDateTime(qint64)> &stationTimeAt,
                                                             QStringList &problems) const
{
    QHash<qint64, Expected> expected;
    for (qsizetype i = 0; i < records.size(); ++i) {
        const IdentificationRecord &record = records[i];
        const auto visitor = m_visitors.constFind(record.value);
        if (visitor == m_visitors.constEnd())
            continue;
        const bool released = record.releaseFrames > 0;
        const bool atController = record.source == IdentificationRecord::Source::Henry;
        if (released && (atController || !visitor->valid))
            problems
                << QStringLiteral("%1 of another unit was let in at the %2").arg(record.value, record.sourceName());
        if (!released && !atController && visitor->valid && !record.cutByKill)
            problems
                << QStringLiteral("%1 of another unit was not let in at the %2").arg(record.value, record.sourceName());
        if (!released)
            continue;
        // A record's window ends where the next record starts; the last record's window is only
        // its start.
        const qint64 until = i + 1 < records.size() ? records[i + 1].startedMs : record.startedMs;
        // Keyed by member code. atMost counts every release; atLeast counts only releases not cut
        // by a kill and with no outage in their window. For example, 3 releases with one of them
        // during an outage allow 2 or 3 rows.
        Expected &rows = expected[visitor->codaluno];
        ++rows.atMost;
        if (!record.cutByKill && !awayDuring(record.startedMs, until))
            ++rows.atLeast;
        rows.moments << stationTimeAt(record.startedMs);
    }
    return expected;
}

QStringList DataCentre::check(const QList<IdentificationRecord> &records,
                              const std::function<QDateTime(qint64)> &stationTimeAt) const
{
    QStringList problems;
    QHash<qint64, Expected> expected = expectedRows(records, stationTimeAt, problems);
    QHash<qint64, QString> unitOf;
    for (const Member &member : m_visitors)
        unitOf.insert(member.codaluno, member.idSede);

    const QString connection = QStringLiteral("data-centre-check");
    {
        QSqlDatabase remote = m_server.admin(connection);
        QSqlQuery rows(remote);
        // Trainers' rows come with acao 'PERSONAL', which never matches below, so any of them is
        // reported.
        if (!rows.exec(QStringLiteral("SELECT unidade_aluno, codaluno, data_hora, acao FROM %1.%2_log UNION ALL "
                                      "SELECT unidade_personal, codpersonal, data_hora, 'PERSONAL' FROM %1.%2_perlog")
                           .arg(GroupDatabase, Prefix)))
            problems << QStringLiteral("cannot read the group's log: ") + rows.lastError().text();
        const QString acao = QStringLiteral("ACESSO LIB - ") + m_unit;
        QHash<qint64, int> written;
        while (rows.next()) {
            const qint64 codaluno = rows.value(1).toLongLong();
            // The log keeps minutes only, hence the two-minute tolerance below.
            const QDateTime at = QDateTime::fromString(rows.value(2).toString(), QStringLiteral("dd-MM-yyyy HH:mm"));
            const QString row = QStringLiteral("%1|%2|%3|%4")
                                    .arg(rows.value(0).toString())
                                    .arg(codaluno)
                                    .arg(rows.value(2).toString(), rows.value(3).toString());
            const QList<QDateTime> moments = expected.value(codaluno).moments;
            const bool near = std::any_of(moments.begin(), moments.end(), [&at](const QDateTime &moment) {
                // The row's minute is read as UTC and compared with the station-clock moments. A
                // code with no expected releases has no moments, so its rows are never near.
                return qAbs(QDateTime(at.date(), at.time(), Qt::UTC).secsTo(moment)) <= NearSeconds;
            });
            if (rows.value(3).toString() != acao || rows.value(0).toString() != unitOf.value(codaluno) || !near)
                problems << QStringLiteral("a row of the group's log that no release of the day wrote: ") + row;
            // Counts flagged rows too, so they also weigh in the range test below.
            ++written[codaluno];
        }
        for (auto it = expected.begin(); it != expected.end(); ++it) {
            const int count = written.value(it.key());
            // Only visitors with releases are checked here; rows of anyone else were already
            // reported as unwritten by any release.
            if (count < it->atLeast || count > it->atMost)
                problems << QStringLiteral("member %1 of another unit: %2 rows in the group's log for %3 releases "
                                           "(%4 while the data centre was there)")
                                .arg(it.key())
                                .arg(count)
                                .arg(it->atMost)
                                .arg(it->atLeast);
        }
    }
    QSqlDatabase::removeDatabase(connection);
    return problems;
}

} // namespace scenarios
