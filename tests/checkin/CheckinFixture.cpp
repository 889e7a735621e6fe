#include "CheckinFixture.h"

#include "checkin/PartnerPassJournal.h"
#include "core/settings/ConfigStore.h"
#include "core/database/Database.h"
#include "core/log/ErrorLog.h"
#include "core/files/IniFile.h"

#include <QDirIterator>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>

namespace checkin_tests {

namespace {

QStringList rowsOf(const QString &sql, const QString &null)
{
    QStringList rows;
    QSqlQuery query = core::runQuery(sql);
    while (query.next()) {
        QStringList values;
        for (int i = 0; i < query.record().count(); ++i)
            values.append(query.value(i).isNull() ? null : query.value(i).toString());
        rows.append(values.join(QLatin1Char('|')));
    }
    return rows;
}

} // namespace

CheckinTest::CheckinTest()
{
    db.insert(QStringLiteral("licença"), {{QStringLiteral("empresa"), QStringLiteral("Academia")}});
    folder.makeDir(QStringLiteral("GymPass"));
    folder.makeDir(QStringLiteral("TotalPass"));
    writeSettings(partner.url().toString());
    station.GymNumber = QStringLiteral("4321");
    station.ChaveApiTotalPass = ApiKey;
    station.TotalPassCodIntegracao = QStringLiteral("55");
}

void CheckinTest::writeSettings(const QString &address, const QString &token) const
{
    core::GravaIni(core::GeneralSection, QStringLiteral("Endereço do serviço GymPass"), address);
    core::GravaIni(core::GeneralSection, QStringLiteral("Endereço do serviço TotalPass"), address);
    core::GravaIni(core::GeneralSection, QStringLiteral("Token de acesso GymPass"), token);
}

void CheckinTest::setStay(const QString &column, const QVariant &minutes) const
{
    core::runQuery(QStringLiteral("UPDATE \"licença\" SET \"%1\" = ?").arg(column), {minutes});
}

QStringList CheckinTest::history()
{
    return rowsOf(QStringLiteral("SELECT \"ação\", Aluno, Personal, \"usuário\" FROM \"HISTÓRICO\" ORDER BY rowid"),
                  {});
}

QStringList CheckinTest::writtenPasses()
{
    checkin::PartnerPassJournal::writeDue();
    return passes();
}

QStringList CheckinTest::passes()
{
    return rowsOf(QStringLiteral("SELECT codaluno, GymPass, TotalPass, InfoGymPass, RetGymPass, Usuario, "
                                 "HorarioValidadeDeAte FROM FreePassUso ORDER BY chave"),
                  QStringLiteral("<null>"));
}

QStringList CheckinTest::errorLog() const
{
    return folder.errorLog();
}

QStringList CheckinTest::filesHolding(const QString &text) const
{
    core::flushSettings(); // no settings file is being replaced meanwhile
    QStringList found;
    QDirIterator files(folder.path(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        QFile file(path);
        if (path != folder.iniPath() && file.open(QIODevice::ReadOnly) && file.readAll().contains(text.toUtf8()))
            found.append(path);
    }
    return found;
}

} // namespace checkin_tests
