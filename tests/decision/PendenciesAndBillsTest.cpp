/*
 * Tests the pendency and bill stage for member 123. Helpers insert pendência and boletos rows
 * dated a number of days back, and barred() runs VerificaPendenciasBoletos alone, treating Ended
 * as a bar. The tolerance comes from tempoextrapend, and the stage runs only when
 * barrarpessoascompend reads false. Whole decisions check the denial's history, log, turnstile
 * text and screen messages.
 */
#include "DecisionFixture.h"

#include "core/database/Database.h"
#include "decision/PendenciesAndBills.h"

using namespace decision_tests;
using decision::StageResult;

namespace {

const QString PendencyStatus = QStringLiteral("Verificando pendências, aguarde...");
const QString BillStatus = QStringLiteral("Verificando boletos, aguarde...");

class PendenciesAndBillsTest : public DecisionTest
{
protected:
    PendenciesAndBillsTest()
    {
        db.insert(QStringLiteral("acesso"), {{QStringLiteral("Tipo"), QStringLiteral("ALUNO")},
                                             {QStringLiteral("código"), 123},
                                             {QStringLiteral("Nome"), QStringLiteral("Maria Aparecida Souza")}});
    }

    // The pendency is dated daysAgo before Today, so a negative count dates it in the future.
    void pendency(int daysAgo, const QString &tipo = QStringLiteral("ALUNO")) const
    {
        db.insert(QStringLiteral("pendência"), {{QStringLiteral("codigo"), 123},
                                                {QStringLiteral("tipo"), tipo},
                                                {QStringLiteral("Data"), core::sqlDate(Today.addDays(-daysAgo))}});
    }
    // An open bill of member 123 due daysAgo days ago; `changes` overrides columns.
    void bill(int daysAgo, const testing_support::Row &changes = {}) const
    {
        // All six settled flags default to 0. Overrides only replace listed columns, so a column
        // missing from these defaults is dropped without notice.
        testing_support::Row row = {{QStringLiteral("pago"), 0},
                                    {QStringLiteral("cancelado"), 0},
                                    {QStringLiteral("pagonobanco"), 0},
                                    {QStringLiteral("baixado"), 0},
                                    {QStringLiteral("substituido"), 0},
                                    {QStringLiteral("trocaporpendencia"), 0},
                                    {QStringLiteral("tipotitular"), QStringLiteral("ALUNO")},
                                    {QStringLiteral("codigotitular"), 123},
                                    {QStringLiteral("vctooriginal"), core::sqlDate(Today.addDays(-daysAgo))}};
        for (const auto &[column, value] : changes) {
            for (auto &cell : row) {
                if (cell.first == column)
                    cell.second = value;
            }
        }
        db.insert(QStringLiteral("boletos"), row);
    }
    static void clearDebts()
    {
        core::runQuery(QStringLiteral("DELETE FROM \"pendência\""));
        core::runQuery(QStringLiteral("DELETE FROM boletos"));
    }
    bool barred()
    {
        decision::DecisionRun run = runOn(acessoRow(123));
        run.at(420);
        return decision::VerificaPendenciasBoletos(run) == StageResult::Ended;
    }
};

// A pendency bars only when older than the tolerance: 11 days against 10 bars, while 10 or 9 do
// not. With no tolerance, yesterday bars and today does not. With several, the oldest decides, so
// 30 days bars despite 2 and 5.
TEST_F(PendenciesAndBillsTest, OldestPendencyAgainstTheTolerance)
{
    struct Case
    {
        const char *what;
        int tolerance;
        QList<int> daysAgo;
        bool barred;
    };
    const QList<Case> cases = {
        {"no tolerance, yesterday", 0, {1}, true},    {"no tolerance, today", 0, {0}, false},
        {"exactly the tolerance", 10, {10}, false},   {"one day beyond", 10, {11}, true},
        {"one day inside", 10, {9}, false},           {"dated in the future", 0, {-3}, false},
        {"the oldest decides", 10, {2, 30, 5}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        clearDebts();
        setSetting(QStringLiteral("tempoextrapend"), c.tolerance);
        for (int days : c.daysAgo)
            pendency(days);
        EXPECT_EQ(barred(), c.barred);
    }
}

// Bills bar one day earlier than pendencies. A bill due exactly the tolerance ago bars (10 against
// 10), and with no tolerance a bill due today bars while one due tomorrow does not.
TEST_F(PendenciesAndBillsTest, OpenBillAgainstTheTolerance)
{
    struct Case
    {
        const char *what;
        int tolerance;
        int dueDaysAgo;
        bool barred;
    };
    const QList<Case> cases = {
        {"no tolerance, due today", 0, 0, true},
        {"no tolerance, due tomorrow", 0, -1, false},
        {"due exactly the tolerance ago", 10, 10, true},
        {"one day inside", 10, 9, false},
        {"one day beyond", 10, 11, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        clearDebts();
        setSetting(QStringLiteral("tempoextrapend"), c.tolerance);
        bill(c.dueDaysAgo);
        EXPECT_EQ(barred(), c.barred);
    }
}

// A bill 400 days overdue still does not bar when any one settled flag is set, when it belongs to
// another holder type or code, or when it has no due date. A pendency of another type does not bar
// either.
TEST_F(PendenciesAndBillsTest, SettledOrForeignBillsNeverBar)
{
    const QList<testing_support::Row> settled = {
        {{QStringLiteral("pago"), 1}},
        {{QStringLiteral("cancelado"), 1}},
        {{QStringLiteral("pagonobanco"), 1}},
        {{QStringLiteral("baixado"), 1}},
        {{QStringLiteral("substituido"), 1}},
        {{QStringLiteral("trocaporpendencia"), 1}},
        {{QStringLiteral("tipotitular"), QStringLiteral("PERSONAL")}},
        {{QStringLiteral("codigotitular"), 124}},
        {{QStringLiteral("vctooriginal"), QVariant()}},
    };
    for (const testing_support::Row &changes : settled) {
        SCOPED_TRACE(changes.front().first.toStdString());
        clearDebts();
        bill(400, changes);
        EXPECT_FALSE(barred());
    }
    pendency(400, QStringLiteral("PERSONAL"));
    EXPECT_FALSE(barred());
}

TEST_F(PendenciesAndBillsTest, UnsetFlagsLeaveABillOpen)
{
    const QVariant null;
    // Null flags count as not settled, and so do flags left out of the insert below.
    bill(400, {{QStringLiteral("pago"), null},
               {QStringLiteral("cancelado"), null},
               {QStringLiteral("pagonobanco"), null},
               {QStringLiteral("baixado"), null},
               {QStringLiteral("substituido"), null},
               {QStringLiteral("trocaporpendencia"), null}});
    EXPECT_TRUE(barred());

    clearDebts(); // a bill written without its flags
    db.insert(QStringLiteral("boletos"), {{QStringLiteral("tipotitular"), QStringLiteral("ALUNO")},
                                          {QStringLiteral("codigotitular"), 123},
                                          {QStringLiteral("vctooriginal"), core::sqlDate(Today.addDays(-400))}});
    EXPECT_TRUE(barred());
}

TEST_F(PendenciesAndBillsTest, SkippedUnlessTheBarSettingReadsFalse)
{
    pendency(400);
    bill(400);
    // Both 1 and null skip the stage entirely, with no status message shown.
    for (const QVariant &setting : {QVariant(1), QVariant()}) {
        setSetting(QStringLiteral("barrarpessoascompend"), setting);
        screen.messages.clear();
        EXPECT_FALSE(barred());
        EXPECT_TRUE(screen.messages.isEmpty());
    }
}

// With both debts present, the pendency is found first. The turnstile text is two 12-character
// fields, Bloqueado and P1, where 1 is the pendency's age in days. The screen shows the name below
// it.
TEST_F(PendenciesAndBillsTest, PendencyDenialCarriesTheAgeInsteadOfTheName)
{
    setSetting(QStringLiteral("tempoextrapend"), 0);
    pendency(1);
    bill(30);
    decide(QStringLiteral("A00123"));
    EXPECT_EQ(fakes.events, (QStringList{QStringLiteral("GravaHistorico|Aluno barrado por pendência|123||"),
                                         QStringLiteral("EnviaLog|Aluno barrado por pendência : Maria Aparecida Souza"),
                                         QStringLiteral("AvisoAcessoNegado|Bloqueado   P1          ")}));
    EXPECT_EQ(state.MensagemCatraca.at(1), QStringLiteral("Bloqueado (P1)"));
    EXPECT_EQ(screen.messageTexts().mid(2),
              (QStringList{PendencyStatus, QStringLiteral("Bloqueado (P1)\r\nMaria Aparecida Souza")}));
}

// A pendency dated today passes with no tolerance, so the bill bars. The custom message gets a (B)
// suffix, and the turnstile text is its first 12 characters followed by the name's first 12.
TEST_F(PendenciesAndBillsTest, BillDenialCarriesTheName)
{
    setSetting(QStringLiteral("tempoextrapend"), 0);
    snapshot.MensagemBarradoPendencia = QStringLiteral("EM ATRASO COM A ACADEMIA");
    pendency(0);
    bill(0);
    decide(QStringLiteral("A00123"));
    EXPECT_EQ(fakes.events,
              (QStringList{QStringLiteral("GravaHistorico|Aluno barrado por boleto vencido|123||"),
                           QStringLiteral("EnviaLog|Aluno barrado por boleto vencido : Maria Aparecida Souza"),
                           QStringLiteral("AvisoAcessoNegado|EM ATRASO COMaria Aparec")}));
    EXPECT_EQ(state.MensagemCatraca.at(1), QStringLiteral("EM ATRASO COM A ACADEMIA (B)"));
    EXPECT_EQ(screen.messageTexts().mid(2),
              (QStringList{PendencyStatus, BillStatus,
                           QStringLiteral("EM ATRASO COM A ACADEMIA (B)\r\nMaria Aparecida Souza")}));
}

// A null tolerance lets the pendency check pass, then fails the bill check with the
// invalid-use-of-null error. That error reaches the screen and the turnstile, and no history is
// written.
TEST_F(PendenciesAndBillsTest, NullToleranceLetsPendenciesPassAndFailsAtTheBills)
{
    setSetting(QStringLiteral("tempoextrapend"), QVariant());
    pendency(400);
    decide(QStringLiteral("A00123"));
    EXPECT_TRUE(fakes.calls(QStringLiteral("GravaHistorico")).isEmpty());
    EXPECT_EQ(fakes.calls(QStringLiteral("AvisoAcessoNegado")),
              QStringList{QStringLiteral("AvisoAcessoNegado|ERRO        LINHA 425   ")});
    EXPECT_EQ(screen.messages.last().text,
              QStringLiteral("ERRO 94 - Uso inválido de Null (TEMPOEXTRAPEND). na linha 425"));
}

} // namespace
