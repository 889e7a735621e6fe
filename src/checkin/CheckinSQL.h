#pragma once

#include "checkin/CheckinServer.h"
#include "checkin/CheckinWorker.h"
#include "core/StationDevices.h"

#include <QList>
#include <QObject>
#include <QSqlRecord>
#include <QString>
#include <QVariantList>
#include <functional>
#include <optional>

class QEventLoop;
class QThread;
class QWidget;

namespace core {
class Screen;
struct StationState;
} // namespace core

namespace checkin {

// The station's one connection to the remote check-in store (ODBC, the server of the
// CheckinServer keys), opened and closed around each use. The connection lives on a worker
// thread; every call waits for it in a local event loop, so the window keeps running, and
// gives up after its limit: a store that does not answer fails the call as an error, and a
// call made while the worker is still stuck fails at once.
class CheckinSQL : public QObject, public core::CheckinStore
{
    Q_OBJECT
public:
    struct Limits
    {
        int loginSeconds = 5;     // SQL_ATTR_LOGIN_TIMEOUT
        int statementSeconds = 5; // SQL_ATTR_CONNECTION_TIMEOUT, each statement
        int waitMs = 6000;        // how long a caller waits for the worker
        int shutdownMs = 3000;    // how long the end of the store waits for the worker
    };
    using Rows = QList<QSqlRecord>;

    static inline const QString StoreTable = QStringLiteral("chk_ag_");
    static inline const QString BookingsTable = QStringLiteral("chk_agend_");

    // The settings dialog opens centred on mainWindow; the tables' suffix is the state's
    // SufixoCheckin.
    CheckinSQL(core::Screen &screen, QWidget *mainWindow, const core::StationState &state, Limits limits);
    CheckinSQL(core::Screen &screen, QWidget *mainWindow, const core::StationState &state);
    ~CheckinSQL() override;

    // Closes an open connection, then opens it anew; unless silencioso a failure shows
    // "ERRO NA CONEXÃO CHECK-IN: " number " - " text on LblInfoExtra.
    bool ConectaCheckin(bool silencioso) override;
    // Counts the gym's chk_ag_ table: true when the count runs. No message.
    bool ExisteTabelaCheckin() override;
    // The query's rows, or nothing after "CHECK-IN: " text on LblInfoExtra.
    std::optional<Rows> ConsultaCheckin(const QString &sql, const QVariantList &values = {});
    // Runs a statement; a failure shows "CHECK-IN: " text on LblInfoExtra.
    void ExecutaCheckin(const QString &sql, const QVariantList &values = {});
    // Closes the connection; every failure is ignored.
    void DesconectaCheckin() override;
    // FormCfgAG, modally.
    void FormCfgAG_Show() override;

    // The gym's table of that prefix (StoreTable, BookingsTable); nothing for a suffix that is
    // not usable.
    std::optional<QString> table(const QString &prefix) const;

private:
    using Job = std::function<CheckinOutcome(CheckinWorker &)>;
    // The job's outcome; a job that did not finish in time (or could not start because the
    // worker is still busy) is a failure with number 0.
    CheckinOutcome call(Job job, int waitMs);
    void callFinished(quint64 call);
    void showInfo(const QString &text);
    QString shown(const CheckinOutcome &outcome) const;

    core::Screen &m_screen;
    QWidget *m_mainWindow;
    const core::StationState &m_state;
    Limits m_limits;
    QThread *m_thread;
    CheckinWorker *m_worker;
    quint64 m_lastCall = 0;
    quint64 m_finishedCall = 0;
    QEventLoop *m_waiting = nullptr;
    CheckinServer m_server; // of the last connection; its password is masked out of every message
};

} // namespace checkin
