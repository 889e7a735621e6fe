#include "EnrolmentFixture.h"

#include "core/database/Database.h"
#include "core/database/HistoryAppend.h"

#include <QRegularExpression>
#include <QSqlRecord>

using namespace decision_tests;

namespace {

// One-row settings tables: read whole, they need no index.
const QStringList SettingsTables = {QStringLiteral("configurações"), QStringLiteral("configurações_2"),
                                    QStringLiteral("licença")};

struct Statement
{
    QString sql;
    QVariantList values;
};

// A plain INSERT ... VALUES or a SET reads no table; everything else does.
bool readsTables(const QString &sql)
{
    static const QRegularExpression readsNone(QStringLiteral("^(INSERT INTO .* VALUES\\s*\\(|SET )"),
                                              QRegularExpression::CaseInsensitiveOption);
    return !readsNone.match(sql).hasMatch();
}

// The tables a statement reads without an index, as the engine plans it. SQLite plans as for
// large tables, so its plan is taken as it stands; a MariaDB server plans the few rows of a test
// by cost and may scan them, so there a table counts as read through an index when the server
// has one that serves the statement's conditions.
QStringList tablesReadWithoutIndex(const Statement &statement)
{
    // Planned afresh each time (a kept plan would not see an index dropped since).
    const bool onServer = testing_support::TestDatabase::onServer();
    QSqlQuery plan = core::runQuery((onServer ? QStringLiteral("EXPLAIN ") : QStringLiteral("EXPLAIN QUERY PLAN "))
                                        + statement.sql,
                                    statement.values);
    static const QRegularExpression scan(QStringLiteral("^SCAN (\\S+)"));
    QStringList scanned;
    while (plan.next()) {
        const QSqlRecord row = plan.record();
        if (onServer) {
            const QString table = row.value(QStringLiteral("table")).toString();
            const bool derived = table.isEmpty() || table.startsWith(QLatin1Char('<'));
            if (!derived && !SettingsTables.contains(table) && row.isNull(QStringLiteral("possible_keys")))
                scanned.append(table);
        } else {
            const QRegularExpressionMatch match = scan.match(row.value(QStringLiteral("detail")).toString());
            const QString table = match.captured(1);
            if (match.hasMatch() && table != QLatin1String("CONSTANT") && !SettingsTables.contains(table))
                scanned.append(table);
        }
    }
    return scanned;
}

// A member whom every rule of the member path reads before a release by plan, and a visitor
// whom every rule of the not-found path reads before the visitor quota lets them in.
class StatementPlansTest : public EnrolmentTest
{
protected:
    StatementPlansTest()
    {
        partnersSetUp();
        writeGeneral(db.settingLines()
                     + QStringList{QStringLiteral("Verificar a opção DIAS ACESSO SEMANA (SIM/NÃO)=SIM"),
                                   QStringLiteral("Liberar alunos com agendamento no horario (SIM/NÃO)=SIM"),
                                   QStringLiteral("Liberar alunos com reposição agendada (SIM/NÃO)=SIM"),
                                   QStringLiteral("Pontuação por acesso TERÇA=2")});
        station.VerificarDiasAcessoPeriodo = true;
        station.LimiteDiarioAtivo = true;
        snapshot.AcessosNaoMatriculados = 3;

        setMember(QStringLiteral("senha"), QStringLiteral("777"));
        setMember(QStringLiteral("datavencimento"), core::sqlDate(Today.addDays(30)));
        setMember(QStringLiteral("terça"), PlanOpen);
        setMember(QStringLiteral("nrodiassemanaplano"), 3);
        setMember(QStringLiteral("nrodiasperiodoplano"), 10);
        // A leave bar that is also a DCC bar of today: both exceptions are looked up, both lift it.
        db.insert(QStringLiteral("pessoasbarradas"), {{QStringLiteral("tipo"), QStringLiteral("ALUNO")},
                                                      {QStringLiteral("código"), 123},
                                                      {QStringLiteral("motivo"), QStringLiteral("BLOQUEADO POR DCC [1]")},
                                                      {QStringLiteral("licenca"), 1},
                                                      {QStringLiteral("Data"), core::sqlDate(Today)}});
        db.insert(QStringLiteral("LogLicenca"), {{QStringLiteral("codaluno"), 123},
                                                 {QStringLiteral("valido"), 1},
                                                 {QStringLiteral("data_lic"), core::sqlDate(Today.addDays(5))}});
        db.insert(QStringLiteral("configurações_2"), {{QStringLiteral("BloqueioDiasDCC"), 5}});
        planEnrolment();
        db.insert(QStringLiteral("alunos"), {{QStringLiteral("Codigo"), 124},
                                             {QStringLiteral("Nome"), QStringLiteral("Bia")},
                                             {QStringLiteral("senha"), QStringLiteral("888")},
                                             {QStringLiteral("visitas"), 0},
                                             {QStringLiteral("datacad"), core::sqlDate(Today)}});
    }

    // The statements the decisions of the given identifications run, each text once.
    QList<Statement> statementsOf(const QStringList &boxes)
    {
        QList<Statement> heard;
        core::Database::setStatementListener([&heard](const QString &sql, const QVariantList &values) {
            const bool known = std::any_of(heard.cbegin(), heard.cend(),
                                           [&sql](const Statement &statement) { return statement.sql == sql; });
            if (!known && readsTables(sql))
                heard.append({sql, values});
        });
        for (const QString &box : boxes) {
            forgetLastAccesses();
            decide(box);
        }
        const core::HistoryRow row{{}, QStringLiteral("123"), {}, QDateTime(Today, QTime(10, 0)),
                                   QStringLiteral("ACESSO DE ALUNO")};
        core::HistoryAppend::appendUnlessPresent(row);
        core::Database::setStatementListener({});
        return heard;
    }
};

TEST_F(StatementPlansTest, EveryStatementOfADecisionReadsItsTablesThroughAnIndex)
{
    const QList<Statement> statements = statementsOf(
        {QStringLiteral("A00123"), QStringLiteral("777"), QStringLiteral("A00124"), QStringLiteral("888")});
    ASSERT_EQ(fakes.calls(QStringLiteral("LiberaAcesso")).size(), 4) << fakes.events.join(QLatin1Char('\n')).toStdString();
    // The member's path down to the release, the visitor's down to the quota, the history row.
    EXPECT_GE(statements.size(), 25);
    for (const Statement &statement : statements)
        EXPECT_EQ(tablesReadWithoutIndex(statement), QStringList()) << statement.sql.toStdString();

    // A lost index shows in the plans.
    core::execute(testing_support::TestDatabase::onServer()
                      ? QStringLiteral("DROP INDEX idx_historico_aluno_data_acao ON \"HISTÓRICO\"")
                      : QStringLiteral("DROP INDEX idx_historico_aluno_data_acao"));
    const bool shows = std::any_of(statements.cbegin(), statements.cend(), [](const Statement &statement) {
        return !tablesReadWithoutIndex(statement).isEmpty();
    });
    EXPECT_TRUE(shows);
}

} // namespace
