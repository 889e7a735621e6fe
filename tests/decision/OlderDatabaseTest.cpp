/*
 * Runs the whole decision against databases missing one table or column, to show that a missing
 * column or table fails only the step that reads it, and only when it reads it. Each case arranges
 * Ana and Bia with the flags it names and removes a column or table. On SQLite the table is
 * rebuilt, and on a server the column is dropped. The database is then reopened and the case's
 * code is typed. The outcome is checked as one release whose label holds the detail, one denial
 * whose notice starts with it, or an error message ending in " NA LINHA " and the detail.
 */
#include "EnrolmentFixture.h"

#include "core/database/Database.h"

#include <QFlags>

using namespace decision_tests;
using testing_support::TestDatabase;

namespace {

// What a case adds to the member Ana (code 123, plan valid for 30 days and open now, the weekly
// limit of 3 days on with one day used, a plan enrolment of a plan with a daily limit of 3) or
// to the visitor Bia (code 124, only in alunos).
enum class Given {
    Nothing = 0,
    GympassCheckin = 1,   // Gympass set up and Ana's check-in of today, window 09:00 to 11:00
    StayConfigured = 2,   // a Gympass stay time is set, so the window is read
    FreePassToday = 4,    // a free pass of Ana covering today
    OldPendency = 8,      // a pendency of Ana 30 days old
    NeverLocked = 16,     // Ana's custom schedule says never lock
    DailyLimitOn = 32,    // the daily limit was found on at start-up (an earlier database)
    VisitorPassport = 64, // Bia holds a passport usable now
};
// Givens is a QFlags over Given, so a case can combine facts with |, as in GympassCheckin |
// StayConfigured.
Q_DECLARE_FLAGS(Givens, Given)
Q_DECLARE_OPERATORS_FOR_FLAGS(Givens)

enum class Outcome { Release, Denial, Error };

// One row of the case table; name also becomes the test's name.
struct OlderDatabase
{
    const char *name;
    QString table;
    QString column; // empty: the database lacks the whole table
    Givens given;
    // The code typed at the station: Ana's box code or Bia's password.
    QString box;
    Outcome outcome;
    QString detail; // the release label, the start of the denial's PASSO text, or the error's step
};

// Makes googletest print a failing case by its name instead of its bytes.
void PrintTo(const OlderDatabase &c, std::ostream *os)
{
    *os << c.name;
}

// The outcomes of the walk through the rules: a missing column or table fails only the step
// that reads it, and only when it reads it.
const QString ByPlan = QStringLiteral("VENC. 09/04/2026");
const QString Ana = QStringLiteral("A00123");
// Bia's senha is set to this value in arrange, so typing it finds her only in alunos.
const QString Bia = QStringLiteral("888");

// Pairs share a table or column: one case does not reach the reading step and passes, and the
// other does and fails there. Without DescrFreePass, Ana is released by her plan until no free
// pass exists. A free pass of today reaches the free-pass step and fails at the step text "550".
const OlderDatabase Cases[] = {
    {"DescrFreePass_NoFreePass", "FreePassUso", "DescrFreePass", Given::Nothing, Ana, Outcome::Release, ByPlan},
    {"DescrFreePass_FreePassReadsIt", "FreePassUso", "DescrFreePass", Given::FreePassToday, Ana, Outcome::Error, "550"},
    {"Window_StayNotConfigured", "FreePassUso", "HorarioValidadeDeAte", Given::GympassCheckin, Ana, Outcome::Release,
     "GYM PASS"},
    {"Window_StayReadsIt", "FreePassUso", "HorarioValidadeDeAte", Given::GympassCheckin | Given::StayConfigured, Ana,
     Outcome::Error, "430"},
    {"TotalPass_PartnersNotSetUp", "FreePassUso", "TotalPass", Given::Nothing, Ana, Outcome::Release, ByPlan},
    {"TotalPass_GympassQueryReadsIt", "FreePassUso", "TotalPass", Given::GympassCheckin, Ana, Outcome::Error, "430"},
    {"GymPass_FreePassReadsIt", "FreePassUso", "GymPass", Given::Nothing, Ana, Outcome::Error, "550"},
    {"Chave_PartnersNotSetUp", "FreePassUso", "chave", Given::Nothing, Ana, Outcome::Release, ByPlan},
    {"Chave_PartnerOrdersByIt", "FreePassUso", "chave", Given::GympassCheckin, Ana, Outcome::Error, "430"},
    {"Data_FreePassReadsIt", "FreePassUso", "Data", Given::Nothing, Ana, Outcome::Error, "550"},
    {"DataValidade_PartnerReleases", "FreePassUso", "DataValidade", Given::GympassCheckin, Ana, Outcome::Release,
     "GYM PASS"},
    {"DataValidade_FreePassReadsIt", "FreePassUso", "DataValidade", Given::Nothing, Ana, Outcome::Error, "550"},
    {"Codaluno_FreePassReadsIt", "FreePassUso", "codaluno", Given::Nothing, Ana, Outcome::Error, "550"},
    {"FreePassUso_FreePassReadsIt", "FreePassUso", "", Given::Nothing, Ana, Outcome::Error, "550"},
    {"Boletos_PendencyBarsFirst", "boletos", "", Given::OldPendency, Ana, Outcome::Denial, "Bloqueado   P30"},
    {"Boletos_BillCheckReadsIt", "boletos", "", Given::Nothing, Ana, Outcome::Error, "425"},
    {"Vctooriginal_PendencyBarsFirst", "boletos", "vctooriginal", Given::OldPendency, Ana, Outcome::Denial,
     "Bloqueado   P30"},
    {"BoletosChave_BillCheckReadsIt", "boletos", "chave", Given::Nothing, Ana, Outcome::Error, "425"},
    {"ExameMedico_NeverLockedReleases", "ExameMedico", "", Given::NeverLocked, Ana, Outcome::Release, "ALUNO LIBERADO"},
    {"ExameMedico_ExamReadsIt", "ExameMedico", "", Given::Nothing, Ana, Outcome::Error, "480"},
    {"BloquearAposValidade_NeverLockedReleases", "ExameMedico", "BloquearAposValidade", Given::NeverLocked, Ana,
     Outcome::Release, "ALUNO LIBERADO"},
    {"HorarioPersonalizado_CustomScheduleReadsIt", "HorarioPersonalizado", "", Given::Nothing, Ana, Outcome::Error,
     "470"},
    {"AccMaxDia_WeeklyLimitPasses", "plano", "AccMaxDia", Given::Nothing, Ana, Outcome::Release, ByPlan},
    {"AccMaxDia_DailyLimitReadsIt", "plano", "AccMaxDia", Given::DailyLimitOn, Ana, Outcome::Error, "604"},
    {"Plano_WeeklyLimitPasses", "plano", "", Given::Nothing, Ana, Outcome::Release, ByPlan},
    {"GeralTipo_WeeklyLimitPasses", "log_maximo_mat_remat", "geral_tipo", Given::Nothing, Ana, Outcome::Release,
     ByPlan},
    {"GeralTipo_DailyLimitReadsIt", "log_maximo_mat_remat", "geral_tipo", Given::DailyLimitOn, Ana, Outcome::Error,
     "604"},
    {"Matriculas_PassportReleases", "matrículas", "", Given::VisitorPassport, Bia, Outcome::Release, "PASSAPORTE"},
    {"Matriculas_EnrolmentsReadIt", "matrículas", "", Given::Nothing, Bia, Outcome::Error, "851"},
    {"ValidadeServ_ServiceValidityReadsIt", "ValidadeServ", "", Given::VisitorPassport, Bia, Outcome::Error, "830"},
};

class OlderDatabaseTest : public EnrolmentTest, public ::testing::WithParamInterface<OlderDatabase>
{
protected:
    void arrange(Givens given)
    {
        // Turns on the weekly-days check on top of the database settings, so Ana's plan passes
        // through the weekly limit.
        writeGeneral(db.settingLines()
                     + QStringList{QStringLiteral("Verificar a opção DIAS ACESSO SEMANA (SIM/NÃO)=SIM")});
        // Ana's plan is valid for 30 days and open today, with a weekly limit of 3 days and one
        // access yesterday, so she is released by her plan when nothing else acts.
        setMember(QStringLiteral("datavencimento"), core::sqlDate(Today.addDays(30)));
        setMember(QStringLiteral("terça"), PlanOpen);
        setMember(QStringLiteral("nrodiassemanaplano"), 3);
        addHistory(Today.addDays(-1), QStringLiteral("ACESSO DE ALUNO"));
        planEnrolment();
        // Ana always has a custom schedule row, so the custom-schedule step reads that table in
        // every case. NaoTrancar is 1 only for NeverLocked.
        db.insert(QStringLiteral("HorarioPersonalizado"),
                  {{QStringLiteral("CODALUNO"), 123},
                   {QStringLiteral("NaoTrancar"), given.testFlag(Given::NeverLocked) ? 1 : 0}});
        db.insert(QStringLiteral("alunos"), {{QStringLiteral("Codigo"), 124},
                                             {QStringLiteral("Nome"), QStringLiteral("Bia")},
                                             {QStringLiteral("senha"), Bia},
                                             {QStringLiteral("visitas"), 0},
                                             {QStringLiteral("datacad"), core::sqlDate(Today)}});
        // Both of these come from the station and the snapshot rather than the database, so the
        // flags decide them before the schema is changed.
        snapshot.AcessosNaoMatriculados = 3;
        station.LimiteDiarioAtivo = given.testFlag(Given::DailyLimitOn);
        fakes.gympassStay = given.testFlag(Given::StayConfigured);
        // The partner check-in carries a window of 09:00 to 11:00, which the window cases need to
        // read.
        if (given.testFlag(Given::GympassCheckin))
            passOfToday(1, 0, QStringLiteral("09:00 11:00"));
        if (given.testFlag(Given::FreePassToday))
            passOfToday(0, 0);
        if (given.testFlag(Given::OldPendency)) {
            db.insert(QStringLiteral("pendência"), {{QStringLiteral("codigo"), 123},
                                                    {QStringLiteral("tipo"), QStringLiteral("ALUNO")},
                                                    {QStringLiteral("Data"), core::sqlDate(Today.addDays(-30))}});
        }
        if (given.testFlag(Given::VisitorPassport)) {
            db.insert(QStringLiteral("PassaporteFitness"),
                      {{QStringLiteral("chave"), 1}, {QStringLiteral("ChaveTipoAgc"), 0}});
            db.insert(QStringLiteral("passaporte_venda_fitness"),
                      {{QStringLiteral("chave"), 1},
                       {QStringLiteral("codaluno"), 124},
                       {QStringLiteral("DataValidade"), core::sqlDate(Today.addDays(21))},
                       {QStringLiteral("creditostotal"), 10},
                       {QStringLiteral("creditosusados"), 3},
                       {QStringLiteral("Tipo"), 0},
                       {QStringLiteral("horáriolivre"), 1},
                       {QStringLiteral("chave_passaporte"), 1},
                       {QStringLiteral("Descricao"), QStringLiteral("dez aulas")}});
        }
    }

