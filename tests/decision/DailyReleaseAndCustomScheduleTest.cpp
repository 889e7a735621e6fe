/*
 * Checks two release stages. VerificaLiberacaoDiaria reads a per-day INI file named from the
 * folder setting and the date, and releases a code listed there as SIM.
 * VerificaHorarioPersonalizado releases a code whose first HorarioPersonalizado row has NaoTrancar
 * set. Member 123 has an acesso row and is released as a member, while 77 exists only in alunos
 * and is released as a visitor. The tests follow both through decide() to the fake events, the
 * visit count and the turnstile lines.
 */
#include "DecisionFixture.h"

#include "core/Clock.h"
#include "core/database/Database.h"
#include "core/settings/SettingKeys.h"
#include "decision/CustomSchedule.h"
#include "decision/DailyRelease.h"

#include <QDir>

using namespace decision_tests;
using decision::StageResult;

namespace {


// Member 123 is in acesso; member 77 only in alunos, with 4 visits.
class DailyReleaseTest : public DecisionTest
{
protected:
    DailyReleaseTest()
    {
        db.insert(QStringLiteral("acesso"), {{QStringLiteral("Tipo"), QStringLiteral("ALUNO")},
                                             {QStringLiteral("código"), 123},
                                             {QStringLiteral("Nome"), Maria}});
        db.insert(QStringLiteral("alunos"), {{QStringLiteral("Codigo"), 77},
                                             {QStringLiteral("Nome"), QStringLiteral("Joana Prado")},
                                             {QStringLiteral("visitas"), 4}});
    }

