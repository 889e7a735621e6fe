/*
 * Runs each check-in store operation as a job on a CheckinWorker that lives on its own thread.
 * call queues the job and spins a local event loop until the worker's finished signal or a timer
 * ends it, then takes the shared outcome. Each call gets an id, so a late answer from an earlier
 * call never ends the current wait. The destructor queues release and abandons the worker if its
 * thread does not stop in time. Failures are shown on the info label with the password masked.
 */
#include "checkin/CheckinSQL.h"

#include "checkin/FormCfgAG.h"
#include "core/log/ErrorLog.h"
#include "core/ModalSeam.h"
#include "core/ProgramExit.h"
#include "core/Screen.h"
#include "core/StationState.h"

#include <QEventLoop>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <memory>

namespace checkin {

namespace {

const QString NoAnswer = QStringLiteral("o servidor do check-in não respondeu a tempo");
const QString StillBusy = QStringLiteral("o servidor do check-in ainda não respondeu à chamada anterior");

// A worker stuck in its driver at the end of its store cannot be stopped; it is kept here,
// reachable, until the process ends.
struct Abandoned
{
    QThread *thread;
    CheckinWorker *worker;
};

QList<Abandoned> &abandoned()
{
    // The list is allocated once and never deleted, so abandoned threads stay reachable through
    // static destruction.
    static auto *workers = new QList<Abandoned>;
    return *workers;
}

QString nextConnectionName()
{
    static quint64 count = 0;
    // QSqlDatabase connection names are process-wide, so each instance needs its own name.
    return QStringLiteral("checkin-%1").arg(++count);
}

} // namespace

CheckinSQL::CheckinSQL(core::Screen &screen, QWidget *mainWindow, const core::StationState &state)
    : CheckinSQL(screen, mainWindow, state, Limits{})
{
}

CheckinSQL::CheckinSQL(core::Screen &screen, QWidget *mainWindow, const core::StationState &state, Limits limits)
    : m_screen(screen)
    , m_mainWindow(mainWindow)
    , m_state(state)
    , m_limits(limits)
    , m_thread(new QThread)
    , m_worker(new CheckinWorker(nextConnectionName()))
{
    m_thread->setObjectName(QStringLiteral("CheckinSQL"));
    m_worker->moveToThread(m_thread);
    // The signal is emitted on the worker thread and queued back to this object's thread.
    connect(m_worker, &CheckinWorker::finished, this, &CheckinSQL::callFinished, Qt::QueuedConnection);
    m_thread->start();
}

CheckinSQL::~CheckinSQL()
{
    // The release is queued behind any job already pending; it closes the connection and quits the
    // thread.
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker] { worker->release(); }, Qt::QueuedConnection);
    // Deleting a thread that is still running is not allowed, so on timeout the thread and worker
    // are kept in abandoned instead.
    if (m_thread->wait(core::closeWait(std::chrono::milliseconds(m_limits.shutdownMs)).count())) {
        delete m_worker;
        delete m_thread;
        return;
    }
    core::logError(QStringLiteral("CheckinSQL"), QStringLiteral("a conexão do check-in não terminou a tempo"));
    abandoned().append({m_thread, m_worker});
    core::leftRunningAtTheEnd(QStringLiteral("a conexão do check-in"), [thread = m_thread] { return thread->isRunning(); });
}

std::optional<QString> CheckinSQL::table(const QString &prefix) const
{
    const QString &suffix = m_state.SufixoCheckin;
    if (!suffixUsable(suffix))
        return std::nullopt;
    return prefix + suffix;
}

bool CheckinSQL::ConectaCheckin(bool silencioso)
{
    // m_server is replaced before connecting, so shown masks this connection's password even when
    // the open fails.
    m_server = CheckinServer::read();
    const CheckinServer &server = m_server;
    CheckinOutcome outcome = CheckinOutcome::failure(QStringLiteral("servidor do check-in não configurado"));
    if (!server.server.isEmpty()) {
        // Settings and limits are captured by value because the job runs later on the worker
        // thread.
        outcome = call([connection = server.connectionString(), login = m_limits.loginSeconds,
                        statement = m_limits.statementSeconds](
                           CheckinWorker &worker) { return worker.open(connection, login, statement); },
                       m_limits.waitMs);
    }
    if (!outcome.ok && !silencioso)
        showInfo(QStringLiteral("ERRO NA CONEXÃO CHECK-IN: %1 - %2").arg(outcome.number, shown(outcome)));
    return outcome.ok;
}

