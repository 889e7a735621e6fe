/*
 * Tests the bar checks: VerificaBloqueiosAluno on the member path and VerificaBloqueiosVisitante
 * on the NotFound path. It also tests LeBloqueioDiasDCC, which reads the DCC waiting days. bar
 * inserts pessoasbarradas rows, leave inserts LogLicenca rows, and dccDays replaces the
 * configurações_2 row. Each case clears bars and leaves first, and the DCC cases fix core::Clock
 * to a chosen moment. Member 123 is checked on both paths through the same rows, and member 77 is
 * found only in alunos.
 */
#include "DecisionFixture.h"

#include "core/Clock.h"
#include "core/database/Database.h"
#include "decision/MemberBars.h"

using namespace decision_tests;
using decision::StageResult;

namespace {

const QString Nome = QStringLiteral("Maria Aparecida Souza");

// Member 123 is in acesso and in alunos; member 77 only in alunos.
class MemberBarsTest : public DecisionTest
{
protected:
    MemberBarsTest()
    {
        db.insert(QStringLiteral("acesso"), {{QStringLiteral("Tipo"), QStringLiteral("ALUNO")},
                                             {QStringLiteral("código"), 123},
                                             {QStringLiteral("Nome"), Nome}});
        db.insert(QStringLiteral("alunos"), {{QStringLiteral("Codigo"), 123}, {QStringLiteral("Nome"), Nome}});
        db.insert(QStringLiteral("alunos"),
                  {{QStringLiteral("Codigo"), 77}, {QStringLiteral("Nome"), QStringLiteral("Joana Prado")}});
    }

    // licenca defaults to 0, which the leave tests show is not a leave bar. Data defaults to Null,
    // which the DCC tests show always bars.
    void bar(qint64 codigo, const QVariant &motivo, const QVariant &licenca = 0, const QVariant &data = {}) const
    {
        db.insert(QStringLiteral("pessoasbarradas"), {{QStringLiteral("tipo"), QStringLiteral("ALUNO")},
                                                      {QStringLiteral("código"), codigo},
                                                      {QStringLiteral("motivo"), motivo},
                                                      {QStringLiteral("licenca"), licenca},
                                                      {QStringLiteral("Data"), data}});
    }
    void leave(qint64 codigo, int valido, const QDate &dataLic) const
    {
        db.insert(QStringLiteral("LogLicenca"), {{QStringLiteral("codaluno"), codigo},
                                                 {QStringLiteral("valido"), valido},
                                                 {QStringLiteral("data_lic"), core::sqlDate(dataLic)}});
    }
    // The settings table is emptied first so the check reads exactly one BloqueioDiasDCC value.
    void dccDays(const QVariant &days) const
    {
        core::runQuery(QStringLiteral("DELETE FROM \"configurações_2\""));
        db.insert(QStringLiteral("configurações_2"), {{QStringLiteral("BloqueioDiasDCC"), days}});
    }
    static void clearBars()
    {
        core::runQuery(QStringLiteral("DELETE FROM pessoasbarradas"));
        core::runQuery(QStringLiteral("DELETE FROM LogLicenca"));
    }