    void dailyFolder(const QString &value) const
    {
        folder.writeIni({QStringLiteral("[Geral]"), core::key::DailyReleaseFolder.name() + QLatin1Char('=') + value});
    }
    // Today's file (or another day's) in the daily folder, with section Geral holding `lines`.
    void writeDailyFile(const QStringList &lines, const QDate &day = core::Clock::today()) const
    {
        // Points the folder setting at the created "diaria" directory, so each call sets up both
        // the setting and the file.
        const QString dir = folder.makeDir(QStringLiteral("diaria"));
        dailyFolder(dir);
        // The name is the day as ddMMyyyy, e.g. 10122026.ini for 10 December 2026.
        const QString name =
            QStringLiteral("diaria/") + day.toString(QStringLiteral("ddMMyyyy")) + QStringLiteral(".ini");
        folder.writeFile(name, (QStringLiteral("[Geral]\r\n") + lines.join(QStringLiteral("\r\n"))).toUtf8());
    }
    void neverLock(qint64 codigo, const QVariant &naoTrancar) const
    {
        db.insert(QStringLiteral("HorarioPersonalizado"),
                  {{QStringLiteral("CODALUNO"), codigo}, {QStringLiteral("NaoTrancar"), naoTrancar}});
    }
    QVariant visits() const { return core::queryValue(QStringLiteral("SELECT visitas FROM alunos WHERE Codigo = 77")); }
};

TEST_F(DailyReleaseTest, FileNameIsTheFolderTextFollowedByTheDay)
{
    // With no folder set, the name is empty.
    EXPECT_EQ(decision::ArquivoLiberacaoDiaria(), QString());
    setClock(QDate(2026, 12, 10), QTime(8, 0));
    // The folder text is used as is, except that backslashes become slashes; no separator is
    // added, so C:\LIB gives C:/LIB10122026.ini.
    dailyFolder(QStringLiteral("C:\\LIB"));
    EXPECT_EQ(decision::ArquivoLiberacaoDiaria(), QStringLiteral("C:/LIB10122026.ini"));
    dailyFolder(QStringLiteral("/srv/Liberacoes/"));
    EXPECT_EQ(decision::ArquivoLiberacaoDiaria(), QStringLiteral("/srv/Liberacoes/10122026.ini"));
}

TEST_F(DailyReleaseTest, OnlyTodaysFileWithSimUnderTheCodeReleases)
{
    struct Case
    {
        const char *what;
        QStringList lines;
        QDate day;
        bool released;
    };
    const QDate today = core::Clock::today();
    // SIM matches in any case. The key must be the code as written, so "00123" misses, and a file
    // of another day is not the one looked for.
    const QList<Case> cases = {
        {"SIM", {QStringLiteral("123=SIM")}, today, true},
        {"sim in lower case", {QStringLiteral("123=sim")}, today, true},
        {"NAO", {QStringLiteral("123=NAO")}, today, false},
        {"key with leading zeros", {QStringLiteral("00123=SIM")}, today, false},
        {"another member", {QStringLiteral("124=SIM")}, today, false},
        {"yesterday's file", {QStringLiteral("123=SIM")}, today.addDays(-1), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty directory so that files from earlier cases cannot answer.
        QDir(folder.file(QStringLiteral("diaria"))).removeRecursively();
        writeDailyFile(c.lines, c.day);
        decision::DecisionRun run = runOn(acessoRow(123));
        EXPECT_EQ(decision::VerificaLiberacaoDiaria(run) == StageResult::Ended, c.released);
    }

    writeDailyFile({QStringLiteral("123=SIM")});
    // The file still lists 123 but the folder setting is cleared, so the stage returns Next
    // without even its progress message.
    dailyFolder({});
    fakes.events.clear();
    screen.messages.clear();
    decision::DecisionRun run = runOn(acessoRow(123));
    EXPECT_EQ(decision::VerificaLiberacaoDiaria(run), StageResult::Next);
    EXPECT_TRUE(fakes.events.isEmpty());
    EXPECT_TRUE(screen.messages.isEmpty());
}

TEST_F(DailyReleaseTest, MemberReleasedByTheFileAfterTheWorkoutCheck)
{
    writeDailyFile({QStringLiteral("123=SIM")});
    // The member release runs the workout check first, labels the turnstile ALUNO LIBERADO and
    // keeps the welcome line.
    decide(QStringLiteral("A00123"));
    EXPECT_EQ(fakes.events,
              (QStringList{QStringLiteral("VerificarPrescricoes|123"),
                           QStringLiteral("LiberaAcesso|Maria Aparecida ALUNO LIBERADO  |0"),
                           QStringLiteral("verificaAvisos|Maria Aparecida Souza|"), QStringLiteral("LblBorda|0"),
                           QStringLiteral("showModal"), QStringLiteral("LblBorda|1"),
                           QStringLiteral("GravaHistorico|Acesso de aluno|123||"),
                           QStringLiteral("EnviaLog|Acesso de aluno : Maria Aparecida Souza")}));
    EXPECT_EQ(state.MensagemCatraca.at(1), QStringLiteral("SEJA BEM-VINDO(A)"));
    EXPECT_EQ(screen.messages.last().text, QStringLiteral("Verificando registro de liberação diária, aguarde..."));
}

TEST_F(DailyReleaseTest, VisitorReleasedByTheFileCountsAVisit)
{
    // 77 is not in acesso, so the release goes the visitor way: no workout check, visitor notices,
    // and the visit count rises both in the table and in the loaded row.
    writeDailyFile({QStringLiteral("77=SIM")});
    decide(QStringLiteral("A00077"));
    EXPECT_EQ(fakes.events,
              (QStringList{QStringLiteral("LiberaAcesso|Joana Prado     VISITANTE       |0"),
                           QStringLiteral("verificaAvisosVisitante|Joana Prado|"), QStringLiteral("LblBorda|0"),
                           QStringLiteral("showModal"), QStringLiteral("LblBorda|1"),
                           QStringLiteral("GravaHistorico|Acesso de aluno como visitante|77||"),
                           QStringLiteral("EnviaLog|Acesso de aluno como visitante : Joana Prado")}));
    EXPECT_EQ(visits(), 5);
    EXPECT_EQ(state.RsAluno.integer(QStringLiteral("visitas")), 5);

    // A Null count is taken as zero and becomes 1.
    core::runQuery(QStringLiteral("UPDATE alunos SET visitas = NULL WHERE Codigo = 77"));
    decide(QStringLiteral("A00077"));
    EXPECT_EQ(visits(), 1);
}

// Another program holds the write lock past the busy timeout when the visit is to be counted.
TEST_F(DailyReleaseTest, ReleaseWhoseWritesMeetALockEndsInTheErrorHandlerWithNothingKept)
{
    writeDailyFile({QStringLiteral("77=SIM")});
    {
        // While the other writer holds the lock, counting the visit fails and the decision ends in
        // the error handler. The release is not shown, no history row is kept, and the error log
        // names the decision.
        const OtherProgramWriting otherProgram(db);

        decide(QStringLiteral("A00077"));

        EXPECT_TRUE(fakes.keptRows.isEmpty()) << "no history row kept for a release that never happened";
        EXPECT_EQ(fakes.events, (QStringList{QStringLiteral("AvisoAcessoNegado|ERRO        LINHA 920   "),
                                             QStringLiteral("hidePartnerPictures")}));
        EXPECT_TRUE(screen.mensagem().startsWith(QStringLiteral("ERRO "))) << screen.mensagem().toStdString();
        EXPECT_TRUE(screen.mensagem().endsWith(QStringLiteral(" NA LINHA 920"))) << screen.mensagem().toStdString();
        ASSERT_FALSE(errorLog().isEmpty());
        EXPECT_TRUE(errorLog().last().contains(QStringLiteral("na linha 920 em TESTA_ACESSO")));
    }
    // The count is unchanged after the lock is gone, so the failed increment was not kept.
    EXPECT_EQ(visits(), 4);

    // The failed decision left nothing behind: the next one counts the visit once.
    fakes.events.clear();
    decide(QStringLiteral("A00077"));
    EXPECT_EQ(fakes.calls(QStringLiteral("LiberaAcesso")).size(), 1);
    EXPECT_EQ(fakes.keptRows.size(), 1);
    EXPECT_EQ(visits(), 5);
}

TEST_F(DailyReleaseTest, CustomScheduleReleasesOnlyOnTheFirstRowsNeverLock)
{
    struct Case
    {
        const char *what;
        QVariantList rows;
        bool released;
    };
    // Only NaoTrancar 1 on the first row releases; 0, Null and no row do not, and a 1 behind a
    // first 0 is ignored. The progress message shows in every case.
    const QList<Case> cases = {
        {"no row", {}, false},
        {"never lock", {1}, true},
        {"lock", {0}, false},
        {"Null", {QVariant()}, false},
        {"only the first row counts", {0, 1}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        core::runQuery(QStringLiteral("DELETE FROM HorarioPersonalizado"));
        for (const QVariant &naoTrancar : c.rows)
            neverLock(123, naoTrancar);
        screen.messages.clear();
        decision::DecisionRun run = runOn(acessoRow(123));
        EXPECT_EQ(decision::VerificaHorarioPersonalizado(run) == StageResult::Ended, c.released);
        EXPECT_EQ(screen.messages.first().text, QStringLiteral("Verificando horário personalizado, aguarde..."));
    }
}

TEST_F(DailyReleaseTest, CustomScheduleReleasesWithoutTheWorkoutCheck)
{
    // Unlike the daily release, this one skips the workout check and marks the history text with
    // CFG NÃO BARRAR.
    neverLock(123, 1);
    decide(QStringLiteral("A00123"));
    EXPECT_EQ(fakes.events,
              (QStringList{QStringLiteral("LiberaAcesso|Maria Aparecida ALUNO LIBERADO  |0"),
                           QStringLiteral("verificaAvisos|Maria Aparecida Souza|"), QStringLiteral("LblBorda|0"),
                           QStringLiteral("showModal"), QStringLiteral("LblBorda|1"),
                           QStringLiteral("GravaHistorico|Acesso de aluno [CFG NÃO BARRAR]|123||"),
                           QStringLiteral("EnviaLog|Acesso de aluno : Maria Aparecida Souza")}));

    // As a visitor, 77 gets an extra notice text and, unlike in the daily release, no visit is
    // counted.
    neverLock(77, 1);
    fakes.events.clear();
    decide(QStringLiteral("A00077"));
    EXPECT_EQ(fakes.events,
              (QStringList{QStringLiteral("LiberaAcesso|Joana Prado     VISITANTE       |0"),
                           QStringLiteral("verificaAvisosVisitante|Joana Prado|ALUNO CFG NB"),
                           QStringLiteral("LblBorda|0"), QStringLiteral("showModal"), QStringLiteral("LblBorda|1"),
                           QStringLiteral("GravaHistorico|Acesso de aluno [CFG NÃO BARRAR]|77||"),
                           QStringLiteral("EnviaLog|Acesso de aluno : Joana Prado")}));
    EXPECT_EQ(visits(), 4);
}

} // namespace
