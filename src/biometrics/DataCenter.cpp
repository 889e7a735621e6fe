/*
 * Gives the station its connection to the group's MySQL database, with every statement run on a
 * worker thread through the shared DataCenterLink. Each public call builds its SQL from the
 * validated table prefix, a suffix and bound values, then hands a job to post(). Callers that need
 * a result wait in ask() or in their own local event loop, which a timer ends. Asynchronous
 * callers instead get a callback through the worker's Reply, guarded by a QPointer. The calls
 * share m_semResposta, the stored password used by masked(), and m_connected, which
 * ConectaDataCenter or a successful reload must set before queueLog accepts writes.
 */
#include "biometrics/DataCenter.h"

#include "core/Clock.h"
#include "core/settings/ConfigStore.h"
#include "core/database/DatabaseServer.h"
#include "core/log/ErrorLog.h"
#include "core/window/MessageBox.h"
#include "core/StationState.h"
#include "core/TextHelpers.h"

#include <QAtomicInt>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>

#include <memory>
#include <variant>

namespace biometrics {

namespace {

// A batch is handed over at 500 rows or once 50 ms have passed since the last one, whichever comes
// first. A server sending 100 rows in 50 ms therefore yields batches of about 100 rows.
constexpr int BatchRows = 500;
constexpr int BatchMs = 50;

// Each DataCenter gets its own connection name: "datacenter-0", then "datacenter-1", and so on.
QString connectionName()
{
    // The counter is atomic, so instances built on different threads still get distinct numbers;
    // fetchAndAddRelaxed returns the value before the increment.
    static QAtomicInt next;
    return QStringLiteral("datacenter-%1").arg(next.fetchAndAddRelaxed(1));
}

// Runs when the members' rows carry a PIN; the column is optional.
QString senhaProbe(const QString &digitais)
{
    // Success means the senha column exists, and any failure is read as its absence; LIMIT 1 keeps
    // the probe short even on a large table.
    return QStringLiteral("SELECT senha FROM ") + digitais + QStringLiteral(" LIMIT 1");
}

QString tableProbe(const QString &digitais)
{
    // Used as an existence test: the statement fails when the table is missing, and the count
    // itself is never read.
    return QStringLiteral("SELECT COUNT(*) AS quantos FROM ") + digitais;
}

// The other units' rows of a table, this unit's name bound.
QString rowsOf(DataCenter::Kind kind, bool comSenha, const QString &table)
{
    // The column positions are fixed: 0 template, 1 code, 2 id_Sede, 3 Nome, 4 vcto, 5 nome_sede,
    // 6 plano, and 7 senha when comSenha. entryOf reads the row by these positions.
    const QString code = kind == DataCenter::Kind::Alunos ? QStringLiteral("codaluno") : QStringLiteral("codpersonal");
    return QStringLiteral("SELECT template, %1, id_Sede, Nome, vcto, nome_sede, plano%2 FROM %3 "
                          "WHERE UPPER(nome_sede) <> ?")
        .arg(code, comSenha ? QStringLiteral(", senha") : QString(), table);
}

QString text(const QVariant &value)
{
    // A NULL column becomes an empty string, so callers never have to tell NULL from empty.
    return value.isNull() ? QString() : value.toString();
}

// The remote rows as the buffer keeps them: the template prepared once, NULLs empty, a vcto
// that is no date invalid.
DigitalIntegracao entryOf(const QSqlQuery &row, DataCenter::Kind kind, bool comSenha, int &refused)
{
    DigitalIntegracao entry;
    const QByteArray templateBytes = row.value(0).toByteArray();
    // A template the reader cannot prepare is counted in refused, but its entry is still returned
    // and buffered.
    entry.prepared = prepareStored(templateBytes);
    entry.digest = templateDigest(templateBytes);
    if (!entry.prepared)
        ++refused;
    (kind == DataCenter::Kind::Alunos ? entry.codaluno : entry.codpersonal) = text(row.value(1));
    entry.id_Sede = text(row.value(2));
    entry.Nome = text(row.value(3));
    entry.vcto = row.value(4).toDate();
    entry.nome_sede = text(row.value(5));
    entry.plano = text(row.value(6));
    if (comSenha)
        entry.senha = text(row.value(7));
    return entry;
}

} // namespace

DataCenter::DataCenter(const core::StationState &state, Bounds bounds, QString driver)
    : DataCenter(state, bounds, std::move(driver), connectionName())
{
}

// m_link is declared before m_worker, so it already exists when the worker's closing callback
// captures it. That callback closes the link on the worker's side.
DataCenter::DataCenter(const core::StationState &state, Bounds bounds, QString driver, const QString &name)
    : m_state(state)
    , m_bounds(bounds)
    , m_driver(std::move(driver))
    , m_link(std::make_shared<DataCenterLink>(name))
    , m_worker(name, *this, [link = m_link] { link->close(); })
{
}

// Members are destroyed in reverse order, m_worker before m_link. Queued jobs hold their own
// shared_ptr to the link.
DataCenter::~DataCenter() = default;

bool DataCenter::prefixoValido(const QString &prefixo)
{
    // Table names are concatenated into SQL because they cannot be bound. Only lowercase letters,
    // digits and underscores pass: "unit_01" is accepted, while "Unit" and "" are refused.
    static const QRegularExpression allowed(QStringLiteral("^[a-z0-9_]{1,64}$"));
    return allowed.match(prefixo).hasMatch();
}

std::optional<QString> DataCenter::table(const QString &suffix) const
{
    // The prefix is read from the state at each call, so a change to it applies to the next
    // statement.
    const QString prefixo = m_state.PrefixoDataCenter;
    if (!prefixoValido(prefixo))
        return std::nullopt;
    return prefixo + suffix;
}

// The worker's own QSqlDatabase argument is ignored; the job reaches the connection through the
// captured link. The result is whatever m_worker.post answers, false when it does not take the
// job.
bool DataCenter::post(std::function<void(DataCenterLink &link, const SqlWorker::Reply &reply)> job)
{
    return m_worker.post(
        [link = m_link, job = std::move(job)](QSqlDatabase &, const SqlWorker::Reply &reply) { job(*link, reply); });
}

template<typename Answer>
std::optional<Answer> DataCenter::ask(std::function<Answer(DataCenterLink &)> work, int waitMs)
{
    // The answer is shared because the worker's job can outlive this call when the wait times out.
    auto answer = std::make_shared<std::optional<Answer>>();
    QEventLoop loop;
    // Once the loop is gone after a timeout, waiting becomes null and a late reply is dropped
    // instead of writing to a dead loop.
    QPointer<QEventLoop> waiting(&loop);
    const bool posted =
        post([work = std::move(work), answer, waiting](DataCenterLink &link, const SqlWorker::Reply &reply) {
            // work runs on the worker's thread; its value is moved into a shared_ptr so the reply
            // closure can be copied.
            auto value = std::make_shared<Answer>(work(link));
            reply([answer, waiting, value] {
                if (!waiting)
                    return;
                *answer = std::move(*value);
                waiting->quit();
            });
        });
    if (!posted)
        return std::nullopt;
    // The timer uses the loop as its context, so it cannot fire after the loop is destroyed.
    QTimer::singleShot(waitMs, &loop, &QEventLoop::quit);
    // A nested event loop: other events of this thread keep running while the answer is awaited.
    loop.exec();
    // Empty when the job was refused or the wait ran out first.
    return *answer;
}

QString DataCenter::masked(QString text) const
{
    // Every occurrence of the password in text is replaced by its masked form, and nothing is
    // changed when no password is set.
    if (!m_password.isEmpty())
        text.replace(m_password, core::maskAllButLast(m_password, 0));
    return text;
}

void DataCenter::logFailure(const char *procedure, const DataCenterFailure &failure) const
{
    core::logError(QString::fromLatin1(procedure), masked(failure.text), failure.number.toInt());
}

DataCenterFailure DataCenter::noAnswer(int waitMs) const
{
    // Milliseconds are rounded up to whole seconds: 35000 gives 35 s, and 2500 gives 3 s. The true
    // flag marks the failure as unanswered.
    return {QStringLiteral("0"), QStringLiteral("o DataCenter não respondeu em %1 s").arg((waitMs + 999) / 1000), true};
}

bool DataCenter::ConectaDataCenter(const core::DataCenterAccount &account, const QString &caFile)
{
    // Both flags are cleared first, so any early return leaves the instance disconnected.
    m_connected = false;
    m_semResposta = false;
    // Stored before the attempt, so the failure texts below can already be masked.
    m_password = account.SenhaDataCenter;
    if (!QSqlDatabase::isDriverAvailable(m_driver)) {
        core::MensagemErro(QStringLiteral("Erro: falha na conexão ao DataCenter.\r\n"
                                          "Não foi encontrado o recurso 'MySql Connector ODBC 3.51'."),
                           Title);
        return false;
    }
    QString caRefusal;
    const std::pair<QString, quint16> server = core::hostAndPort(account.ServidorDataCenter, DefaultPort);
    const std::optional<core::MysqlRoute> route =
        core::mysqlRoute(server.first, server.second, m_bounds.connectSeconds, m_bounds.readSeconds,
                         m_bounds.writeSeconds, caFile, &caRefusal);
    std::optional<DataCenterFailure> refused;
    // No route means the TLS setup was refused; caRefusal carries the reason.
    if (!route)
        refused = DataCenterFailure{QStringLiteral("0"), caRefusal};
    if (!refused) {
        const DataCenterLogin login{m_driver, *route, account.UsuarioDataCenter, account.SenhaDataCenter,
                                    account.BancoDataCenter};
        // The outer optional is empty when the worker gave no answer within connectWaitMs; the
        // inner one is empty when the connection opened.
        auto opened = ask<std::optional<DataCenterFailure>>(
            [login](DataCenterLink &link) { return link.connect(login); }, m_bounds.connectWaitMs);
        // *opened may itself be empty, which is the success case.
        refused = opened ? *opened : noAnswer(m_bounds.connectWaitMs);
    }
    if (refused) {
        m_semResposta = refused->unanswered;
        logFailure("ConectaDataCenter", *refused);
        // Nothing waits for the data centre: the box stays up while the station starts and
        // tries again.
        core::showErrorWithoutWaiting(
            QStringLiteral("Falha na conexão ao DataCenter : %1 - %2").arg(refused->number, masked(refused->text)),
            Title);
        return false;
    }
    m_connected = true;
    return true;
}

std::optional<DataCenterFailure> DataCenter::probe(const QString &sql)
{
    auto failure = ask<std::optional<DataCenterFailure>>(
        [sql](DataCenterLink &link) {
            QSqlQuery query(link.connection());
            return link.run(query, sql);
        },
        m_bounds.queryWaitMs);
    // Empty when the statement ran; a timeout becomes the unanswered failure.
    return failure ? *failure : noAnswer(m_bounds.queryWaitMs);
}

bool DataCenter::ExisteTabelaDigitais()
{
    const std::optional<QString> digitais = table(QStringLiteral("_digitais"));
    // An invalid prefix is logged and leaves m_semResposta as it was.
    if (!digitais) {
        core::logError(
            QStringLiteral("ExisteTabelaDigitais"),
            QStringLiteral("nome de banco de dados inválido para o DataCenter: '%1'").arg(m_state.PrefixoDataCenter));
        return false;
    }
    const std::optional<DataCenterFailure> failure = probe(tableProbe(*digitais));
    // Only a failure caused by silence counts as semResposta; a table the server refuses does not.
    m_semResposta = failure && failure->unanswered;
    return !failure;
}

bool DataCenter::ExisteColunaSenhaDigitais()
{
    const std::optional<QString> digitais = table(QStringLiteral("_digitais"));
    // An invalid prefix is not logged here, since ExisteTabelaDigitais has already logged it.
    if (!digitais)
        return false;
    const std::optional<DataCenterFailure> failure = probe(senhaProbe(*digitais));
    m_semResposta = failure && failure->unanswered;
    return !failure;
}

namespace {
QString suffixOf(DataCenter::Kind kind)
{
    return kind == DataCenter::Kind::Alunos ? QStringLiteral("_digitais") : QStringLiteral("_perdigitais");
}
} // namespace

std::optional<qint64> DataCenter::contaOutrasUnidades(Kind kind)
{
    const std::optional<QString> name = table(suffixOf(kind));
    if (!name)
        return std::nullopt;
    const QString sql = QStringLiteral("SELECT COUNT(*) AS quantos FROM %1 WHERE UPPER(nome_sede) <> ?").arg(*name);
    const QString unidade = m_state.NomeUnidade;
    using Count = std::variant<qint64, DataCenterFailure>;
    const std::optional<Count> count = ask<Count>(
        [sql, unidade](DataCenterLink &link) -> Count {
            QSqlQuery query(link.connection());
            if (auto failure = link.run(query, sql, {unidade}))
                return *failure;
            // With no result row, the count is 0.
            return query.next() ? query.value(0).toLongLong() : 0;
        },
        m_bounds.queryWaitMs);
    const Count result = count ? *count : Count(noAnswer(m_bounds.queryWaitMs));
    if (const auto *failure = std::get_if<DataCenterFailure>(&result)) {
        m_semResposta = failure->unanswered;
        logFailure("CarregaDigitaisOutrasUnidades", *failure);
        return std::nullopt;
    }
    // Cleared on success, so semResposta reflects this call alone.
    m_semResposta = false;
    return std::get<qint64>(result);
}

bool DataCenter::carregaOutrasUnidades(Kind kind, bool comSenha, const BatchSink &sink)
{
    const std::optional<QString> name = table(suffixOf(kind));
    if (!name)
        return false;
    const QString sql = rowsOf(kind, comSenha, *name);
    const QString unidade = m_state.NomeUnidade;

    struct End
    {
        std::optional<DataCenterFailure> failure;
        int refused = 0;
    };
    auto end = std::make_shared<std::optional<End>>();
    // The timer is restarted at each batch, so the bound applies to the gap between batches, not
    // to the whole load.
    QTimer silence; // no batch for this long: the server is taken as lost
    silence.setSingleShot(true);
    silence.setInterval(m_bounds.queryWaitMs);
    QEventLoop loop;
    QPointer<QEventLoop> waiting(&loop);
    QObject::connect(&silence, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Raw pointers are safe inside the guarded reply: loop is declared after sink and silence, so
    // it is destroyed first, and while waiting is non-null both still live.
    const BatchSink *target = &sink;
    QTimer *watch = &silence;
    const bool posted = post([=](DataCenterLink &link, const SqlWorker::Reply &reply) {
        const auto deliver = [&](std::vector<DigitalIntegracao> &&rows) {
            auto batch = std::make_shared<std::vector<DigitalIntegracao>>(std::move(rows));
            reply([waiting, target, watch, batch] {
                if (!waiting)
                    return;
                watch->start();
                (*target)(*batch);
            });
        };
        QSqlQuery query(link.connection());
        // Forward-only lets the rows be read once without the query keeping the ones already
        // passed.
        query.setForwardOnly(true);
        End result;
        result.failure = link.run(query, sql, {unidade});
        std::vector<DigitalIntegracao> rows;
        QElapsedTimer since;
        since.start();
        // Rows are read one at a time and batched; a failure to run the statement skips the loop
        // entirely.
        while (!result.failure && query.next()) {
            rows.push_back(entryOf(query, kind, comSenha, result.refused));
            if (int(rows.size()) >= BatchRows || since.elapsed() >= BatchMs) {
                deliver(std::exchange(rows, {}));
                since.restart();
            }
        }
        // next() returns false both at the end and on an error; lastError tells the two apart.
        if (!result.failure && query.lastError().isValid())
            result.failure = DataCenterFailure::of(query.lastError());
        if (!rows.empty())
            deliver(std::move(rows));
        // This reply sets end and quits the loop, after the batch replies posted before it.
        reply([waiting, end, result] {
            if (!waiting)
                return;
            *end = result;
            waiting->quit();
        });
    });
    if (posted) {
        silence.start();
        // The loop ends on the final reply or when silence times out.
        loop.exec();
    }

    // When no final reply came (a timeout or a refused post), the result is the unanswered failure
    // with no refused count.
    const End result = end->value_or(End{noAnswer(m_bounds.queryWaitMs), 0});
    // Refused templates are logged even when the load succeeds.
    if (result.refused > 0)
        core::logError(QStringLiteral("CarregaDigitaisOutrasUnidades"),
                       QStringLiteral("%1 digitais de %2 não são deste leitor e não serão reconhecidas")
                           .arg(result.refused)
                           .arg(*name));
    m_semResposta = result.failure && result.failure->unanswered;
    if (result.failure) {
        logFailure("CarregaDigitaisOutrasUnidades", *result.failure);
        return false;
    }
    return true;
}

void DataCenter::recarregaOutrasUnidades(bool personais, std::function<void(DataCenterReload)> done)
{
    const std::optional<QString> digitais = table(QStringLiteral("_digitais"));
    const std::optional<QString> perdigitais = table(QStringLiteral("_perdigitais"));
    if (!digitais || !perdigitais) {
        // done is called before this method returns when the prefix is invalid.
        done({{},
              DataCenterFailure{QStringLiteral("0"),
                                QStringLiteral("nome de banco de dados inválido para o DataCenter")}});
        return;
    }
    const QString unidade = m_state.NomeUnidade;
    // If the DataCenter is destroyed before the reply, finished does nothing and done is never
    // called.
    QPointer<DataCenter> self(this);
    const auto finished = [self, done](DataCenterReload reload) {
        if (!self)
            return;
        if (!reload.failure)
            self->m_connected = true;
        else if (!reload.failure->unanswered)
            self->logFailure("CarregaDigitaisOutrasUnidades", *reload.failure);
        done(std::move(reload));
    };
    const bool posted = post([=, digitais = *digitais, perdigitais = *perdigitais](DataCenterLink &link,
                                                                                   const SqlWorker::Reply &reply) {
        // Shared so the entries gathered on the worker reach the reply without a copy of the
        // vector per closure.
        auto reload = std::make_shared<DataCenterReload>();
        const auto readRows = [&](Kind kind, bool comSenha, const QString &table) {
            QSqlQuery query(link.connection());
            query.setForwardOnly(true);
            int refused = 0;
            if (std::optional<DataCenterFailure> failure = link.run(query, rowsOf(kind, comSenha, table), {unidade}))
                return failure;
            while (query.next())
                reload->entries.push_back(entryOf(query, kind, comSenha, refused));
            // An error during iteration is reported after the rows read so far have been appended.
            return query.lastError().isValid() ? std::optional(DataCenterFailure::of(query.lastError())) : std::nullopt;
        };
        // Without a configured connection the worker reports the failure and runs no statement.
        if (!link.configured()) {
            reload->failure = DataCenterFailure{QStringLiteral("0"), QStringLiteral("sem conexão com o DataCenter")};
        } else {
            QSqlQuery probe(link.connection());
            reload->failure = link.run(probe, tableProbe(digitais));
            if (!reload->failure) {
                QSqlQuery senha(link.connection());
                // The table probe runs first. A successful senha probe means the members' rows are
                // read with the PIN column.
                reload->failure = readRows(Kind::Alunos, !link.run(senha, senhaProbe(digitais)), digitais);
            }
            if (!reload->failure && personais) {
                // A trainers' table the server refuses is left out; a server lost meanwhile is not.
                const std::optional<DataCenterFailure> trainers = readRows(Kind::Personais, false, perdigitais);
                // A trainers' failure the server answered is ignored, so the members' entries
                // still count as a success.
                if (trainers && trainers->unanswered)
                    reload->failure = trainers;
            }
        }
        reply([finished, reload] { finished(std::move(*reload)); });
    });
    if (!posted)
        done({{}, DataCenterFailure{QStringLiteral("0"), QStringLiteral("o DataCenter foi encerrado")}});
}

std::optional<QList<decision::OtherUnitMember>> DataCenter::digitaisPorControle(qint64 controle)
{
    using Rows = std::variant<QList<decision::OtherUnitMember>, DataCenterFailure>;
    const std::optional<QString> digitais = table(QStringLiteral("_digitais"));
    Rows result =
        DataCenterFailure{QStringLiteral("0"), QStringLiteral("nome de banco de dados inválido para o DataCenter")};
    if (digitais) {
        const QString key = QString::number(controle);
        const std::optional<Rows> rows = ask<Rows>(
            [table = *digitais, key](DataCenterLink &link) -> Rows {
                QSqlQuery senha(link.connection());
                // The column is probed on each call, so the query follows the table as it is now.
                const bool comSenha = !link.run(senha, senhaProbe(table));
                // Positions: 0 codaluno, 1 id_Sede, 2 Nome, 3 vcto, 4 nome_sede, and 5 senha when
                // comSenha.
                const QString sql = QStringLiteral("SELECT codaluno, id_Sede, Nome, vcto, nome_sede%1 FROM %2 "
                                                   "WHERE controle = ?")
                                        .arg(comSenha ? QStringLiteral(", senha") : QString(), table);
                QSqlQuery query(link.connection());
                query.setForwardOnly(true);
                if (auto failure = link.run(query, sql, {key}))
                    return *failure;
                QList<decision::OtherUnitMember> members;
                while (query.next())
                    members.append({comSenha ? text(query.value(5)) : QString(), text(query.value(2)),
                                    query.value(3).toDate(), text(query.value(1)), text(query.value(0)),
                                    text(query.value(4))});
                return members;
            },
            m_bounds.queryWaitMs);
        result = rows ? *rows : Rows(noAnswer(m_bounds.queryWaitMs));
    }
    if (const auto *failure = std::get_if<DataCenterFailure>(&result)) {
        logFailure("ConsultaDataCenter", *failure);
        // Shown to the user as well as logged, with the password masked in the text.
        core::MensagemErro(failure->number + QStringLiteral(" - ") + masked(failure->text));
        return std::nullopt;
    }
    return std::get<QList<decision::OtherUnitMember>>(result);
}

void DataCenter::confirma(const DigitalIntegracao &entry, Checked checked)
{
    // An entry with no trainer code is treated as a member's.
    const Kind kind = entry.codpersonal.isEmpty() ? Kind::Alunos : Kind::Personais;
    const std::optional<QString> name = table(suffixOf(kind));
    if (!name) {
        checked({OtherUnitCheck::Found::Unconfirmed,
                 {},
                 QStringLiteral("nome de banco de dados inválido para o DataCenter")});
        return;
    }
    const QString rows = rowsOf(kind, false, *name);
    const QString code = kind == Kind::Alunos ? QStringLiteral("codaluno") : QStringLiteral("codpersonal");
    // First search: rows of other units with the same code and id_Sede. The worker accepts one
    // only when its digest equals the entry's.
    const QString byPerson = rows + QStringLiteral(" AND %1 = ? AND id_Sede = ?").arg(code);
    // Second search: rows of other units whose server-side SHA2 of the template equals the hex of
    // entry.digest, so any person holding that template matches.
    const QString byTemplate = rows + QStringLiteral(" AND SHA2(template, 256) = ?");
    const QVariantList person{m_state.NomeUnidade, kind == Kind::Alunos ? entry.codaluno : entry.codpersonal,
                              entry.id_Sede};
    const QVariantList holder{m_state.NomeUnidade, QString::fromLatin1(entry.digest.toHex())};
    const QByteArray digest = entry.digest;

    // Answered once: by the worker, or by the bound when the worker is late.
    auto pending = std::make_shared<Checked>(std::move(checked));
    const auto answer = [this, pending](OtherUnitCheck check) {
        if (!*pending)
            return;
        check.failure = masked(check.failure);
        std::exchange(*pending, {})(check);
    };
    const bool posted = post([=](DataCenterLink &link, const SqlWorker::Reply &reply) {
        OtherUnitCheck check;
        // read returns true once it has settled check, with the found row or a failure, and false
        // when nothing matched.
        const auto read = [&](const QString &sql, const QVariantList &values, bool sameDigest) {
            QSqlQuery query(link.connection());
            query.setForwardOnly(true);
            if (const std::optional<DataCenterFailure> failure = link.run(query, sql, values)) {
                check = {OtherUnitCheck::Found::Unconfirmed, {}, failure->text};
                return true;
            }
            int refused = 0;
            while (query.next()) {
                DigitalIntegracao row = entryOf(query, kind, false, refused);
                if (!sameDigest || row.digest == digest) {
                    check = {OtherUnitCheck::Found::Held, std::move(row), {}};
                    return true;
                }
            }
            if (query.lastError().isValid()) {
                check = {OtherUnitCheck::Found::Unconfirmed, {}, DataCenterFailure::of(query.lastError()).text};
                return true;
            }
            return false;
        };
        if (!link.configured())
            check = {OtherUnitCheck::Found::Unconfirmed, {}, QStringLiteral("sem conexão com o DataCenter")};
        else if (!read(byPerson, person, true) && !read(byTemplate, holder, false))
            check = {OtherUnitCheck::Found::Gone, {}, {}};
        reply([answer, check] { answer(check); });
    });
    if (!posted) {
        answer({OtherUnitCheck::Found::Unconfirmed, {}, QStringLiteral("o DataCenter foi encerrado")});
        return;
    }
    // The timer runs even after the worker has answered, and pending is empty by then. Using this
    // as the context stops it firing after the DataCenter is destroyed.
    QTimer::singleShot(m_bounds.confirmWaitMs, this, [this, answer] {
        answer({OtherUnitCheck::Found::Unconfirmed, {}, noAnswer(m_bounds.confirmWaitMs).text});
    });
}

bool DataCenter::queueLog(const char *procedure, const QString &suffix, const QString &unitColumn,
                          const QString &codeColumn, const QString &idSede, qint64 code, const QString &acao)
{
    const std::optional<QString> name = table(suffix);
    // Writes are queued only after a successful connect or reload; otherwise the miss is logged
    // and false returned.
    if (!m_connected || !name) {
        logFailure(procedure, {QStringLiteral("0"), QStringLiteral("sem conexão com o DataCenter")});
        return false;
    }
    const QString sql = QStringLiteral("INSERT INTO %1 (%2, %3, data_hora, acao) VALUES (?, ?, ?, ?)")
                            .arg(*name, unitColumn, codeColumn);
    // The time is sent as text in the form day-month-year hours:minutes, for example "05-03-2024
    // 14:07".
    const QVariantList values{idSede, code, core::Clock::now().toString(QStringLiteral("dd-MM-yyyy HH:mm")), acao};
    QPointer<DataCenter> self(this);
    // The write is queued and never awaited; a failure comes back to this thread and is logged if
    // the DataCenter still exists.
    return post([=](DataCenterLink &link, const SqlWorker::Reply &reply) {
        QSqlQuery query(link.connection());
        if (const std::optional<DataCenterFailure> failure = link.run(query, sql, values))
            reply([self, procedure, failure = *failure] {
                if (self)
                    self->logFailure(procedure, failure);
            });
    });
}

bool DataCenter::GravaLogIntegracaoAluno(const QString &idSede, qint64 codaluno, const QString &acao)
{
    return queueLog("GravaLogIntegracaoAluno", QStringLiteral("_log"), QStringLiteral("unidade_aluno"),
                    QStringLiteral("codaluno"), idSede, codaluno, acao);
}

bool DataCenter::GravaLogIntegracaoPersonal(const QString &idSede, qint64 codpersonal, const QString &acao)
{
    return queueLog("GravaLogIntegracaoPersonal", QStringLiteral("_perlog"), QStringLiteral("unidade_personal"),
                    QStringLiteral("codpersonal"), idSede, codpersonal, acao);
}

void DataCenter::stop()
{
    // The worker gets two seconds; past that, the statement still running is left to its thread
    // and the delay is logged.
    if (!m_worker.stop(std::chrono::seconds(2)))
        core::logError(QStringLiteral("Form_Unload"), QStringLiteral("o DataCenter não terminou em 2 s; a instrução em curso não foi esperada"));
}

} // namespace biometrics
