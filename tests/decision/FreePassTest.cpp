/*
 * Tests the free-pass stage (VerificaFreePass) and the expired-service stage
 * (VerificaValidadeServico) of the access decision. The fixture seeds Ana (7) in acesso and alunos
 * and Bia (9) only in alunos. Helpers insert FreePassUso and ValidadeServ rows dated relative to
 * Today. runOn builds a run on the member path, and runOnVisitor builds one on the NotFound path.
 * Each case empties the table it fills and clears the recorded events, then checks the stage
 * result, the fake calls and the screen messages. The last test runs the whole decision to check
 * which of the two stages acts first.
 */
#include "DecisionFixture.h"

#include "core/database/Database.h"
#include "decision/FreePass.h"

using namespace decision_tests;
using decision::StageResult;

namespace {


// Ana (7) is in acesso and in alunos; Bia (9) only in alunos.
class FreePassTest : public DecisionTest
{
protected:
    FreePassTest()
    {
        // Bia's alunos row stores the name "ANA", so every visitor expectation below shows "ANA"
        // rather than her own name.
        db.insert(QStringLiteral("acesso"), {{QStringLiteral("Tipo"), QStringLiteral("ALUNO")},
                                             {QStringLiteral("código"), 7},
                                             {QStringLiteral("Nome"), QStringLiteral("Ana Souza")},
                                             {QStringLiteral("foto"), QStringLiteral("ana.jpg")},
                                             {QStringLiteral("horáriolivre"), 1}});
        for (const auto &[codigo, nome] :
             {std::pair{7, QStringLiteral("Ana Souza")}, std::pair{9, QStringLiteral("ANA")}})
            db.insert(QStringLiteral("alunos"), {{QStringLiteral("Codigo"), codigo},
                                                 {QStringLiteral("Nome"), nome},
                                                 {QStringLiteral("foto"), QStringLiteral("x.jpg")}});
    }

