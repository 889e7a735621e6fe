/*
 * Implements the data-centre fixtures: a scratch MariaDB database per test, made under a unique
 * name and dropped at the end. It also implements a test base that answers every modal box on its
 * own and records the box's title and text. The table helpers create the grupo-prefixed tables and
 * insert rows through bound values, and rows reads a query back as text for comparison. Statements
 * run on the scratch's named connection, which the constructor first opens as administrator to
 * create the database and then reopens on that database.
 */
#include "DataCenterFixture.h"

#include "core/ModalSeam.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace datacentre_testing {

MariaDbScratch::MariaDbScratch()
{
    // The counter is shared by every scratch in the process, and the process id joins it in the
    // name, so concurrent tests and concurrent test processes on one server do not pick the same
    // database.
    static QAtomicInt next;
    const int number = next.fetchAndAddRelaxed(1);
    m_name = QStringLiteral("teste_%1_%2").arg(QCoreApplication::applicationPid()).arg(number);
    // The Qt connection name needs only the counter, since connection names belong to one process.
    m_connection = QStringLiteral("mariadb-scratch-%1").arg(number);
    QSqlDatabase db = m_server.admin(m_connection);
    // When the server cannot be reached the test is failed here and no database is made; later
    // statements then fail on their own.
    if (!db.isOpen()) {
        ADD_FAILURE() << "MariaDB: " << db.lastError().text().toStdString();
        return;
    }
    exec(QStringLiteral("CREATE DATABASE %1 CHARACTER SET utf8mb4").arg(m_name));
    // The server-level connection is closed and reopened on the new database, so every later
    // statement runs inside it.
    db.close();
    db.setDatabaseName(m_name);
    if (!db.open())
        ADD_FAILURE() << "MariaDB: " << db.lastError().text().toStdString();
}

