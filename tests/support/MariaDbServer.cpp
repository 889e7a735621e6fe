#include "MariaDbServer.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>

const MariaDbServer &MariaDbServer::instance()
{
    static const MariaDbServer server = [] {
        const QString file = QStringLiteral(STATION_MARIADB_DIR "/server.ini");
        if (!QFileInfo::exists(file)) {
            ADD_FAILURE() << "No MariaDB: run the test through ctest, whose fixture MariaDb starts it (" << file.toStdString()
                          << ")";
            return MariaDbServer{};
        }
        const QSettings ini(file, QSettings::IniFormat);
        MariaDbServer found;
        found.port = quint16(ini.value(QStringLiteral("port")).toUInt());
        found.socket = ini.value(QStringLiteral("socket")).toString();
        found.user = ini.value(QStringLiteral("user")).toString();
        found.password = ini.value(QStringLiteral("password")).toString();
        found.caFile = ini.value(QStringLiteral("ca")).toString();
        found.otherCaFile = ini.value(QStringLiteral("otherCa")).toString();
        return found;
    }();
    return server;
}

MariaDbScratch::MariaDbScratch()
{
    static QAtomicInt next;
    const int number = next.fetchAndAddRelaxed(1);
    m_name = QStringLiteral("teste_%1_%2").arg(QCoreApplication::applicationPid()).arg(number);
    m_connection = QStringLiteral("mariadb-scratch-%1").arg(number);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), m_connection);
    db.setUserName(QStringLiteral("root"));
    db.setConnectOptions(QStringLiteral("UNIX_SOCKET=") + MariaDbServer::instance().socket);
    if (!db.open()) {
        ADD_FAILURE() << "MariaDB: " << db.lastError().text().toStdString();
        return;
    }
    exec(QStringLiteral("CREATE DATABASE %1 CHARACTER SET utf8mb4").arg(m_name));
    db.close();
    db.setDatabaseName(m_name);
    if (!db.open())
        ADD_FAILURE() << "MariaDB: " << db.lastError().text().toStdString();
}

MariaDbScratch::~MariaDbScratch()
{
    {
        QSqlDatabase db = connection();
        if (db.isOpen())
            QSqlQuery(db).exec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(m_name));
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

QSqlDatabase MariaDbScratch::connection() const
{
    return QSqlDatabase::database(m_connection, false);
}

void MariaDbScratch::exec(const QString &sql, const QVariantList &values) const
{
    QSqlQuery query(connection());
    bool ok = false;
    if (values.isEmpty()) {
        ok = query.exec(sql);
    } else {
        ok = query.prepare(sql);
        for (const QVariant &value : values)
            query.addBindValue(value);
        ok = ok && query.exec();
    }
    if (!ok)
        ADD_FAILURE() << sql.left(200).toStdString() << ": " << query.lastError().text().toStdString();
}
