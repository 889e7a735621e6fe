#pragma once

#include "biometrics/DataCenterLink.h"
#include "biometrics/OtherUnitsTable.h"
#include "biometrics/SqlWorker.h"
#include "biometrics/TemplateBuffers.h"
#include "decision/Services.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace core {
struct DataCenterAccount;
struct StationState;
} // namespace core

namespace biometrics {

// The other units' entries loaded afresh off the window's thread, or the failure that stopped
// the load (those loaded before it are dropped).
struct DataCenterReload
{
    std::vector<DigitalIntegracao> entries;
    std::optional<DataCenterFailure> failure;
};

// The driver's own bounds (seconds) and how long a caller waits for an answer (ms).
struct DataCenterBounds
{
    int connectSeconds = 5;
    int readSeconds = 30;
    int writeSeconds = 30;
    int connectWaitMs = 8000;
    int queryWaitMs = 35000;
    int confirmWaitMs = 3000; // a finger of another unit confirmed while its member waits
};

// The group's MySQL database (the DataCenter), the station's only way into it. The connection
// lives on a worker thread; a caller that needs an answer waits for it in a local event loop,
// for a bounded time, so a dead server never freezes the window. Table names are the prefix
// the state's PrefixoDataCenter and a suffix; values are always bound. A connection that was
// lost is replaced by a new one at the next statement (see DataCenterLink), so a server that
// went away is used again once it is back.
class DataCenter : public QObject, public OtherUnitsTable
{
    Q_OBJECT
public:
    static inline const QString Title = QStringLiteral("Controle de acesso");
    static inline const QString Driver = QStringLiteral("QMYSQL");
    static constexpr quint16 DefaultPort = 3306;

    using Bounds = DataCenterBounds;

    enum class Kind { Alunos, Personais };
    // Entries of another unit as they arrive.
    using BatchSink = std::function<void(std::vector<DigitalIntegracao> &batch)>;

    // state holds the prefix of the tables and the name of this unit.
    explicit DataCenter(const core::StationState &state, Bounds bounds = {}, QString driver = Driver);
    ~DataCenter() override;

    // Opens the connection (closing an open one first); a failure shows the station's box,
    // without waiting for it to be closed.
    // caFile: the CA of the server's certificate, with TLS required and its name checked; empty
    // connects without TLS.
    bool ConectaDataCenter(const core::DataCenterAccount &account, const QString &caFile = {});
    bool ExisteTabelaDigitais();
    bool ExisteColunaSenhaDigitais();
    // How many rows of the other units a table holds; nothing after a logged failure.
    std::optional<qint64> contaOutrasUnidades(Kind kind);
    // Streams the other units' rows into the sink, in the order the server returns them.
    // False after a logged failure; the batches that arrived before it stay delivered.
    bool carregaOutrasUnidades(Kind kind, bool comSenha, const BatchSink &sink);
    // Whether the last connect, table probe, count or load failed for want of the server's
    // answer (it may answer later), not for what it answered.
    bool semResposta() const { return m_semResposta; }
    // Loads the members, and the trainers when asked, afresh on the worker, the connection
    // opened again where it was lost, and hands the result to done on this thread; the window
    // never waits for it. Trainers whose rows the server refuses (no table) are left out, as at
    // start-up. A failure the server answered is logged; one it did not answer is not.
    void recarregaOutrasUnidades(bool personais, std::function<void(DataCenterReload)> done);
    // The members of any unit whose card is the number, with their PIN when the table has
    // the column; nothing after the error box.
    std::optional<QList<decision::OtherUnitMember>> digitaisPorControle(qint64 controle);
    // The rows of the entry's person (its code and unit) are read by that key: one that holds the
    // same template confirms it. Else the row of another unit that holds the template now, if
    // any (given to another person). Unconfirmed after confirmWaitMs or a failure.
    void confirma(const DigitalIntegracao &entry, Checked checked) override;
    // Queued: true when the row was handed to the worker. A failed write is an error-log line.
    bool GravaLogIntegracaoAluno(const QString &idSede, qint64 codaluno, const QString &acao);
    bool GravaLogIntegracaoPersonal(const QString &idSede, qint64 codpersonal, const QString &acao);

    // Lets the queued writes finish for at most two seconds, drops those left, and leaves a
    // statement still under way to the worker's thread, which the process's end does not wait for.
    void stop();

    // A prefix that may name tables: [a-z0-9_]{1,64}.
    static bool prefixoValido(const QString &prefixo);

    const core::StationState &state() const { return m_state; }

private:
    DataCenter(const core::StationState &state, Bounds bounds, QString driver, const QString &name);

    std::optional<QString> table(const QString &suffix) const;
    // Runs job on the worker's thread, with the connection that lives there.
    bool post(std::function<void(DataCenterLink &link, const SqlWorker::Reply &reply)> job);
    template<typename Answer>
    std::optional<Answer> ask(std::function<Answer(DataCenterLink &)> work, int waitMs);
    std::optional<DataCenterFailure> probe(const QString &sql);
    bool queueLog(const char *procedure, const QString &suffix, const QString &unitColumn, const QString &codeColumn,
                  const QString &idSede, qint64 code, const QString &acao);
    QString masked(QString text) const;
    void logFailure(const char *procedure, const DataCenterFailure &failure) const;
    DataCenterFailure noAnswer(int waitMs) const;

    const core::StationState &m_state;
    Bounds m_bounds;
    QString m_driver;
    QString m_password;
    bool m_connected = false;
    bool m_semResposta = false;
    std::shared_ptr<DataCenterLink> m_link; // used on the worker's thread alone
    SqlWorker m_worker;
};

} // namespace biometrics