bool CheckinSQL::ExisteTabelaCheckin()
{
    const std::optional<QString> name = table(StoreTable);
    if (!name)
        return false;
    const QString sql = QStringLiteral("SELECT COUNT(*) AS quantos FROM ") + *name;
    // Only success matters here: any failure, including a timeout, means false.
    return call([sql](CheckinWorker &worker) { return worker.query(sql, {}); }, m_limits.waitMs).ok;
}

std::optional<CheckinSQL::Rows> CheckinSQL::ConsultaCheckin(const QString &sql, const QVariantList &values)
{
    CheckinOutcome outcome =
        call([sql, values](CheckinWorker &worker) { return worker.query(sql, values); }, m_limits.waitMs);
    if (!outcome.ok) {
        showInfo(QStringLiteral("CHECK-IN: ") + shown(outcome));
        return std::nullopt;
    }
    return std::move(outcome.rows);
}

void CheckinSQL::ExecutaCheckin(const QString &sql, const QVariantList &values)
{
    const CheckinOutcome outcome =
        call([sql, values](CheckinWorker &worker) { return worker.execute(sql, values); }, m_limits.waitMs);
    if (!outcome.ok)
        showInfo(QStringLiteral("CHECK-IN: ") + shown(outcome));
}

void CheckinSQL::DesconectaCheckin()
{
    call(
        [](CheckinWorker &worker) {
            worker.close();
            // Closing always counts as success.
            return CheckinOutcome{true, {}, {}, {}};
        },
        m_limits.waitMs);
}

void CheckinSQL::FormCfgAG_Show()
{
    FormCfgAG dialog(m_mainWindow);
    core::execModal(dialog);
}

CheckinOutcome CheckinSQL::call(Job job, int waitMs)
{
    // exchange sets busy and returns its earlier value; true means an earlier job, possibly one
    // that timed out, still holds the worker, so nothing is queued.
    if (m_worker->busy.exchange(true))
        return CheckinOutcome::failure(StillBusy);
    const quint64 id = ++m_lastCall;
    // Shared, so a job that outlives its wait writes into something that still exists.
    auto outcome = std::make_shared<CheckinOutcome>();
    QMetaObject::invokeMethod(
        m_worker,
        [worker = m_worker, job = std::move(job), outcome, id] {
            *outcome = job(*worker);
            // busy is cleared before the signal, so the next call can start as soon as this one
            // returns.
            worker->busy = false;
            emit worker->finished(id);
        },
        Qt::QueuedConnection);

    QEventLoop loop;
    // A nested call inside this loop saves and restores the waiting loop, so callFinished quits
    // only the innermost wait.
    QEventLoop *outer = std::exchange(m_waiting, &loop);
    // The timer belongs to the loop, so it goes away with the loop.
    QTimer::singleShot(waitMs, &loop, &QEventLoop::quit);
    loop.exec();
    m_waiting = outer;
    // A timeout leaves the outcome unread; the shared pointer keeps it alive for the job that is
    // still running.
    if (m_finishedCall != id)
        return CheckinOutcome::failure(NoAnswer);
    return std::move(*outcome);
}

void CheckinSQL::callFinished(quint64 call)
{
    m_finishedCall = call;
    // A finish with an earlier id is only recorded and does not end the current wait.
    if (call == m_lastCall && m_waiting)
        m_waiting->quit();
}

void CheckinSQL::showInfo(const QString &text)
{
    m_screen.setLabel(core::Screen::Label::InfoExtra, text);
}

QString CheckinSQL::shown(const CheckinOutcome &outcome) const
{
    return m_server.masked(outcome.text);
}

} // namespace checkin
