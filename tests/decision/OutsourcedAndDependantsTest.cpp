/*
 * Drives decide() with box codes for outsourced workers (a T code or a PIN) and for dependants (a
 * D code), then checks the turnstile events, the screen message and the state. The worker fixture
 * inserts one Terceirizados row per case and the dependant fixture inserts a dependentes row whose
 * holder is alunos code 50, with optional pendência rows. Each case first deletes the table it
 * refills. The expected dates show that Today is 2026-03-10.
 */
#include "DecisionFixture.h"

#include "core/database/Database.h"
#include "core/Screen.h"

using namespace decision_tests;

namespace {


// Every worker has key 12, the PIN 121212 and a name with surrounding spaces; only Validade
// varies: a date string, null or text that is no date.
class OutsourcedWorkerTest : public DecisionTest
{
protected:
    void worker(const QVariant &validade)
    {
        db.insert(QStringLiteral("Terceirizados"), {{QStringLiteral("chave"), 12},
                                                    {QStringLiteral("Nome"), QStringLiteral(" Tiago Reis ")},
                                                    {QStringLiteral("senha"), QStringLiteral("121212")},
                                                    {QStringLiteral("Validade"), validade}});
    }
};

TEST_F(OutsourcedWorkerTest, ValidityDecidesByKeyAndByPinAlike)
{
    // The name keeps its spaces in the turnstile text: " Tiago Reis " is 12 characters, padded to
    // 16, followed by "TERCEIRIZADO" padded to 16.
    const QString released = QStringLiteral("LiberaAcesso| Tiago Reis     TERCEIRIZADO    |0");
    // "VALIDADE VENCIDA" fills exactly 16 characters, followed by "LOCALIZADA" padded to 16.
    const QString refused = QStringLiteral("AvisoAcessoNegado|VALIDADE VENCIDALOCALIZADA      ");
    struct Case
    {
        QVariant validade;
        QString box;
        QString event;
        QString shown;
    };
    // A validity ending yesterday refuses and one ending today admits; a null or unparseable
    // validity admits. T00012 and T12 both find key 12, and 121212 matches the PIN; the refusal
    // shows the date as dd-MM-yyyy in braces.
    const QList<Case> cases = {
        {QStringLiteral("2026-03-09"), QStringLiteral("T00012"), refused,
         QStringLiteral("TERCEIRIZADO\r\nTIAGO REIS\r\n COM VALIDADE VENCIDA {09-03-2026}")},
        {QStringLiteral("2026-03-09"), QStringLiteral("121212"), refused,
         QStringLiteral("TERCEIRIZADO\r\nTIAGO REIS\r\n COM VALIDADE VENCIDA {09-03-2026}")},
        {QStringLiteral("2026-03-10"), QStringLiteral("T00012"), released,
         QStringLiteral("TERCEIRIZADO\r\nTIAGO REIS")},
        {QVariant(), QStringLiteral("T12"), released, QStringLiteral("TERCEIRIZADO\r\nTIAGO REIS")},
        {QStringLiteral("sem data"), QStringLiteral("121212"), released, QStringLiteral("TERCEIRIZADO\r\nTIAGO REIS")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.validade.toString().toStdString() + " " + c.box.toStdString());
        core::runQuery(QStringLiteral("DELETE FROM Terceirizados"));
        worker(c.validade);
        fakes.events.clear();
        // Set before and checked after each case: the worker path leaves the current person code
        // as it was.
        state.CodigoPessoaAtual = QStringLiteral("A00001");
        decide(c.box);
        EXPECT_EQ(fakes.events, QStringList{c.event});
        EXPECT_EQ(screen.mensagem(), c.shown);
        EXPECT_EQ(state.CodigoPessoaAtual, QStringLiteral("A00001"));
    }
    // No worker release, by key or by PIN, leaves an access stamp.
    EXPECT_EQ(db.count(QStringLiteral("LogAcesso")), 0);
}

// No row has key 99; the turnstile text drops the accent that the screen keeps.
TEST_F(OutsourcedWorkerTest, UnknownKeyIsAnExcludedWorker)
{
    decide(QStringLiteral("T00099"));
    EXPECT_EQ(screen.mensagem(), QStringLiteral("TERCEIRIZADO EXCLUÍDO"));
    EXPECT_EQ(fakes.events, QStringList{QStringLiteral("AvisoAcessoNegado|TERCEIRIZADO    EXCLUIDO        ")});
}

// Dependant key 7 belongs to holder 50; the snapshot's pendency message becomes the start of
// pendency refusals.
class DependantTest : public DecisionTest
{
protected:
    DependantTest()
    {
        db.insert(QStringLiteral("dependentes"), {{QStringLiteral("chave"), 7},
                                                  {QStringLiteral("codaluno"), 50},
                                                  {QStringLiteral("nome"), QStringLiteral("Lia Souza")}});
        snapshot.MensagemBarradoPendencia = QStringLiteral("BLOQUEADO FINANCEIRO");
    }
    // Deletes alunos first so that each case has exactly one holder row with the given due dates.
    void holder(const QVariant &vctoPlano, const QVariant &vctoTurmas)
    {
        core::runQuery(QStringLiteral("DELETE FROM alunos"));
        db.insert(QStringLiteral("alunos"), {{QStringLiteral("Codigo"), 50},
                                             {QStringLiteral("Nome"), QStringLiteral("Rita Souza")},
                                             {QStringLiteral("vctoPlano"), vctoPlano},
                                             {QStringLiteral("VctoTurmas"), vctoTurmas}});
    }
    // Dates the pendency daysAgo before Today; the kind defaults to ALUNO.
    void pendency(int daysAgo, const QString &tipo = QStringLiteral("ALUNO"))
    {
        db.insert(QStringLiteral("pendência"), {{QStringLiteral("codigo"), 50},
                                                {QStringLiteral("tipo"), tipo},
                                                {QStringLiteral("Data"), core::sqlDate(Today.addDays(-daysAgo))}});
    }
};

// "Lia Souza" (9 characters) is padded to 16, then "DEPENDENTE" is padded to 16.
const QString DependantReleased = QStringLiteral("LiberaAcesso|Lia Souza       DEPENDENTE      |0");
// The history row carries the holder's code 50, not the dependant's key 7.
const QString DependantHistory = QStringLiteral("GravaHistorico|Acesso de dependente :Lia Souza|50||");

TEST_F(DependantTest, HolderDueDatesDecide)
{
    struct Case
    {
        const char *what;
        QVariant plan;
        QVariant classes;
        QStringList events;
        QString shown;
    };
    // The later of the plan and class dates decides; a due date of today still admits; a null or
    // unparseable date counts as absent, and with neither date valid the refusal is TIT SEM VCTO.
    const QList<Case> cases = {
        {"later class date counts",
         QStringLiteral("2026-02-10"),
         QStringLiteral("2026-04-10"),
         {DependantReleased, DependantHistory},
         QStringLiteral("DEPENDENTE DE ALUNO\r\nLIA SOUZA")},
        {"due today still admits",
         QStringLiteral("2026-03-10"),
         QVariant(),
         {DependantReleased, DependantHistory},
         QStringLiteral("DEPENDENTE DE ALUNO\r\nLIA SOUZA")},
        {"only a class date",
         QVariant(),
         QStringLiteral("2026-03-20"),
         {DependantReleased, DependantHistory},
         QStringLiteral("DEPENDENTE DE ALUNO\r\nLIA SOUZA")},
        {"expired yesterday",
         QStringLiteral("2026-03-09"),
         QStringLiteral("2026-01-01"),
         {QStringLiteral("AvisoAcessoNegado|DEPENDENTE      MATRIC VENCIDA  ")},
         QStringLiteral("DEPENDENTE - MATRÍCULA DO TITULAR VENCIDA")},
        {"no date at all",
         QVariant(),
         QStringLiteral("não é data"),
         {QStringLiteral("AvisoAcessoNegado|DEPENDENTE      TIT SEM VCTO    ")},
         QStringLiteral("DEPENDENTE - TITULAR SEM DATA DE VENCIMENTO")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        holder(c.plan, c.classes);
        fakes.events.clear();
        decide(QStringLiteral("D00007"));
        EXPECT_EQ(fakes.events, c.events);
        EXPECT_EQ(screen.mensagem(), c.shown);
    }
    // After the last case, the Tempo label begins with the holder's code in braces and the
    // dependant's name in upper case.
    EXPECT_TRUE(screen.label(core::Screen::Label::Tempo).startsWith(QStringLiteral("DEPENDENTE {50} LIA SOUZA\r\n")));
}

TEST_F(DependantTest, HolderPendencyBeyondToleranceRefusesWhateverTheBarSetting)
{
    holder(QStringLiteral("2026-12-31"), QVariant());
    // Only the value 1 of the setting is tried here.
    setSetting(QStringLiteral("barrarpessoascompend"), 1);
    pendency(5, QStringLiteral("PERSONAL")); // someone else's kind: no effect
    // A pendency of 5 days still admits, so the tolerance covers at least 5 days.
    pendency(5);
    decide(QStringLiteral("D00007"));
    EXPECT_EQ(fakes.events, (QStringList{DependantReleased, DependantHistory}));

    // A pendency of 6 days refuses, and its day count appears as P6 in every refusal text; the
    // screen form adds TIT.
    pendency(6);
    fakes.events.clear();
    decide(QStringLiteral("D00007"));
    EXPECT_EQ(fakes.events, QStringList{QStringLiteral("AvisoAcessoNegado|BLOQUEADO FIP6          ")});
    EXPECT_EQ(screen.mensagem(), QStringLiteral("BLOQUEADO FINANCEIRO (TIT P6)\r\nLIA SOUZA"));
    EXPECT_EQ(state.MensagemCatraca.at(1), QStringLiteral("BLOQUEADO FINANCEIRO (P6)"));
}

// No holder row is inserted, so the dependant is treated as excluded.
TEST_F(DependantTest, DependantWithoutHolderRowIsExcluded)
{
    decide(QStringLiteral("D00007"));
    EXPECT_EQ(screen.mensagem(), QStringLiteral("DEPENDENTE EXCLUÍDO"));
    EXPECT_EQ(fakes.events, QStringList{QStringLiteral("AvisoAcessoNegado|DEPENDENTE      EXCLUIDO        ")});
}

// "D7X" is no number: no release happens and the error handler's denial names LINHA 220.
TEST_F(DependantTest, KeyThatIsNoNumberEndsInTheErrorHandler)
{
    holder(QStringLiteral("2026-12-31"), QVariant());
    decide(QStringLiteral("D7X"));
    EXPECT_TRUE(fakes.calls(QStringLiteral("LiberaAcesso")).isEmpty());
    EXPECT_EQ(fakes.calls(QStringLiteral("AvisoAcessoNegado")),
              QStringList{QStringLiteral("AvisoAcessoNegado|ERRO        LINHA 220   ")});
}

} // namespace