    // The database as an older management program left it: without the column, or the table.
    void removeFromSchema(const QString &table, const QString &column) const
    {
        // An empty column means the whole table goes. On a server the column is dropped in place,
        // and SQLite rebuilds the table instead.
        if (column.isEmpty())
            core::execute(QStringLiteral("DROP TABLE \"%1\"").arg(table));
        else if (TestDatabase::onServer())
            core::execute(QStringLiteral("ALTER TABLE \"%1\" DROP COLUMN %2").arg(table, column));
        else
            rebuildWithout(table, column);
        // The database is reopened after the change, and a failed reopen stops the test with its
        // error text.
        QString error;
        ASSERT_TRUE(db.reopen(&error)) << error.toStdString();
    }

    // SQLite drops no column of a key or an index: the table is made again from its other columns.
    static void rebuildWithout(const QString &table, const QString &column)
    {
        // Every other column is listed, with its name in double quotes; names are compared
        // ignoring case.
        QStringList kept;
        core::forEachRow(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table}, [&](const QSqlQuery &row) {
            const QString name = row.value(0).toString();
            if (name.compare(column, Qt::CaseInsensitive) != 0)
                kept.append(QLatin1Char('"') + name + QLatin1Char('"'));
            return true;
        });
        // An empty list means the table was not found or held only the column being removed.
        ASSERT_FALSE(kept.isEmpty());
        core::execute(QStringLiteral("ALTER TABLE \"%1\" RENAME TO old_table").arg(table));
        // In SQLite, CREATE TABLE AS copies the rows and column names but no keys or indexes,
        // which is enough for the reads under test.
        core::execute(
            QStringLiteral("CREATE TABLE \"%1\" AS SELECT %2 FROM old_table").arg(table, kept.join(QLatin1Char(','))));
        core::execute(QStringLiteral("DROP TABLE old_table"));
    }
};

