#include "CheckinStore.h"

#include "ServerCertificates.h"
#include "core/settings/SettingKeys.h"

#include <stdexcept>

namespace scenarios {

namespace {

const QString StoreDatabase = QStringLiteral("quarbentolami");

} // namespace

CheckinStore::CheckinStore(const QString &folder) : m_folder(folder)
{
    QString error;
    m_server = testing_support::MariaDbServer::start(folder, serverCertificates(), &error);
    if (!m_server)
        throw std::runtime_error("the check-in store did not start: " + error.toStdString());
    if (testing_support::MariaDbServer::odbcDriver().isEmpty())
        throw std::runtime_error("the MariaDB ODBC driver is missing: install odbc-mariadb");
    // With the suffix "dia" the tables become quarbentolami.chk_ag_dia and
    // quarbentolami.chk_agend_dia.
    const QString prefix = StoreDatabase + QStringLiteral(".chk_");
    if (!m_server->run({QStringLiteral("CREATE TABLE %1ag_%2 (chave INT)").arg(prefix, Suffix),
                        QStringLiteral("CREATE TABLE %1agend_%2 (chave INT PRIMARY KEY, codaluno INT, data DATETIME, "
                                       "Hora TIME, cancelado VARCHAR(1), acesso VARCHAR(1))")
                            .arg(prefix, Suffix)},
                       &error))
        throw std::runtime_error("cannot make the check-in tables: " + error.toStdString());
    m_relay = std::make_unique<testing_support::TcpRelay>(m_server->port);
    if (!m_relay->listening())
        throw std::runtime_error("no free port for the check-in store");
}

CheckinStore::~CheckinStore()
{
    // The server is stopped through its folder, not through m_server.
    testing_support::MariaDbServer::stop(m_folder);
}

DayFolder::Settings CheckinStore::settings() const
{
    namespace key = core::key;
    return {{key::CheckinHost.name(), QStringLiteral("127.0.0.1")},
            {key::CheckinPort.name(), QString::number(m_relay->port())},
            {key::CheckinDriver.name(), testing_support::MariaDbServer::odbcDriver()},
            {key::CheckinDatabase.name(), StoreDatabase}};
}

} // namespace scenarios
