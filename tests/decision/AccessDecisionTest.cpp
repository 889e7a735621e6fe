/*
 * Checks how an access decision turns the text typed in the identification box into a release, a
 * denial or an error. Each fixture fills the lookup tables in its constructor. A test then calls
 * decide with the box text and compares the recorded fake device events, state.CodigoPessoaAtual,
 * the screen messages and the error log. The table-driven test resets the ini, the person code and
 * the events, and advances the clock before each row, so one row's outcome cannot affect the next.
 * Later tests cover the error handler, writes that must be visible to another connection once the
 * member window opens, and identifications typed while a decision is still running.
 */
#include "DecisionFixture.h"

#include "core/Clock.h"
#include "core/database/Database.h"
#include "core/Screen.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <tuple>

using namespace decision_tests;
using decision::OtherUnitMember;

namespace {

// Provides one row for each place a box text can be found: acesso rows of two kinds, a
// Terceirizados row, two alunos rows and two other-unit members served by the fakes.
class IdentificationTest : public DecisionTest
{
protected:
    IdentificationTest()
    {
        // With the zero-fill option on, a typed "123" becomes this row's PIN 000123, and the
        // person code comes out as A00123 (kind letter plus the code padded to five digits).
        db.insert(QStringLiteral("acesso"), {{QStringLiteral("Tipo"), QStringLiteral("ALUNO")},
                                             {QStringLiteral("código"), 123},
                                             {QStringLiteral("Nome"), QStringLiteral("Ana Maria")},
                                             {QStringLiteral("senha"), QStringLiteral("000123")}});
        // The case table shows that this kind only sets V00009 and leaves the waiting message,
        // with no device event.
        db.insert(QStringLiteral("acesso"), {{QStringLiteral("Tipo"), QStringLiteral("Visitante")},
                                             {QStringLiteral("código"), 9},
                                             {QStringLiteral("Nome"), QStringLiteral("Vera")},
                                             {QStringLiteral("senha"), QStringLiteral("999999")}});
        // Reachable only through its PIN; the release line shows the name and the TERCEIRIZADO
        // kind, padded into fixed-width columns.
        db.insert(QStringLiteral("Terceirizados"), {{QStringLiteral("chave"), 3},
                                                    {QStringLiteral("Nome"), QStringLiteral("Tiago Reis")},
                                                    {QStringLiteral("senha"), QStringLiteral("333333")}});
        // Member 45 has no acesso row, so both A00045 and the PIN 4545 must be resolved from
        // alunos.
        db.insert(QStringLiteral("alunos"), {{QStringLiteral("Codigo"), 45},
                                             {QStringLiteral("Nome"), QStringLiteral("Beatriz Lima")},
                                             {QStringLiteral("senha"), QStringLiteral("4545")}});
        // Member 12 exists only in alunos and has no senha; the U00012 and P00012 cases show that
        // those letters are not looked up there.
        db.insert(QStringLiteral("alunos"),
                  {{QStringLiteral("Codigo"), 12}, {QStringLiteral("Nome"), QStringLiteral("Caio")}});
        // Each entry holds a PIN, name, due date, two codes and a unit name. The second is due one
        // day before the first and is refused as past due. The first name's apostrophe is dropped
        // in the history event.
        fakes.otherUnitMembers = {
            {QStringLiteral("555555"), QStringLiteral("Joao D'Avila"), QDate(2026, 3, 10), QStringLiteral("7"),
             QStringLiteral("77"), QStringLiteral("Sede Norte")},
            {QStringLiteral("666666"), QStringLiteral("Rui"), QDate(2026, 3, 9), QStringLiteral("7"),
             QStringLiteral("78"), QStringLiteral("Sede Norte")},
        };
        // Sentinel value: a case that expects "PREVIOUS" afterwards proves the decision left the
        // person code untouched.
        state.CodigoPessoaAtual = QStringLiteral("PREVIOUS");
    }
};

// Describes one identification path as an input plus everything it must produce.
struct IdentificationCase
{
    const char *what;
    // Written per case into [Geral] as SIM or NÃO, so each row chooses its own padding rule.
    bool zeroFill;
    QString box;
    QString codigoPessoaAtual; // after the decision
    QString shown;             // last screen message
    // Device and log calls in the order they must happen; empty when the decision calls no device.
    QStringList events;
};

TEST_F(IdentificationTest, EveryPathEndsAsItsRuleSays)
{
    // Digit-only box texts are masked except for their last two characters and padded to 12
    // columns: "123" gives "*23" plus nine spaces, and "0000123" gives "*****23" plus five. Codes
    // containing a letter, such as U00012, appear unmasked.
    const QString notLocated = QStringLiteral("AvisoAcessoNegado|NAO LOCALIZA");
    const QString notLocatedLog = QStringLiteral("EnviaLog|Não localizado ou não liberado");
    // Traces: "123" with the fill becomes 000123, finds acesso code 123 and is denied for lacking
    // a valid enrolment. Without the fill it stays "123" and is not found. "0000123" already has
    // seven digits, so it is neither padded nor found. "a00123" is upper-cased to the same person.
    // "A12X" and "A" fail to parse as codes. "555555" releases and clears the person code.
    const QList<IdentificationCase> cases = {
        {"empty box", false, {}, QStringLiteral("PREVIOUS"), {}, {}},
        {"short PIN filled with zeros",
         true,
         QStringLiteral("123"),
         QStringLiteral("A00123"),
         QStringLiteral("NENHUMA MATRÍCULA VÁLIDA !"),
         {QStringLiteral("AvisoAcessoNegado|SEM MATR VALAna Maria   ")}},
        {"short PIN without the fill",
         false,
         QStringLiteral("123"),
         QStringLiteral("PREVIOUS"),
         QStringLiteral("NÃO LOCALIZADO\r\n(*23)"),
         {notLocated + QStringLiteral("*23         "), notLocatedLog}},
        {"seven digits are never filled",
         true,
         QStringLiteral("0000123"),
         QStringLiteral("PREVIOUS"),
         QStringLiteral("NÃO LOCALIZADO\r\n(*****23)"),
         {notLocated + QStringLiteral("*****23     "), notLocatedLog}},
        {"lower-case kind letter",
         false,
         QStringLiteral("a00123"),
         QStringLiteral("A00123"),
         QStringLiteral("NENHUMA MATRÍCULA VÁLIDA !"),
         {QStringLiteral("AvisoAcessoNegado|SEM MATR VALAna Maria   ")}},
        {"code part not a number",
         false,
         QStringLiteral("A12X"),
         QStringLiteral("PREVIOUS"),
         QStringLiteral("A12X - NÃO IDENTIFICADO"),
         {QStringLiteral("AvisoAcessoNegado|NÃO IDENTIFICADOA12X")}},
        {"letter alone",
         false,
         QStringLiteral("A"),
         QStringLiteral("PREVIOUS"),
         QStringLiteral("A - NÃO IDENTIFICADO"),
         {QStringLiteral("AvisoAcessoNegado|NÃO IDENTIFICADOA")}},
        {"staff code without acesso row is not looked up in alunos",
         false,
         QStringLiteral("U00012"),
         QStringLiteral("PREVIOUS"),
         QStringLiteral("NÃO LOCALIZADO\r\n(U00012)"),
         {notLocated + QStringLiteral("U00012      "), notLocatedLog}},
        {"trainer code without acesso row",
         false,
         QStringLiteral("P00012"),
         QStringLiteral("PREVIOUS"),
         QStringLiteral("NÃO LOCALIZADO\r\n(P00012)"),
         {notLocated + QStringLiteral("P00012      "), notLocatedLog}},
        {"unknown letter",
         false,
         QStringLiteral("X00012"),
         QStringLiteral("PREVIOUS"),
         QStringLiteral("NÃO LOCALIZADO\r\n(X00012)"),
         {notLocated + QStringLiteral("X00012      "), notLocatedLog}},
        {"member code only in alunos",
         false,
         QStringLiteral("A00045"),
         QStringLiteral("A00045"),
         QStringLiteral("VISITAS ESGOTADAS!"),
         {QStringLiteral("GravaHistorico|Visitante barrado por visitas esgotadas|45||"),
          QStringLiteral("EnviaLog|Visitante barrado por visitas esgotadas : Beatriz Lima"),
          QStringLiteral("AvisoAcessoNegado|VISIT ESG   Beatriz Lima")}},
        {"PIN only in alunos",
         false,
         QStringLiteral("4545"),
         QStringLiteral("A00045"),
         QStringLiteral("VISITAS ESGOTADAS!"),
         {QStringLiteral("GravaHistorico|Visitante barrado por visitas esgotadas|45||"),
          QStringLiteral("EnviaLog|Visitante barrado por visitas esgotadas : Beatriz Lima"),
          QStringLiteral("AvisoAcessoNegado|VISIT ESG   Beatriz Lima")}},
        {"PIN of an outsourced worker",
         false,
         QStringLiteral("333333"),
         QStringLiteral("PREVIOUS"),
         QStringLiteral("TERCEIRIZADO\r\nTIAGO REIS"),
         {QStringLiteral("LiberaAcesso|Tiago Reis      TERCEIRIZADO    |0")}},
        {"acesso kind no path handles",
         false,
         QStringLiteral("999999"),
         QStringLiteral("V00009"),
         QStringLiteral("Localizando, aguarde..."),
         {}},
        {"other unit's PIN",
         false,
         QStringLiteral("555555"),
         QString(),
         QStringLiteral("JOAO D'AVILA\r\n10-03-2026"),
         {QStringLiteral("LiberaAcesso||0"), QStringLiteral("GravaLogIntegracaoAluno|7|77|ACESSO LIB - CENTRO"),
          QStringLiteral("GravaHistorico|REG AC 00077 Joao DAvila - Sede Norte|||")}},
        {"other unit's PIN past its due date",
         false,
         QStringLiteral("666666"),
         QStringLiteral("PREVIOUS"),
         QStringLiteral("RUI\r\nALUNO VENCIDO : 09-03-2026"),
         {}},
    };
    for (const IdentificationCase &c : cases) {
        SCOPED_TRACE(c.what);
        // Rewritten on every row because the padding option changes from case to case.
        folder.writeIni(
            {QStringLiteral("[Geral]"), QStringLiteral("Preencher a senha com zeros a esquerda (SIM/NÃO)=")
                                            + (c.zeroFill ? QStringLiteral("SIM") : QStringLiteral("NÃO"))});
        // Restored on every row so each expectation of "PREVIOUS" refers only to this row's
        // decision.
        state.CodigoPessoaAtual = QStringLiteral("PREVIOUS");
        fakes.events.clear();
        core::Clock::advance(600); // beyond the repeated-access block of the case before
        decide(c.box);
        EXPECT_EQ(fakes.events, c.events);
        EXPECT_EQ(state.CodigoPessoaAtual, c.codigoPessoaAtual);
        EXPECT_EQ(screen.mensagem(), c.shown);
        // The streamed text prints any logged errors when the expectation fails.
        EXPECT_TRUE(errorLog().isEmpty()) << errorLog().join(QLatin1Char('\n')).toStdString();
    }
}

TEST_F(IdentificationTest, FoundPersonSetsTheLinesTheDevicesShow)
{
    // With this fake set, the Tempo label's second line ends with the clock time followed by DATA2
    // in both decisions below.
    fakes.secondDatabase = true;
    decide(QStringLiteral("000123"));
    EXPECT_EQ(state.CodigoPessoaAtual, QStringLiteral("A00123"));
    // The turnstile's first line carries only the first word of the name.
    EXPECT_EQ(state.MensagemCatraca.at(0), QStringLiteral("Ana"));
    EXPECT_EQ(screen.label(core::Screen::Label::Tempo), QStringLiteral("ALUNO {123} ANA MARIA\r\n10:00:00 DATA2"));

    decide(QStringLiteral("A00045"));
    // A member found only in alunos is labelled by its code and first name instead of kind, code
    // and full name.
    EXPECT_EQ(screen.label(core::Screen::Label::Tempo), QStringLiteral("A00045 - Beatriz\r\n10:00:00 DATA2"));
    EXPECT_EQ(db.count(QStringLiteral("LogAcesso"), QStringLiteral("Codigo = 45")), 1); // the block ran
}

TEST_F(IdentificationTest, EntryClearsWhatTheLastDecisionLeftForTheMemberWindow)
{
    // These values are set as a previous decision would leave them; the next entry must reset all
    // of them.
    state.PrescricaoImpressa = state.PrescricaoJaImpressaHoje = true;
    state.TextoPeriodoPlano = QStringLiteral("DIAS = 30, ACESSOS = 3");
    state.MensagemSequenciaTreino = QStringLiteral("ERRO NA SEQUÊNCIA DE TREINOS");
    decide(QStringLiteral("000123"));
    EXPECT_FALSE(state.PrescricaoImpressa || state.PrescricaoJaImpressaHoje);
    EXPECT_TRUE(state.TextoPeriodoPlano.isEmpty() && state.MensagemSequenciaTreino.isEmpty());
    ASSERT_FALSE(screen.messages.isEmpty());
    // The first message the decision shows uses this style and keeps the PIN in the box.
    EXPECT_EQ(screen.messages.first().style, QStringLiteral("14211288"));
    EXPECT_TRUE(screen.messages.first().keepPin);
}

TEST_F(IdentificationTest, ErrorHandlerReportsTheStepAndNeverLogsAPin)
{
    if (testing_support::TestDatabase::onServer())
        GTEST_SKIP() << "SQLite only: the text it checks is SQLite's own error message";
    // Unlike "A12X", the letter T takes a path that hits a type-mismatch error 13. The handler
    // reports the step on screen, on the device and in the log. The text is logged unmasked
    // because it contains a letter.
    decide(QStringLiteral("T12X"));
    EXPECT_EQ(screen.mensagem(), QStringLiteral("ERRO 13 - TIPOS INCOMPATÍVEIS. NA LINHA 210"));
    // The error text is not sent to the device; the device gets only the short ERRO line below.
    EXPECT_TRUE(screen.messages.last().noDevice);
    EXPECT_EQ(fakes.events, (QStringList{QStringLiteral("AvisoAcessoNegado|ERRO        LINHA 210   "),
                                         QStringLiteral("hidePartnerPictures")}));
    EXPECT_EQ(errorLog(), QStringList{QStringLiteral(
                              "13 - Tipos incompatíveis. na linha 210 em TESTA_ACESSO, identificacao foi T12X")});

    // Without the acesso table, the first lookup fails inside the database instead of in the
    // decision's own code.
    core::runQuery(QStringLiteral("DROP TABLE acesso"));
    fakes.events.clear();
    // A digit-only PIN, so the log must carry it masked as ****56.
    decide(QStringLiteral("123456"));
    // The failed statement is logged on its own line; the decision's line and the screen show
    // the database's description without it.
    ASSERT_EQ(errorLog().size(), 3);
    // There are three entries: the one left by the T12X decision, this one holding the failed
    // SELECT, and the decision's own line.
    EXPECT_TRUE(errorLog()[1].contains(QStringLiteral(":: SELECT "))) << errorLog()[1].toStdString();
    EXPECT_TRUE(errorLog().last().contains(QStringLiteral("na linha 120 em TESTA_ACESSO, identificacao foi ****56")));
    EXPECT_FALSE(errorLog().last().contains(QStringLiteral("SELECT")));
    EXPECT_FALSE(errorLog().last().contains(QStringLiteral("123456")));
    // The screen shows the database's error number and its description in upper case, with the
    // statement removed.
    EXPECT_TRUE(screen.mensagem().startsWith(QStringLiteral("ERRO 3146 - NO SUCH TABLE: ACESSO")))
        << screen.mensagem().toStdString();
    EXPECT_FALSE(screen.mensagem().contains(QStringLiteral("SELECT")));
    // After an error, the decision releases nothing and sends only the ERRO denial.
    EXPECT_TRUE(fakes.calls(QStringLiteral("LiberaAcesso")).isEmpty());
    EXPECT_EQ(fakes.calls(QStringLiteral("AvisoAcessoNegado")),
              QStringList{QStringLiteral("AvisoAcessoNegado|ERRO        LINHA 120   ")});
}

// What another station reads of the shared database at this moment.
QVariant readByAnotherStation(const testing_support::TestDatabase &shared, const QString &sql)
{
    // A separate named connection stands in for another station, so only committed data is visible
    // to it.
    const QString name = QStringLiteral("another station");
    QVariant value;
    {
        QSqlDatabase other = shared.openOther(name);
        QSqlQuery query(other);
        // Returns the first column of the first row, or a null QVariant if the open, the query or
        // the fetch fails.
        if (other.isOpen() && query.exec(sql) && query.next())
            value = query.value(0);
    }
    QSqlDatabase::removeDatabase(name);
    return value;
}

TEST_F(IdentificationTest, WritesBeforeTheOutcomeGoInWithItOrNotAtAll)
{
    // The 10 points that the later checks expect come from this per-access entry.
    folder.writeIni({QStringLiteral("[Geral]"), QStringLiteral("Pontuação por acesso TERÇA=10")});
    // With visitas set to 0 below, this quota keeps member 45 from being refused for exhausted
    // visits as in the table test.
    snapshot.AcessosNaoMatriculados = 3;
    const QString points = QStringLiteral("SELECT PtosAcesso FROM alunos WHERE Codigo = 45");
    // A registration date that does not read fails the visitor quota, after the block.
    core::runQuery(QStringLiteral("UPDATE alunos SET visitas = 0, datacad = 'ontem' WHERE Codigo = 45"));
    decide(QStringLiteral("A00045"));
    ASSERT_TRUE(screen.mensagem().startsWith(QStringLiteral("ERRO 13"))) << screen.mensagem().toStdString();
    // Neither the LogAcesso row nor the points survive the failed decision, so the block's writes
    // were undone along with it.
    EXPECT_EQ(db.count(QStringLiteral("LogAcesso")), 0);
    EXPECT_TRUE(core::queryValue(points).isNull());

    // The next try is no repeated access, is paid once, and its writes are in before the window opens.
    core::runQuery(QStringLiteral("UPDATE alunos SET datacad = '2025-03-10' WHERE Codigo = 45"));
    QVariant pointsWhileShown;
    // Runs while the member window is shown. Seeing 10 points from another connection proves the
    // points were committed before the window opened.
    fakes.duringModal = [&] { pointsWhileShown = readByAnotherStation(db, points); };
    decide(QStringLiteral("A00045"));
    // Exactly one release shows that the failed try did not count as a repeated access.
    EXPECT_EQ(fakes.calls(QStringLiteral("LiberaAcesso")).size(), 1);
    EXPECT_EQ(pointsWhileShown, 10);
    EXPECT_EQ(core::queryValue(points), 10);
    EXPECT_EQ(db.count(QStringLiteral("LogAcesso")), 1);
}

// Fixture with a Usuário row (horáriolivre set to 1) that is released directly, plus an ALUNO row.
class ReleaseTest : public DecisionTest
{
protected:
    ReleaseTest()
    {
        // PIN 777777 opens the first decision in the release tests, and its masked form ****77
        // appears in the error log.
        db.insert(QStringLiteral("acesso"), {{QStringLiteral("Tipo"), QStringLiteral("Usuário")},
                                             {QStringLiteral("código"), 7},
                                             {QStringLiteral("Nome"), QStringLiteral("Paula Reis")},
                                             {QStringLiteral("senha"), QStringLiteral("777777")},
                                             {QStringLiteral("horáriolivre"), 1}});
        db.insert(QStringLiteral("acesso"), {{QStringLiteral("Tipo"), QStringLiteral("ALUNO")},
                                             {QStringLiteral("código"), 8},
                                             {QStringLiteral("Nome"), QStringLiteral("Outro")},
                                             {QStringLiteral("senha"), QStringLiteral("888888")}});
    }
};

// The box is emptied when its text is taken, so an Enter or a sixth digit's release during the
// decision hands nothing over again; the same text handed over twice meanwhile waits once.
TEST_F(ReleaseTest, IdentificationsDuringADecisionAreDecidedOnceInOrderOnceItEnds)
{
    // Adds two more Usuário rows shaped like the first one, to be typed while that decision is
    // running.
    for (const auto &[code, nome, senha] : {std::tuple{9, "Rui Lima", "999999"}, std::tuple{10, "Ana Dias", "101010"}})
        db.insert(QStringLiteral("acesso"), {{QStringLiteral("Tipo"), QStringLiteral("Usuário")},
                                             {QStringLiteral("código"), code},
                                             {QStringLiteral("Nome"), QString::fromUtf8(nome)},
                                             {QStringLiteral("senha"), QString::fromUtf8(senha)},
                                             {QStringLiteral("horáriolivre"), 1}});
    fakes.duringModal = [this] {
        // The hook clears itself first, so the decisions queued from inside it do not run it again
        // when they open their own windows.
        fakes.duringModal = nullptr;
        EXPECT_TRUE(decision.running());
        // The running decision has already taken the text, so the box is empty at this point.
        EXPECT_EQ(screen.pin(), QString()) << "taken by the running decision";
        decision.TESTA_ACESSO(); // the Enter after the sixth digit finds the box empty
        // Between the two identical texts, the box is emptied again, so 999999 is queued only
        // once.
        decide(QStringLiteral("999999"));
        EXPECT_EQ(screen.pin(), QString());
        decide(QStringLiteral("999999"));
        decide({}); // an empty box has nothing to decide
        decide(QStringLiteral("101010"));
    };
    decide(QStringLiteral("777777"));
    const auto releasesAndRows = [this] {
        return fakes.events.filter(QRegularExpression(QStringLiteral("^(LiberaAcesso|GravaHistorico)")));
    };
    // Only the first decision's release and history row exist before the event loop runs the
    // queued ones.
    EXPECT_EQ(releasesAndRows().size(), 2) << "the others wait for the event loop";
    QElapsedTimer waited;
    waited.start();
    // Spins the event loop until the three decisions have produced their six entries, or five
    // seconds pass.
    while (releasesAndRows().size() < 6 && waited.elapsed() < 5000)
        QCoreApplication::processEvents();
    EXPECT_EQ(releasesAndRows(), (QStringList{QStringLiteral("LiberaAcesso|Paula Reis      USUARIO         |0"),
                                              QStringLiteral("GravaHistorico|Acesso|||Paula Reis"),
                                              QStringLiteral("LiberaAcesso|Rui Lima        USUARIO         |0"),
                                              QStringLiteral("GravaHistorico|Acesso|||Rui Lima"),
                                              QStringLiteral("LiberaAcesso|Ana Dias        USUARIO         |0"),
                                              QStringLiteral("GravaHistorico|Acesso|||Ana Dias")}));
    // The last queued decision, 101010, leaves its person U00010.
    EXPECT_EQ(state.CodigoPessoaAtual, QStringLiteral("U00010"));
    EXPECT_TRUE(errorLog().isEmpty());
    EXPECT_FALSE(decision.running());
}

TEST_F(ReleaseTest, FailingMemberWindowStillRecordsTheRelease)
{
    // This fake makes filling the member window fail after the release.
    fakes.windowFillFails = true;
    decide(QStringLiteral("777777"));
    // The history row and the log event still follow the release and the LblBorda call, despite
    // the failed window.
    EXPECT_EQ(fakes.events,
              (QStringList{QStringLiteral("LiberaAcesso|Paula Reis      USUARIO         |0"),
                           QStringLiteral("LblBorda|1"), QStringLiteral("GravaHistorico|Acesso|||Paula Reis"),
                           QStringLiteral("EnviaLog|Acesso de usuário :Paula Reis")}));
    ASSERT_EQ(errorLog().size(), 1);
    // The failure is logged with the error number, the step and the masked PIN.
    EXPECT_TRUE(errorLog().first().startsWith(QStringLiteral("3021 - Sem registro na linha 930 em TESTA_ACESSO")));
    EXPECT_TRUE(errorLog().first().endsWith(QStringLiteral("identificacao foi ****77")));
}

TEST_F(IdentificationTest, OtherUnitReleaseClearsThePersonSoTheParityFileSaysAvulso)
{
    // A previous person is set, so the test can show that an other-unit release empties it.
    state.CodigoPessoaAtual = QStringLiteral("A00123");
    decide(QStringLiteral("555555"));
    EXPECT_TRUE(state.CodigoPessoaAtual.isEmpty());
    EXPECT_EQ(fakes.calls(QStringLiteral("LiberaAcesso")).size(), 1);
}

} // namespace