    // Member 123 on the member path and on the not-found path.
    bool memberBarred()
    {
        decision::DecisionRun run = runOn(acessoRow(123));
        return decision::VerificaBloqueiosAluno(run) == StageResult::Ended;
    }
    bool visitorBarred()
    {
        // The row is found by an inline filter on 123, so the visitor path always checks member
        // 123 whatever bar rows exist.
        state.RsAluno = decision::TableRow::first(QStringLiteral("alunos"), QStringLiteral("Codigo = 123"), {});
        decision::DecisionRun run(services, state);
        run.setPath(decision::DecisionRun::Path::NotFound);
        return decision::VerificaBloqueiosVisitante(run) == StageResult::Ended;
    }
};

TEST_F(MemberBarsTest, NoBarLetsTheMemberOnWithTheStatusTextOnly)
{
    // A bar of member 77 must not touch member 123 on either path. The only output allowed is the
    // status message, with its style and pin flag.
    bar(77, QStringLiteral("outro aluno"));
    EXPECT_FALSE(memberBarred());
    EXPECT_FALSE(visitorBarred());
    EXPECT_TRUE(fakes.events.isEmpty());
    ASSERT_EQ(screen.messages.size(), 1);
    EXPECT_EQ(screen.messages.at(0).text, QStringLiteral("Verificando bloqueios, aguarde..."));
    EXPECT_EQ(screen.messages.at(0).style, QStringLiteral("14211288"));
    EXPECT_TRUE(screen.messages.at(0).keepPin);
}

TEST_F(MemberBarsTest, AValidLeaveLiftsALeaveBarOnTheMemberPathOnly)
{
    struct Case
    {
        const char *what;
        QVariant licenca;
        qint64 leaveOf;
        int valido;
        QDate dataLic;
        bool memberBarred;
    };
    // A leave lifts the bar only when all of these hold: licenca is 1, and a valid leave of the
    // same member runs past today. A leave ending today, an invalid one, another member's, licenca
    // 0 or a Null licenca all leave the member barred. The visitor path stays barred in every
    // case.
    const QList<Case> cases = {
        {"valid leave until tomorrow", 1, 123, 1, Today.addDays(1), false},
        {"leave ending today", 1, 123, 1, Today, true},
        {"leave ended yesterday", 1, 123, 1, Today.addDays(-1), true},
        {"leave not valid", 1, 123, 0, Today.addDays(1), true},
        {"leave of another member", 1, 77, 1, Today.addDays(1), true},
        {"bar not of a leave", 0, 123, 1, Today.addDays(1), true},
        {"leave flag Null", QVariant(), 123, 1, Today.addDays(1), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        clearBars();
        bar(123, QStringLiteral("licença"), c.licenca);
        leave(c.leaveOf, c.valido, c.dataLic);
        EXPECT_EQ(memberBarred(), c.memberBarred);
        EXPECT_TRUE(visitorBarred());
    }
}

TEST_F(MemberBarsTest, DccBarWaitsItsDaysCountedFromTheStoredMoment)
{
    // The cases store texts such as "abc" and dates as strings, which only SQLite accepts in these
    // columns.
    if (testing_support::TestDatabase::onServer())
        GTEST_SKIP() << "SQLite only: its values are texts an INT column of the server refuses";
    struct Case
    {
        const char *what;
        QString motivo;
        QVariant data;
        QVariant days;
        QDateTime now;
        bool barred;
    };
    const QString dcc = QStringLiteral("BLOQUEADO POR DCC [cartão recusado]");
    const QString march1 = QStringLiteral("2026-03-01");
    const QString march1At14 = QStringLiteral("2026-03-01 14:00:00");
    const auto at = [](int day, int hour, int minute) { return QDateTime(QDate(2026, 3, day), QTime(hour, minute)); };
    // Take a bar stored on day 1 with 5 days. It is lifted through day 5 at 23:59 and bars from
    // day 6 at 00:00. Stored at 14:00, the sum ends on day 6 at 14:00, so all of day 6 stays
    // inside and the bar starts on day 7. Zero days bars from its own date but not the day before.
    // Non-numeric days and 40000 bar on day 1 or 2. The prefix is matched after blanks and in any
    // case, but only with the bracket.
    const QList<Case> cases = {
        {"last day inside", dcc, march1, 5, at(5, 23, 59), false},
        {"first day after", dcc, march1, 5, at(6, 0, 0), true},
        {"time of day carries into the sum", dcc, march1At14, 5, at(6, 23, 59), false},
        {"day after the timed sum", dcc, march1At14, 5, at(7, 0, 0), true},
        {"no days: bars on its own date", dcc, march1, 0, at(1, 8, 0), true},
        {"no days: not before its date", dcc, march1, 0, QDateTime(QDate(2026, 2, 28), QTime(23, 59)), false},
        {"days not numeric", dcc, march1, QStringLiteral("abc"), at(1, 8, 0), true},
        {"days beyond 16 bits", dcc, march1, 40000, at(2, 8, 0), true},
        {"Null Data bars", dcc, QVariant(), 5, at(2, 8, 0), true},
        {"prefix in lower case after blanks", QStringLiteral("   bloqueado por dcc [x]"), march1, 5, at(3, 8, 0),
         false},
        {"prefix words without the bracket", QStringLiteral("BLOQUEADO POR DCC x"), march1, 5, at(3, 8, 0), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        clearBars();
        // The clock is fixed before the check, so the day sums are measured from a known now.
        core::Clock::setFixed(c.now);
        dccDays(c.days);
        bar(123, c.motivo, 0, c.data);
        EXPECT_EQ(memberBarred(), c.barred);
        EXPECT_EQ(visitorBarred(), c.barred);
    }
}

TEST_F(MemberBarsTest, DccDaysSetting)
{
    if (testing_support::TestDatabase::onServer())
        GTEST_SKIP() << "SQLite only: its values are texts an INT column of the server refuses";
    struct Case
    {
        const char *what;
        QVariant stored;
        qint16 days;
    };
    // A number is taken as is. A padded numeric text is trimmed, so " 7 " gives 7. "2.5" rounds to
    // the even 2. Null, a text with words, and 32768 give 0, while 32767, the largest 16-bit
    // value, is kept.
    const QList<Case> cases = {
        {"number", 5, 5},
        {"text of a number", QStringLiteral(" 7 "), 7},
        {"negative", -3, -3},
        {"rounded to even", QStringLiteral("2.5"), 2},
        {"Null", QVariant(), 0},
        {"not a number", QStringLiteral("5 dias"), 0},
        {"beyond 16 bits", 32768, 0},
        {"16-bit limit", 32767, 32767},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        dccDays(c.stored);
        EXPECT_EQ(decision::LeBloqueioDiasDCC(), c.days);
    }
    // An empty settings table and a missing one both give 0 rather than failing.
    core::runQuery(QStringLiteral("DELETE FROM \"configurações_2\""));
    EXPECT_EQ(decision::LeBloqueioDiasDCC(), 0);
    core::runQuery(QStringLiteral("DROP TABLE \"configurações_2\""));
    EXPECT_EQ(decision::LeBloqueioDiasDCC(), 0);
}

TEST_F(MemberBarsTest, TheFirstRowStillBarringIsTheOneShown)
{
    // The leave bar is lifted by a valid leave 30 days ahead, so the second row, not the first
    // inserted, is the one reported. Its reason is uppercased after the "BI: " prefix. The notice
    // pads "BI" with 10 blanks to 12 characters.
    bar(123, QStringLiteral("licença médica"), 1);
    leave(123, 1, Today.addDays(30));
    bar(123, QStringLiteral("comportamento inadequado"));
    decide(QStringLiteral("A00123"));
    EXPECT_EQ(fakes.events,
              (QStringList{QStringLiteral("GravaHistorico|Aluno barrado incondicionalmente|123||"),
                           QStringLiteral("EnviaLog|Aluno barrado incondicionalmente : Maria Aparecida Souza"),
                           QStringLiteral("AvisoAcessoNegado|BI          Maria Aparec")}));
    EXPECT_EQ(state.MensagemCatraca.at(1), QStringLiteral("BI: COMPORTAMENTO INADEQUADO"));
    EXPECT_EQ(screen.messages.last().text, QStringLiteral("BI: COMPORTAMENTO INADEQUADO\r\nMaria Aparecida Souza"));
    EXPECT_EQ(screen.messages.last().style, QString());
}

TEST_F(MemberBarsTest, NullReasonShowsThePrefixAlone)
{
    // A Null reason leaves the turnstile text as the bare prefix.
    bar(123, QVariant());
    EXPECT_TRUE(memberBarred());
    EXPECT_EQ(state.MensagemCatraca.at(1), QStringLiteral("BI: "));
}

TEST_F(MemberBarsTest, MemberFoundOnlyInAlunosIsBarredDespiteAValidLeave)
{
    // Member 77 exists only in alunos and so goes the NotFound path, where even a valid leave does
    // not lift a leave bar. The reason "licença" is shown uppercased, and the notice pads "Joana
    // Prado" to 12 characters.
    bar(77, QStringLiteral("licença"), 1);
    leave(77, 1, Today.addDays(10));
    decide(QStringLiteral("A00077"));
    EXPECT_EQ(fakes.events, (QStringList{QStringLiteral("GravaHistorico|Aluno barrado incondicionalmente|77||"),
                                         QStringLiteral("EnviaLog|Aluno barrado incondicionalmente : Joana Prado"),
                                         QStringLiteral("AvisoAcessoNegado|BI          Joana Prado ")}));
    EXPECT_EQ(state.MensagemCatraca.at(1), QStringLiteral("BI: LICENÇA"));
    EXPECT_EQ(screen.messages.last().text, QStringLiteral("BI: LICENÇA\r\nJoana Prado"));
}

} // namespace