    // Data is Today+fromDays and DataValidade is Today+toDays. partner sets GymPass to 1. The
    // default description is padded with blanks so the tests can see whether a path trims and
    // uppercases it or shows it as stored.
    void freePass(int codaluno, int fromDays, int toDays, bool partner = false,
                  const QVariant &descricao = QStringLiteral(" mensal ")) const
    {
        db.insert(QStringLiteral("FreePassUso"),
                  {{QStringLiteral("codaluno"), codaluno},
                   {QStringLiteral("Data"), core::sqlDate(Today.addDays(fromDays))},
                   {QStringLiteral("DataValidade"), core::sqlDate(Today.addDays(toDays))},
                   {QStringLiteral("GymPass"), partner ? 1 : 0},
                   {QStringLiteral("DescrFreePass"), descricao}});
    }
    // Adds a service validity of Today+daysFromToday for a person; tipo defaults to ALUNO, the
    // only kind the expired-service tests expect to bar.
    void service(int codigo, int daysFromToday, const QString &tipo = QStringLiteral("ALUNO")) const
    {
        db.insert(QStringLiteral("ValidadeServ"),
                  {{QStringLiteral("DataVal"), core::sqlDate(Today.addDays(daysFromToday))},
                   {QStringLiteral("tipo"), tipo},
                   {QStringLiteral("CodigoPessoa"), codigo}});
    }
    // The alunos row is put into state.RsAluno before the run is built. The path is then set to
    // NotFound, the one a code missing from acesso takes.
    decision::DecisionRun runOnVisitor(qint64 codigo)
    {
        state.RsAluno = decision::TableRow::first(QStringLiteral("alunos"), QStringLiteral("Codigo = ?"), {codigo});
        decision::DecisionRun run(services, state);
        run.setPath(decision::DecisionRun::Path::NotFound);
        return run;
    }
};

TEST_F(FreePassTest, FreePassCoversItsFirstAndLastDayAndNeverAPartnerCheckIn)
{
    struct Case
    {
        int from, to;
        bool partner;
        bool released;
    };
    // Worked cases: a pass from yesterday to tomorrow, or one that ends today or lies on today
    // alone, releases. One that ended yesterday or starts tomorrow falls through to Next. A
    // partner row covering today never releases through this stage.
    const Case cases[] = {
        {-1, 1, false, true},   {-1, 0, false, true}, {0, 0, false, true},
        {-3, -1, false, false}, {1, 3, false, false}, {0, 0, true, false},
    };
    for (const Case &c : cases) {
        // Each case starts with a single usage row, so an earlier case's pass cannot release this
        // one.
        core::runQuery(QStringLiteral("DELETE FROM FreePassUso"));
        freePass(7, c.from, c.to, c.partner);
        // Clearing the events makes the LiberaAcesso count below belong to this case only.
        fakes.events.clear();
        decision::DecisionRun run = runOn(acessoRow(7));
        EXPECT_EQ(decision::VerificaFreePass(run), c.released ? StageResult::Ended : StageResult::Next)
            << c.from << ".." << c.to << " partner " << c.partner;
        EXPECT_EQ(fakes.calls(QStringLiteral("LiberaAcesso")).size(), c.released ? 1 : 0);
    }
}

TEST_F(FreePassTest, AnUnsetPartnerFlagIsAFreePass)
{
    // GymPass is stored as Null and no description is given; a Null partner flag still counts as a
    // free pass.
    db.insert(QStringLiteral("FreePassUso"), {{QStringLiteral("codaluno"), 7},
                                              {QStringLiteral("Data"), core::sqlDate(Today)},
                                              {QStringLiteral("DataValidade"), core::sqlDate(Today)},
                                              {QStringLiteral("GymPass"), QVariant()}});
    decision::DecisionRun run = runOn(acessoRow(7));
    EXPECT_EQ(decision::VerificaFreePass(run), StageResult::Ended);
}

TEST_F(FreePassTest, MemberReleaseShowsTheTrimmedKindAndRunsTheWorkoutCheck)
{
    freePass(7, -1, 1);
    decision::DecisionRun run = runOn(acessoRow(7));
    decision::VerificaFreePass(run);
    EXPECT_EQ(screen.messages.first().text, QStringLiteral("Verificando free-pass, aguarde..."));
    // Expected order: prescriptions check, then release, then notices, then border off, modal,
    // border on, then history and log. The release label is the name padded to 16 ("Ana Souza" + 7
    // blanks) followed by "FREE PASS" padded to 16. The notices get the description trimmed and
    // uppercased, " mensal " becoming "MENSAL".
    EXPECT_EQ(fakes.events,
              (QStringList{QStringLiteral("VerificarPrescricoes|7"),
                           QStringLiteral("LiberaAcesso|Ana Souza       FREE PASS       |0"),
                           QStringLiteral("verificaAvisos|Ana Souza|MENSAL"), QStringLiteral("LblBorda|0"),
                           QStringLiteral("showModal"), QStringLiteral("LblBorda|1"),
                           QStringLiteral("GravaHistorico|Acesso de aluno por freepass|7||"),
                           QStringLiteral("EnviaLog|Acesso de aluno : Ana Souza")}));
}

TEST_F(FreePassTest, VisitorReleaseShowsTheKindAsStored)
{
    struct Case
    {
        QVariant descricao;
        QString shown;
    };
    // A padded description reaches the visitor notice verbatim, and a Null one arrives as an empty
    // string.
    const Case cases[] = {{QStringLiteral(" mensal "), QStringLiteral(" mensal ")}, {QVariant(), QString()}};
    for (const Case &c : cases) {
        core::runQuery(QStringLiteral("DELETE FROM FreePassUso"));
        freePass(9, 0, 0, false, c.descricao);
        fakes.events.clear();
        screen.messages.clear();
        decision::DecisionRun run = runOnVisitor(9);
        EXPECT_EQ(decision::VerificaFreePass(run), StageResult::Ended);
        // The visitor path shows no status message, unlike the member path, which shows
        // "Verificando free-pass, aguarde...".
        EXPECT_TRUE(screen.messages.isEmpty());
        EXPECT_EQ(fakes.calls(QStringLiteral("verificaAvisosVisitante")),
                  QStringList{QStringLiteral("verificaAvisosVisitante|ANA|") + c.shown});
        EXPECT_EQ(fakes.calls(QStringLiteral("VerificarPrescricoes")),
                  QStringList{QStringLiteral("VerificarPrescricoes|9")});
    }
}

TEST_F(FreePassTest, ExpiredServiceBarsAMemberFoundOnlyAmongTheMembers)
{
    struct Case
    {
        int daysFromToday;
        QString tipo;
        bool barred;
    };
    // Each case also has a valid ALUNO row 30 days ahead, so a later valid service does not cancel
    // an expired one. A service valid through today passes. An expired PERSONAL row is ignored. An
    // expired ALUNO row bars.
    const Case cases[] = {
        {0, QStringLiteral("ALUNO"), false},
        {-1, QStringLiteral("PERSONAL"), false},
        {-1, QStringLiteral("ALUNO"), true},
    };
    for (const Case &c : cases) {
        core::runQuery(QStringLiteral("DELETE FROM ValidadeServ"));
        service(9, 30);
        service(9, c.daysFromToday, c.tipo);
        decision::DecisionRun run = runOnVisitor(9);
        EXPECT_EQ(decision::VerificaValidadeServico(run), c.barred ? StageResult::Ended : StageResult::Next)
            << c.daysFromToday << " " << c.tipo.toStdString();
    }
    // Events are never cleared between cases, so this list proves only the third case produced a
    // denial. The notice is two 12-character fields: "SERV VCD" + 4 blanks and "ANA" + 9 blanks.
    EXPECT_EQ(fakes.events, (QStringList{QStringLiteral("GravaHistorico|Aluno barrado por serviço vencido|9||"),
                                         QStringLiteral("EnviaLog|Aluno barrado por serviço vencido : ANA"),
                                         QStringLiteral("AvisoAcessoNegado|SERV VCD    ANA         ")}));
    EXPECT_EQ(state.MensagemCatraca.at(1), QStringLiteral("SERVICO VENCIDO"));
    EXPECT_EQ(screen.mensagem(), QStringLiteral("SERVIÇO VENCIDO\r\nANA"));
}

// With both a free pass and an expired service for code 9, the full decision releases through the
// free pass and sends no denial. Once the pass is deleted, the same code is denied for the expired
// service. The release label pads "ANA" with 13 blanks to 16.
TEST_F(FreePassTest, OnTheNotFoundPathTheFreePassComesBeforeTheExpiredService)
{
    freePass(9, 0, 0);
    service(9, -1);
    decide(QStringLiteral("A00009"));
    EXPECT_EQ(fakes.calls(QStringLiteral("LiberaAcesso")),
              QStringList{QStringLiteral("LiberaAcesso|ANA             FREE PASS       |0")});
    EXPECT_TRUE(fakes.calls(QStringLiteral("AvisoAcessoNegado")).isEmpty());

    core::runQuery(QStringLiteral("DELETE FROM FreePassUso"));
    fakes.events.clear();
    decide(QStringLiteral("A00009"));
    EXPECT_EQ(fakes.calls(QStringLiteral("AvisoAcessoNegado")),
              QStringList{QStringLiteral("AvisoAcessoNegado|SERV VCD    ANA         ")});
    EXPECT_TRUE(fakes.calls(QStringLiteral("LiberaAcesso")).isEmpty());
}

} // namespace
