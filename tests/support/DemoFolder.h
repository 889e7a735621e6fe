#pragma once

#include "support/RegistryFolder.h"
#include "support/StationFolder.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QTemporaryDir>

namespace testing_support {

// A station folder built like the demo station: demo/acesso.ini, a database made from the
// schema and demo/data.sql, photo and release folders, its own registry store. The database is
// dados/database.sqlite, or with STATION_TEST_DATABASE=mariadb the process's database on the
// tests' MariaDB server, named in acesso.ini. Message boxes
// are answered OK and recorded; the end of the program is recorded instead of happening.
class DemoFolder
{
public:
    struct Box
    {
        QString title;
        QString text;
    };

    DemoFolder();
    ~DemoFolder();
    DemoFolder(const DemoFolder &) = delete;
    DemoFolder &operator=(const DemoFolder &) = delete;

    void set(const QString &key, const QString &value) const; // a key of "Geral"
    // Runs one statement on the demo database through a connection of its own (written for the
    // engine in use).
    void execute(const QString &statement) const;
    // The day the demo data was built, which its dates count from (Ana's plan is due 30 days
    // later); read from the open database.
    static QDate builtDay();
    QString databaseFile() const { return m_databaseFile; }

    RegistryFolder registry;
    StationFolder folder;
    QList<Box> boxes;
    int exitCode = -1;

private:
    QString m_databaseFile;
};

} // namespace testing_support