TEST_P(OlderDatabaseTest, OnlyTheStepThatReadsWhatIsMissingFails)
{
    const OlderDatabase &c = GetParam();
    arrange(c.given);
    removeFromSchema(c.table, c.column);
    // The partners are set up only for the cases with a partner check-in, after the schema has
    // been changed.
    if (c.given.testFlag(Given::GympassCheckin))
        partnersSetUp();

    decide(c.box);

    const QStringList released = fakes.calls(QStringLiteral("LiberaAcesso"));
    const QStringList denied = fakes.calls(QStringLiteral("AvisoAcessoNegado"));
    // All events and the last screen text are joined into one string, printed with any failed
    // check below.
    const std::string events =
        fakes.events.join(QLatin1Char('\n')).toStdString() + "\n" + screen.mensagem().toStdString();
    switch (c.outcome) {
    // A release must be the only one, hold the expected label, and leave the error log empty.
    case Outcome::Release:
        ASSERT_EQ(released.size(), 1) << events;
        EXPECT_TRUE(released.first().contains(c.detail)) << events;
        EXPECT_TRUE(errorLog().isEmpty()) << errorLog().join(QLatin1Char('\n')).toStdString();
        break;
    case Outcome::Denial:
        EXPECT_TRUE(released.isEmpty()) << events;
        ASSERT_EQ(denied.size(), 1) << events;
        // The notice's text after "AvisoAcessoNegado|" must start with the expected denial text.
        EXPECT_TRUE(denied.first().startsWith(QStringLiteral("AvisoAcessoNegado|") + c.detail)) << events;
        EXPECT_TRUE(errorLog().isEmpty()) << errorLog().join(QLatin1Char('\n')).toStdString();
        break;
    case Outcome::Error:
        EXPECT_TRUE(released.isEmpty()) << events;
        // The error shows on screen as "ERRO ... NA LINHA" followed by the step that read the
        // missing column or table.
        EXPECT_TRUE(screen.mensagem().startsWith(QStringLiteral("ERRO ")));
        EXPECT_TRUE(screen.mensagem().endsWith(QStringLiteral(" NA LINHA ") + c.detail)) << events;
        break;
    }
}

// Each instance is named after its case's name field, so a failure reports, for example,
// DescrFreePass_FreePassReadsIt.
INSTANTIATE_TEST_SUITE_P(ColumnsAndTables, OlderDatabaseTest, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<OlderDatabase> &param) {
                             return std::string(param.param.name);
                         });

} // namespace
