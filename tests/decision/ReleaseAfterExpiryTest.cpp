/*
 * Checks the manual release after expiry and the visitor quota in the turnstile decision. A row in
 * "AcessoApósVcto" whose senha is the key taken from the typed identification lets an expired
 * member through once. That can happen at the plan-class matrix, at the facility check or at the
 * end of the not-found path. The member window's deletion of that row turns the next attempt into
 * a denial. The fixture's fakes record each call as a "name|args" event. Tests drive one decision
 * stage and check the event order, the screen and turnstile texts and the rows left behind.
 */
#include "EnrolmentFixture.h"

#include "decision/FacilityCases.h"
#include "decision/ReleaseAfterExpiry.h"
#include "decision/PlanClassMatrix.h"

#include <ctime>

using namespace decision_tests;
using decision::StageResult;

namespace {

// Local time in the given zone while it lives, whatever the machine's zone.
class LocalTimeZone
{
public:
    // The old value and whether TZ was set at all are both captured before it is overwritten, so
    // the destructor can tell an empty TZ from an absent one.
    explicit LocalTimeZone(const char *zone) : m_saved(qgetenv("TZ")), m_wasSet(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        // tzset makes the C library reread TZ; without it, local-time conversions would keep the
        // zone loaded earlier.
        tzset();
    }
    ~LocalTimeZone()
    {
        // An unset TZ is unset again rather than set to the saved empty value, which would not
        // mean the same as no TZ.
        if (m_wasSet)
            qputenv("TZ", m_saved);
        else
            qunsetenv("TZ");
        tzset();
    }
    // Copying is barred so that exactly one object restores the zone.
    LocalTimeZone(const LocalTimeZone &) = delete;
    LocalTimeZone &operator=(const LocalTimeZone &) = delete;

private:
    QByteArray m_saved;
    bool m_wasSet;
};

// Not-found tests read member 45 added here; the member sites instead use the run from memberRun,
// whose code shows as 123 in the events.
class ReleaseAfterExpiryTest : public EnrolmentTest
{
protected:
    ReleaseAfterExpiryTest()
    {
        db.insert(QStringLiteral("alunos"),
                  {{QStringLiteral("Codigo"), 45}, {QStringLiteral("Nome"), QStringLiteral("Bia")}});
        // The member window deletes the row it showed.
        fakes.duringModal = [this] {
            // The row is found by the senha held in state.RsAcessoManual, so only the row the
            // decision read goes. Its removal turns the second attempt in each test into a denial.
            core::runQuery(QStringLiteral("DELETE FROM \"AcessoApósVcto\" WHERE senha = ?"),
                           {state.RsAcessoManual.value(QStringLiteral("senha"))});
        };
    }
    void grantManualRelease(const QString &senha, int nrodoacesso = 1) const
    {
        // Each call adds a new row; nrodoacesso defaults to 1, and a second grant can pass another
        // number to be told apart.
        db.insert(QStringLiteral("AcessoApósVcto"), {{QStringLiteral("senha"), senha},
                                                     {QStringLiteral("Nome"), QStringLiteral("Liberado")},
                                                     {QStringLiteral("nrodoacesso"), nrodoacesso}});
    }
    // Site 1: the plan-class matrix with plan and classes expired beyond grace.
    StageResult atMatrix(const QString &identification)
    {
        decision::DecisionRun run = memberRun(identification);
        // Against atFacility the first two fields and the third are swapped; the date is what the
        // release text shows after VENC.
        run.enrolment() = {QStringLiteral("3"), QStringLiteral("3"), QStringLiteral("1"), QStringLiteral("20/03/2026")};
        return decision::DecideSituacaoPlanoTurma(run);
    }
    // Site 2: facility expired beyond grace, no plan nor classes.
    StageResult atFacility(const QString &identification)
    {
        decision::DecisionRun run = memberRun(identification);
        run.enrolment() = {QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("20/03/2026")};
        return decision::DecideSituacaoAmbiente(run);
    }
    // Site 3: the end of the not-found path for alunos row 45.
    StageResult atNotFound(const QString &identification)
    {
        // RsAluno is loaded directly because this site has no member run; the literal filter
        // always reads row 45.
        state.RsAluno = decision::TableRow::first(QStringLiteral("alunos"), QStringLiteral("Codigo = 45"), {});
        decision::DecisionRun run(services, state);
        run.setPath(decision::DecisionRun::Path::NotFound);
        run.setIdentification(identification);
        return decision::DecideMatriculasVisitante(run);
    }
};

TEST_F(ReleaseAfterExpiryTest, KeyTakesANumericIdentificationWhole)
{
    // A leading letter and then leading zeros are dropped ("A00123" gives "123", "a00007" gives
    // "7"). Digits keep their value whole ("912" stays "912"), and a lone letter gives a null key.
    const QList<QPair<QString, QString>> cases = {
        {QStringLiteral("A00123"), QStringLiteral("123")},
        {QStringLiteral("a00007"), QStringLiteral("7")},
        {QStringLiteral("000123"), QStringLiteral("123")},
        {QStringLiteral("912"), QStringLiteral("912")},
        {QStringLiteral("407"), QStringLiteral("407")},
        {QStringLiteral("7"), QStringLiteral("7")},
        {QStringLiteral("A"), QString()},
    };
    for (const auto &[identification, key] : cases)
        EXPECT_EQ(decision::ChaveAcessoManual(identification), key) << identification.toStdString();
}

TEST_F(ReleaseAfterExpiryTest, MemberSitesReleaseOnceThenDeny)
{
    // Both member sites go through the same script, so the release-then-deny sequence must hold
    // the same way at each.
    const QList<std::function<StageResult(const QString &)>> sites = {
        [this](const QString &identification) { return atMatrix(identification); },
        [this](const QString &identification) { return atFacility(identification); }};
    for (const auto &site : sites) {
        // History and events are reset before each attempt so the second one is judged by the
        // missing row, not cut short by the repeated-access block the first one set off.
        forgetLastAccesses();
        fakes.events.clear();
        grantManualRelease(QStringLiteral("123"));
        EXPECT_EQ(site(QStringLiteral("A00123")), StageResult::Ended);
        // nrodoacesso is read from the row the decision kept in state, since the table row is gone
        // by now.
        EXPECT_EQ(state.RsAcessoManual.text(QStringLiteral("nrodoacesso")), QStringLiteral("1"));
        // Release comes first, with the expiry date, then verificaAcessoManual opens the window
        // with the border toggled around showModal. History and log follow only after the window
        // closed, when duringModal has already deleted the row.
        EXPECT_EQ(
            fakes.events,
            (QStringList{QStringLiteral("VerificarPrescricoes|123"),
                         QStringLiteral("LiberaAcesso|Ana Maria       VENC. 20/03/2026|0"),
                         QStringLiteral("verificaAcessoManual"), QStringLiteral("LblBorda|0"),
                         QStringLiteral("showModal"), QStringLiteral("LblBorda|1"),
                         QStringLiteral("GravaHistorico|Acesso de aluno liberado manualmente após vencimento|123||"),
                         QStringLiteral("EnviaLog|Acesso de aluno liberado manualmente após vencimento : Ana Maria")}));

        forgetLastAccesses();
        fakes.events.clear();
        // No grant is added: the first window deleted the row, so this attempt is the plain expiry
        // denial with no LiberaAcesso.
        EXPECT_EQ(site(QStringLiteral("A00123")), StageResult::Ended);
        EXPECT_EQ(fakes.events,
                  (QStringList{QStringLiteral("GravaHistorico|Aluno barrado por matrícula vencida|123||"),
                               QStringLiteral("EnviaLog|Acesso de aluno barrado por matrícula vencida : Ana Maria"),
                               QStringLiteral("AvisoAcessoNegado|Matrícula VeAna Maria   ")}));
        EXPECT_EQ(screen.mensagem(), QStringLiteral("MATRÍCULA VENCIDA !\r\nANA MARIA"));
        EXPECT_EQ(state.MensagemCatraca.at(1), QStringLiteral("Matrícula Vencida !"));
    }
}

TEST_F(ReleaseAfterExpiryTest, APinNeverMatchesTheRowOfItsLastDigits)
{
    grantManualRelease(QStringLiteral("12")); // another person's row
    // Key 912 must not match senha 12, which is only its last digits, so this is a plain denial.
    atFacility(QStringLiteral("912"));
    EXPECT_TRUE(fakes.calls(QStringLiteral("LiberaAcesso")).isEmpty());
    EXPECT_EQ(fakes.calls(QStringLiteral("GravaHistorico")),
              QStringList{QStringLiteral("GravaHistorico|Aluno barrado por matrícula vencida|123||")});

    grantManualRelease(QStringLiteral("912"));
    fakes.events.clear();
    // With its own row granted, the matrix site opens the manual window exactly once, and deleting
    // by senha leaves the other person's row 12 in place.
    atMatrix(QStringLiteral("912"));
    EXPECT_EQ(fakes.calls(QStringLiteral("verificaAcessoManual")).size(), 1);
    EXPECT_EQ(valueOf(QStringLiteral("SELECT count(*) FROM \"AcessoApósVcto\" WHERE senha = '12'")),
              QStringLiteral("1"));
}

TEST_F(ReleaseAfterExpiryTest, RepeatedAccessRefusalKeepsTheRow)
{
    grantManualRelease(QStringLiteral("123"));
    // The first release stamps the access, and its window deletes the first row.
    atMatrix(QStringLiteral("A00123"));
    grantManualRelease(QStringLiteral("123"), 2);
    fakes.events.clear();
    atMatrix(QStringLiteral("A00123")); // within the repeated-access block
    // Refused by the repeated-access block, the stage never reaches the manual check, so the
    // second grant is neither shown nor deleted and keeps nrodoacesso 2.
    EXPECT_TRUE(fakes.calls(QStringLiteral("verificaAcessoManual")).isEmpty());
    EXPECT_EQ(valueOf(QStringLiteral("SELECT nrodoacesso FROM \"AcessoApósVcto\"")), QStringLiteral("2"));
}

TEST_F(ReleaseAfterExpiryTest, NotFoundPathWithEnrolmentsReleasesAsVisitorOrDeniesExpired)
{
    // An enrolment row for member 45 is what makes this a not-found member with enrolments rather
    // than a plain visitor.
    db.insert(QStringLiteral("matrículas"), {{QStringLiteral("codaluno"), 45}});
    grantManualRelease(QStringLiteral("45"));
    EXPECT_EQ(atNotFound(QStringLiteral("A00045")), StageResult::Ended);
    // Here the release is labelled VISITANTE instead of carrying an expiry date, and no
    // prescription check precedes it.
    EXPECT_EQ(fakes.events,
              (QStringList{QStringLiteral("LiberaAcesso|Bia             VISITANTE       |0"),
                           QStringLiteral("verificaAcessoManual"), QStringLiteral("LblBorda|0"),
                           QStringLiteral("showModal"), QStringLiteral("LblBorda|1"),
                           QStringLiteral("GravaHistorico|Acesso manual de aluno com matrícula vencida|45||"),
                           QStringLiteral("EnviaLog|Acesso manual de aluno com matrícula vencida : Bia")}));
    // This release writes no access stamp.
    EXPECT_EQ(valueOf(QStringLiteral("SELECT count(*) FROM LogAcesso")), QStringLiteral("0"));

    fakes.events.clear();
    atNotFound(QStringLiteral("A00045"));
    EXPECT_EQ(fakes.events, (QStringList{QStringLiteral("GravaHistorico|Aluno barrado por matrícula vencida|45||"),
                                         QStringLiteral("EnviaLog|Aluno barrado por matrícula vencida : Bia"),
                                         QStringLiteral("AvisoAcessoNegado|Matrícula VeBia         ")}));
    // The turnstile text differs from the member sites' "Matrícula Vencida !" for the same expiry.
    EXPECT_EQ(state.MensagemCatraca.at(1), QStringLiteral("MATRIC VENCIDA"));
    EXPECT_EQ(screen.mensagem(), QStringLiteral("MATRÍCULA VENCIDA !\r\nBIA"));
}

TEST_F(ReleaseAfterExpiryTest, VisitorQuota)
{
    // A default QVariant stands for SQL NULL both in the cases and in the UPDATE.
    const QVariant null;
    const QString yearAgo = QStringLiteral("2025-03-10");
    struct Case
    {
        const char *name;
        QVariant visitas;
        int allowed;
        QVariant datacad;
        int days;
        bool admitted;
    };
    // Visits must stay below the allowed count, so 2 of 3 passes and 3 of 3 does not. NULL in
    // either column refuses. On the window's edge, a datacad with a time counts as later than the
    // same bare date.
    const QList<Case> cases = {
        {"below the limit", 2, 3, yearAgo, 0, true},
        {"at the limit", 3, 3, yearAgo, 0, false},
        {"no visits allowed", 0, 0, yearAgo, 0, false},
        {"visits Null", null, 3, yearAgo, 0, false},
        {"datacad Null", 0, 3, null, 0, false},
        {"registered beyond the days", 0, 3, QStringLiteral("2026-03-20"), 5, false},
        {"registered on the last day", 0, 3, QStringLiteral("2026-03-20"), 10, true},
        {"registered later that last day", 0, 3, QStringLiteral("2026-03-20 08:00:00"), 10, false},
        {"registered today with a time", 0, 3, QStringLiteral("2026-03-10 08:00:00"), 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both columns are rewritten on every case, so no case inherits the previous one's count.
        core::runQuery(QStringLiteral("UPDATE alunos SET visitas = ?, datacad = ? WHERE Codigo = 45"),
                       {c.visitas, c.datacad});
        snapshot.AcessosNaoMatriculados = c.allowed;
        snapshot.DiasNaoMatriculados = c.days;
        fakes.events.clear();
        EXPECT_EQ(atNotFound(QStringLiteral("A00045")), StageResult::Ended);
        if (c.admitted) {
            EXPECT_EQ(fakes.events,
                      (QStringList{QStringLiteral("LiberaAcesso|Bia             VISITANTE       |0"),
                                   QStringLiteral("verificaAvisosVisitante|Bia|"), QStringLiteral("LblBorda|0"),
                                   QStringLiteral("showModal"), QStringLiteral("LblBorda|1"),
                                   QStringLiteral("GravaHistorico|Acesso de aluno como visitante|45||"),
                                   QStringLiteral("EnviaLog|Acesso de aluno como visitante : Bia")}));
            // The in-memory row is raised together with the table, so the visitor window shows the
            // new count.
            EXPECT_EQ(state.RsAluno.text(QStringLiteral("visitas")),
                      QString::number(c.visitas.toInt() + 1)); // what the window shows
        } else {
            EXPECT_EQ(fakes.events,
                      (QStringList{QStringLiteral("GravaHistorico|Visitante barrado por visitas esgotadas|45||"),
                                   QStringLiteral("EnviaLog|Visitante barrado por visitas esgotadas : Bia"),
                                   QStringLiteral("AvisoAcessoNegado|VISIT ESG   Bia         ")}));
            EXPECT_EQ(screen.mensagem(), QStringLiteral("VISITAS ESGOTADAS!"));
            EXPECT_EQ(state.MensagemCatraca.at(1), QStringLiteral("VISITAS ESGOTADAS"));
        }
        // valueOf renders NULL as "Null", so a refused case with NULL visits expects that text
        // unchanged.
        const QString before = c.visitas.isNull() ? QStringLiteral("Null") : c.visitas.toString();
        EXPECT_EQ(valueOf(QStringLiteral("SELECT visitas FROM alunos WHERE Codigo = 45")),
                  c.admitted ? QString::number(c.visitas.toInt() + 1) : before);
    }
}

TEST_F(ReleaseAfterExpiryTest, LastVisitThenRefused)
{
    // With 2 of 3 visits, the first attempt is admitted and raises the count to 3; the second then
    // finds it at the limit.
    core::runQuery(QStringLiteral("UPDATE alunos SET visitas = 2, datacad = '2025-03-10' WHERE Codigo = 45"));
    snapshot.AcessosNaoMatriculados = 3;
    atNotFound(QStringLiteral("A00045"));
    EXPECT_EQ(fakes.calls(QStringLiteral("LiberaAcesso")).size(), 1);
    atNotFound(QStringLiteral("A00045"));
    EXPECT_EQ(fakes.calls(QStringLiteral("LiberaAcesso")).size(), 1);
    EXPECT_EQ(screen.mensagem(), QStringLiteral("VISITAS ESGOTADAS!"));
}

TEST_F(ReleaseAfterExpiryTest, NotFoundPathEndsInTheVisitorQuota)
{
    core::runQuery(QStringLiteral("UPDATE alunos SET visitas = 0, datacad = '2025-03-10' WHERE Codigo = 45"));
    snapshot.AcessosNaoMatriculados = 3;
    // decide runs the whole decision from the identification, not one stage, showing that the
    // not-found path reaches the quota: one history entry, visitas 0 to 1.
    decide(QStringLiteral("A00045"));
    EXPECT_EQ(fakes.calls(QStringLiteral("GravaHistorico")),
              QStringList{QStringLiteral("GravaHistorico|Acesso de aluno como visitante|45||")});
    EXPECT_EQ(valueOf(QStringLiteral("SELECT visitas FROM alunos WHERE Codigo = 45")), QStringLiteral("1"));
}

TEST_F(ReleaseAfterExpiryTest, VisitorRegisteredOnADayWithoutLocalMidnight)
{
    // Declared first so the zone holds for every call below and is restored only when the test
    // ends.
    const LocalTimeZone saoPaulo("America/Sao_Paulo"); // 4 November 2018 began at 01:00 there
    // At 10:00 on a registration date with no local 00:00, the visitor is still expected to be
    // admitted.
    setClock(QDate(2018, 11, 4), QTime(10, 0));
    core::runQuery(QStringLiteral("UPDATE alunos SET visitas = 0, datacad = '2018-11-04' WHERE Codigo = 45"));
    snapshot.AcessosNaoMatriculados = 3;
    decide(QStringLiteral("A00045"));
    EXPECT_EQ(fakes.calls(QStringLiteral("LiberaAcesso")),
              QStringList{QStringLiteral("LiberaAcesso|Bia             VISITANTE       |0")});
    EXPECT_EQ(fakes.calls(QStringLiteral("GravaHistorico")),
              QStringList{QStringLiteral("GravaHistorico|Acesso de aluno como visitante|45||")});
}

} // namespace