MariaDbScratch::~MariaDbScratch()
{
    {
        // The handle lives in its own block so it is released before removeDatabase; otherwise Qt
        // warns of a connection still in use.
        QSqlDatabase db = connection();
        // If the connection never opened, there is nothing to drop.
        if (db.isOpen())
            QSqlQuery(db).exec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(m_name));
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

QSqlDatabase MariaDbScratch::connection() const
{
    // Looks the connection up without opening it; a closed one makes the following statement fail.
    return QSqlDatabase::database(m_connection, false);
}

void MariaDbScratch::exec(const QString &sql, const QVariantList &values) const
{
    QSqlQuery query(connection());
    bool ok = false;
    // Without values the SQL runs as is; with values it is prepared, and each value is bound by
    // position, in the order of the question marks.
    if (values.isEmpty()) {
        ok = query.exec(sql);
    } else {
        ok = query.prepare(sql);
        for (const QVariant &value : values)
            query.addBindValue(value);
        // A failed prepare keeps ok false, so the statement is not run.
        ok = ok && query.exec();
    }
    if (!ok)
        ADD_FAILURE() << sql.left(200).toStdString() << ": " << query.lastError().text().toStdString();
}

DataCenterTest::DataCenterTest()
{
    // Every modal box is answered at once with Accepted instead of waiting for a user, and its
    // title and text are kept in boxes. The title comes from the LblME label, falling back to the
    // window title.
    core::setModalAnswerer([this](QDialog &dialog) {
        const auto *title = dialog.findChild<QLabel *>(QStringLiteral("LblME"));
        const auto *text = dialog.findChild<QLabel *>(QStringLiteral("LblTexto"));
        boxes.append({title ? title->text() : dialog.windowTitle(), text ? text->text() : QString()});
        return int(QDialog::Accepted);
    });
    state.PrefixoDataCenter = QStringLiteral("grupo");
    state.NomeUnidade = QStringLiteral("UNIDADE CENTRO");
}

DataCenterTest::~DataCenterTest()
{
    // Clears the answerer, whose lambda captures this fixture, so no box shown after the test
    // reaches a destroyed object.
    core::setModalAnswerer({});
}

core::DataCenterAccount DataCenterTest::account() const
{
    using testing_support::MariaDbServer;
    return {remote.server().hostAndPort(), MariaDbServer::User, MariaDbServer::Password, remote.name()};
}

void DataCenterTest::createTables(bool withSenha, bool withTrainers) const
{
    // withSenha adds the PIN column senha to the members' table; the two log tables are always
    // made.
    remote.exec(
        QStringLiteral("CREATE TABLE grupo_digitais (id INT AUTO_INCREMENT PRIMARY KEY, template MEDIUMBLOB, "
                       "codaluno INT, id_Sede VARCHAR(20), Nome VARCHAR(100), vcto DATE, nome_sede VARCHAR(100), "
                       "plano VARCHAR(50), controle VARCHAR(30)%1)")
            .arg(withSenha ? QStringLiteral(", senha VARCHAR(20)") : QString()));
    if (withTrainers)
        remote.exec(
            QStringLiteral("CREATE TABLE grupo_perdigitais (id INT AUTO_INCREMENT PRIMARY KEY, template MEDIUMBLOB, "
                           "codpersonal INT, id_Sede VARCHAR(20), Nome VARCHAR(100), vcto DATE, "
                           "nome_sede VARCHAR(100), plano VARCHAR(50))"));
    remote.exec(
        QStringLiteral("CREATE TABLE grupo_log (unidade_aluno VARCHAR(20), codaluno INT, data_hora VARCHAR(16), "
                       "acao VARCHAR(200))"));
    remote.exec(QStringLiteral("CREATE TABLE grupo_perlog (unidade_personal VARCHAR(20), codpersonal INT, "
                               "data_hora VARCHAR(16), acao VARCHAR(200))"));
}

void DataCenterTest::addMember(const QString &nomeSede, int codaluno, const QString &nome, const QVariant &senha,
                               const QByteArray &templateBytes, const QVariant &vcto, const QString &controle) const
{
    // Whether senha exists is found by selecting it: the query fails only when the column is
    // missing, and on an empty table it still succeeds.
    const bool withSenha =
        QSqlQuery(remote.connection()).exec(QStringLiteral("SELECT senha FROM grupo_digitais LIMIT 1"));
    // id_Sede is S followed by the last digit of codaluno, so 42 gives S2; the plan is always
    // MENSAL.
    if (withSenha)
        remote.exec(
            QStringLiteral("INSERT INTO grupo_digitais (template, codaluno, id_Sede, Nome, vcto, nome_sede, plano, "
                           "controle, senha) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {templateBytes, codaluno, QStringLiteral("S%1").arg(codaluno % 10), nome, vcto, nomeSede,
             QStringLiteral("MENSAL"), controle, senha});
    else
        remote.exec(
            QStringLiteral("INSERT INTO grupo_digitais (template, codaluno, id_Sede, Nome, vcto, nome_sede, plano, "
                           "controle) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
            {templateBytes, codaluno, QStringLiteral("S%1").arg(codaluno % 10), nome, vcto, nomeSede,
             QStringLiteral("MENSAL"), controle});
}

void DataCenterTest::addTrainer(const QString &nomeSede, int codpersonal, const QString &nome,
                                const QByteArray &templateBytes) const
{
    // A trainer gets P followed by the last digit of codpersonal as id_Sede, a fixed expiry and
    // the PERSONAL plan.
    remote.exec(
        QStringLiteral("INSERT INTO grupo_perdigitais (template, codpersonal, id_Sede, Nome, vcto, nome_sede, plano) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?)"),
        {templateBytes, codpersonal, QStringLiteral("P%1").arg(codpersonal % 10), nome, QDate(2026, 12, 31), nomeSede,
         QStringLiteral("PERSONAL")});
}

QStringList DataCenterTest::rows(const QString &sql) const
{
    QSqlQuery query(remote.connection());
    QStringList found;
    // A failing query fails the test and yields an empty list.
    if (!query.exec(sql)) {
        ADD_FAILURE() << sql.toStdString();
        return found;
    }
    while (query.next()) {
        QStringList columns;
        // Each value is turned into text and joined with |, so a NULL column becomes an empty
        // field.
        for (int i = 0; i < query.record().count(); ++i)
            columns << query.value(i).toString();
        found << columns.join(QLatin1Char('|'));
    }
    return found;
}

} // namespace datacentre_testing
