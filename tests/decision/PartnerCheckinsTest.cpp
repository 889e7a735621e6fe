/*
 * Checks the two partner stages, VerificaParceiroGympass at step 430 and VerificaParceiroTotalPass
 * at step 440, run in that order through runInOrder. They read today's FreePassUso row of the
 * member, the partner ids in the data folder's GymPass.ini and TotalPass.ini, the station's
 * partner settings and the fakes' stay and online-acceptance switches. The cases cover the time
 * window and its parsing, the member and not-found paths, online check-ins, id parsing and what is
 * released, denied or left to the next stage. The constructor writes the ini and opens the
 * database before any id file is written.
 */
#include "DecisionFixture.h"

#include "core/database/Database.h"
#include "core/database/SharedDatabase.h"
#include "decision/PartnerCheckins.h"

using namespace decision_tests;
using decision::DecisionRun;
using decision::StageResult;

namespace {


enum class Partner { Gympass, TotalPass };
enum class FreePassRow { None, Gympass, TotalPass }; // today's FreePassUso row of the member
// Released and Denied both end the stages (StageResult::Ended); Next leaves the decision to later
// stages.
enum class StageOutcome { Released, Denied, Next };

// Ana (7) is in acesso and alunos; Bia (9) only in alunos. Both partners are set up and the
// data folder's id files give both members an id of each partner.
class PartnerCheckinsTest : public DecisionTest
{
protected:
    PartnerCheckinsTest()
    {
        // Only Ana is in acesso, which is why Bia can be run only on the not-found path.
        db.insert(QStringLiteral("acesso"), {{QStringLiteral("Tipo"), QStringLiteral("ALUNO")},
                                             {QStringLiteral("código"), 7},
                                             {QStringLiteral("Nome"), QStringLiteral("Ana Souza")}});
        for (const auto &[codigo, nome] :
             {std::pair{7, QStringLiteral("Ana Souza")}, std::pair{9, QStringLiteral("Bia Lima")}})
            db.insert(QStringLiteral("alunos"), {{QStringLiteral("Codigo"), codigo}, {QStringLiteral("Nome"), nome}});
        // The ini with the database settings must be in the folder before openAtStartup, which the
        // test requires to succeed.
        folder.writeIni(QStringList{QStringLiteral("[Geral]")} + db.settingLines());
        EXPECT_TRUE(database.openAtStartup());
        // The spaces around Ana's Gympass id are trimmed: the online call later carries "123456".
        writeIds(QStringLiteral("GymPass"), {QStringLiteral("7= 123456 "), QStringLiteral("9=654321")});
        writeIds(QStringLiteral("TotalPass"), {QStringLiteral("7=12345678901"), QStringLiteral("9=10987654321")});
        station.GymNumber = QStringLiteral("4321");
        // An empty ChaveApiTotalPass means TotalPass is not set up, as the id test checks.
        station.ChaveApiTotalPass = QStringLiteral("chave");
        station.TotalPassCodIntegracao = QStringLiteral("55");
    }

    // Overwrites the partner's ini with a single section named after the partner and
    // CRLF-separated lines, so each call replaces the previous ids.
    void writeIds(const QString &partner, const QStringList &lines) const
    {
        QFile file(db.folder() + partner + QStringLiteral(".ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write((QStringLiteral("[%1]\r\n").arg(partner) + lines.join(QStringLiteral("\r\n"))).toUtf8());
    }
    // None inserts nothing; GymPass is always 1 and TotalPass is 1 only for a TotalPass row, so
    // that row is flagged for both partners. Data and DataValidade are both the given day.
    void pass(int codaluno, FreePassRow row, const QVariant &window, const QDate &day = Today) const
    {
        if (row == FreePassRow::None)
            return;
        db.insert(QStringLiteral("FreePassUso"), {{QStringLiteral("codaluno"), codaluno},
                                                  {QStringLiteral("Data"), core::sqlDate(day)},
                                                  {QStringLiteral("DataValidade"), core::sqlDate(day)},
                                                  {QStringLiteral("GymPass"), 1},
                                                  {QStringLiteral("TotalPass"), row == FreePassRow::TotalPass ? 1 : 0},
                                                  {QStringLiteral("HorarioValidadeDeAte"), window}});
    }
    // Both partner steps in their order, on the member path (Ana) or the not-found path (Bia).
    StageResult runSteps(bool memberPath)
    {
        // The member path reads Ana from acesso; the not-found path reads Bia from alunos.
        if (memberPath) {
            state.RsAcesso = acessoRow(7);
        } else {
            state.RsAluno = decision::TableRow::first(QStringLiteral("alunos"), QStringLiteral("Codigo = 9"), {});
        }
        DecisionRun run(services, state);
        run.setPath(memberPath ? DecisionRun::Path::Found : DecisionRun::Path::NotFound);
        // The step numbers 430 and 440 are the ones that show up in the error handler's text, as
        // in "ERRO LINHA 430".
        return decision::runInOrder(
            run, {{430, decision::VerificaParceiroGympass}, {440, decision::VerificaParceiroTotalPass}});
    }
};

TEST_F(PartnerCheckinsTest, TodaysCheckInAndItsStay)
{
    struct Case
    {
        const char *name;
        bool memberPath;
        FreePassRow row;
        QVariant window;
        bool stay;
        QTime now;
        StageOutcome outcome;
        QString label; // the release label or the big message of a denial
    };
    const QVariant hour = QStringLiteral("14:00 15:00");
    // Both ends count by the minute (15:00:59 admits, 15:01 denies); an end past 23:59 admits
    // until midnight; an end before the start denies; with no stay set, the window is ignored; an
    // empty window defers to the next stage. The not-found path labels either row FREE PASS.
    const Case cases[] = {
        {"start of the window", true, FreePassRow::Gympass, hour, true, QTime(14, 0), StageOutcome::Released,
         QStringLiteral("GYM PASS")},
        {"end of the window, seconds ignored", true, FreePassRow::Gympass, hour, true, QTime(15, 0, 59), StageOutcome::Released,
         QStringLiteral("GYM PASS")},
        {"a minute early", true, FreePassRow::Gympass, hour, true, QTime(13, 59), StageOutcome::Denied,
         QStringLiteral("GYM PASS EXPIRADO ÀS 15:00\r\nAna Souza")},
        {"a minute late", true, FreePassRow::Gympass, hour, true, QTime(15, 1), StageOutcome::Denied,
         QStringLiteral("GYM PASS EXPIRADO ÀS 15:00\r\nAna Souza")},
        {"end past 23:59", true, FreePassRow::Gympass, QStringLiteral("23:30 24:30"), true, QTime(23, 59), StageOutcome::Released,
         QStringLiteral("GYM PASS")},
        {"across midnight", true, FreePassRow::Gympass, QStringLiteral("23:30 00:30"), true, QTime(23, 45), StageOutcome::Denied,
         QStringLiteral("GYM PASS EXPIRADO ÀS 00:30\r\nAna Souza")},
        {"no stay configured", true, FreePassRow::Gympass, hour, false, QTime(3, 0), StageOutcome::Released,
         QStringLiteral("GYM PASS")},
        {"empty window", true, FreePassRow::Gympass, QVariant(), true, QTime(14, 30), StageOutcome::Next, {}},
        {"TotalPass row, member path", true, FreePassRow::TotalPass, hour, true, QTime(14, 30), StageOutcome::Released,
         QStringLiteral("TOTAL PASS")},
        {"TotalPass row, member path, late", true, FreePassRow::TotalPass, hour, true, QTime(16, 0), StageOutcome::Denied,
         QStringLiteral("TOTALPASS EXPIRADO ÀS 15:00\r\nAna Souza")},
        {"TotalPass row, not-found path", false, FreePassRow::TotalPass, hour, true, QTime(14, 30), StageOutcome::Released,
         QStringLiteral("FREE PASS")},
        {"Gympass row, not-found path", false, FreePassRow::Gympass, hour, true, QTime(14, 30), StageOutcome::Released,
         QStringLiteral("FREE PASS")},
        {"Gympass row, not-found path, early", false, FreePassRow::Gympass, hour, true, QTime(9, 0), StageOutcome::Denied,
         QStringLiteral("GYM PASS EXPIRADO ÀS 15:00\r\nBia Lima")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        core::runQuery(QStringLiteral("DELETE FROM FreePassUso"));
        fakes.events.clear();
        screen.messages.clear();
        const int codaluno = c.memberPath ? 7 : 9;
        // Yesterday's row has a window that would refuse every time tried here; it must be ignored
        // because it is not today's.
        pass(codaluno, FreePassRow::Gympass, QStringLiteral("08:00 09:00"), Today.addDays(-1)); // yesterday's does not count
        pass(codaluno, c.row, c.window);
        // Both partners' stay switches follow the case, so whichever stage handles the row applies
        // the window.
        fakes.gympassStay = c.stay;
        fakes.totalPassStay = c.stay;
        setClock(Today, c.now);

        const StageResult result = runSteps(c.memberPath);

        EXPECT_EQ(result, c.outcome == StageOutcome::Next ? StageResult::Next : StageResult::Ended);
        const QStringList releases = fakes.calls(QStringLiteral("LiberaAcesso"));
        const QStringList denials = fakes.calls(QStringLiteral("AvisoAcessoNegado"));
        EXPECT_EQ(releases.size(), c.outcome == StageOutcome::Released ? 1 : 0);
        EXPECT_EQ(denials.size(), c.outcome == StageOutcome::Denied ? 1 : 0);
        if (c.outcome == StageOutcome::Released) {
            // The release text ends with the label padded to 16 characters and "|0".
            EXPECT_TRUE(releases.first().endsWith(c.label.leftJustified(16) + QStringLiteral("|0")))
                << releases.first().toStdString();
        }
        if (c.outcome == StageOutcome::Denied) {
            // The denial message is compared upper-cased, so "Ana Souza" shows as "ANA SOUZA".
            EXPECT_EQ(screen.mensagem(), c.label.toUpper());
        }
        // Only a TotalPass row on the member path lets the Gympass stage ask online.
        EXPECT_TRUE(fakes.calls(QStringLiteral("ValidaCheckinGympass")).isEmpty()
                    || (c.row == FreePassRow::TotalPass && c.memberPath))
            << "a check-in on record is not validated again";
        // The status text is shown on the member path only.
        EXPECT_EQ(!screen.messages.isEmpty() && screen.messages.first().text.startsWith(QStringLiteral("Verificando")),
                  c.memberPath);
    }
}

TEST_F(PartnerCheckinsTest, ReleaseAndDenialSequences)
{
    pass(7, FreePassRow::Gympass, QStringLiteral("14:00 15:00"));
    fakes.gympassStay = true;
    // The seconds of the clock appear in the Gympass label, as "14:10:05".
    setClock(Today, QTime(14, 10, 5));
    EXPECT_EQ(runSteps(true), StageResult::Ended);
    // The release runs the member sequence with GYMPASS passed to verificaAvisos and history text
    // naming gympass.
    EXPECT_EQ(fakes.events,
              (QStringList{QStringLiteral("LblGymPass|Gympass 14:10:05 {7} acesso liberado"),
                           QStringLiteral("VerificarPrescricoes|7"),
                           QStringLiteral("LiberaAcesso|Ana Souza       GYM PASS        |0"),
                           QStringLiteral("verificaAvisos|Ana Souza|GYMPASS"), QStringLiteral("LblBorda|0"),
                           QStringLiteral("showModal"), QStringLiteral("LblBorda|1"),
                           QStringLiteral("GravaHistorico|Acesso de aluno por gympass|7||"),
                           QStringLiteral("EnviaLog|Acesso de aluno : Ana Souza")}));
    EXPECT_EQ(screen.messages.first().text, QStringLiteral("Verificando gympass, aguarde..."));
    EXPECT_EQ(screen.messages.first().style, QStringLiteral("14211288"));
    // The status message keeps the typed PIN.
    EXPECT_TRUE(screen.messages.first().keepPin);

    core::runQuery(QStringLiteral("DELETE FROM FreePassUso"));
    // Bia's TotalPass row, tried at 15:30, after the window has closed.
    pass(9, FreePassRow::TotalPass, QStringLiteral("14:00 15:00"));
    station.GymNumber.clear();
    fakes.totalPassStay = true;
    fakes.events.clear();
    setClock(Today, QTime(15, 30));
    EXPECT_EQ(runSteps(false), StageResult::Ended);
    // The denial writes history and log with the window text, then the notice: "TOTALPASS EX"
    // fills 12 characters and "Bia Lima" (8) is padded to 12.
    EXPECT_EQ(fakes.events,
              (QStringList{QStringLiteral("GravaHistorico|Aluno barrado totalpass fora do horário 14:00 15:00|9||"),
                           QStringLiteral("EnviaLog|Aluno barrado totalpass fora do horário 14:00 15:00 Bia Lima"),
                           QStringLiteral("AvisoAcessoNegado|TOTALPASS EXBia Lima    ")}));
    EXPECT_EQ(state.MensagemCatraca.at(1), QStringLiteral("TOTALPASS EXP"));
}

// With no row of today, Gympass is asked online first; if it refuses, TotalPass is asked too, and
// both refusing defers to the next stage.
TEST_F(PartnerCheckinsTest, WithoutACheckInOfTodayThePartnerIsAskedOnline)
{
    struct Case
    {
        bool accepts;
        QStringList calls;
        StageOutcome outcome;
    };
    const Case cases[] = {
        {true, {QStringLiteral("ValidaCheckinGympass|7|123456")}, StageOutcome::Released},
        {false,
         {QStringLiteral("ValidaCheckinGympass|7|123456"), QStringLiteral("ValidaCheckinTotalPass|7|12345678901")},
         StageOutcome::Next},
    };
    for (const Case &c : cases) {
        fakes.events.clear();
        fakes.partnersAccept = c.accepts;
        fakes.gympassStay = true;
        int passReads = 0;
        // Counts every SELECT on FreePassUso; the listener is cleared right after the stages so
        // later statements do not count.
        core::Database::setStatementListener([&passReads](const QString &sql, const QVariantList &) {
            passReads += sql.startsWith(QLatin1String("SELECT")) && sql.contains(QLatin1String("FreePassUso")) ? 1 : 0;
        });
        EXPECT_EQ(runSteps(true), c.outcome == StageOutcome::Released ? StageResult::Ended : StageResult::Next);
        core::Database::setStatementListener({});
        EXPECT_EQ(passReads, 1) << "a refusal records nothing: the passes are read once, under the decision's claim";
        EXPECT_EQ(fakes.calls(QStringLiteral("ValidaCheckinGympass"))
                      + fakes.calls(QStringLiteral("ValidaCheckinTotalPass")),
                  c.calls);
        // Holds the id sent in the last online call: "123456" when Gympass accepts, "12345678901"
        // when both are asked.
        EXPECT_EQ(state.IdParceiroCheckin, c.calls.last().section(QLatin1Char('|'), 2));
        EXPECT_EQ(fakes.calls(QStringLiteral("LiberaAcesso")).size(), c.outcome == StageOutcome::Released ? 1 : 0)
            << "accepted online: released without a window test";
    }
}

TEST_F(PartnerCheckinsTest, PartnerIdsAndSetUp)
{
    struct Case
    {
        const char *name;
        QString gympassId; // the line of member 7 in GymPass.ini, "" for none
        QString totalPassId;
        bool totalPassSetUp;
        QStringList labels;
        QStringList online;
    };
    const QString noId = QStringLiteral("{7} aluno sem identificação");
    // A missing line or an id with a letter gives the sem identificação label and no online call;
    // a dotted CPF is refused too; quoted " 42 " is sent with its spaces; without the TotalPass
    // key, the TotalPass stage shows and asks nothing. The 10:00:00 in the labels is the fixture's
    // clock.
    const Case cases[] = {
        {"no key",
         {},
         QStringLiteral("7=12345678901"),
         true,
         {QStringLiteral("LblGymPass|Gympass 10:00:00 ") + noId},
         {QStringLiteral("ValidaCheckinTotalPass|7|12345678901")}},
        {"dotted CPF",
         QStringLiteral("7=12a"),
         QStringLiteral("7=123.456.789-01"),
         true,
         {QStringLiteral("LblGymPass|Gympass 10:00:00 ") + noId,
          QStringLiteral("LblTotalPass|Totalpass 10:00:00 ") + noId},
         {}},
        {"TotalPass not set up",
         QStringLiteral("7=\" 42 \""),
         QStringLiteral("7=12345678901"),
         false,
         {},
         {QStringLiteral("ValidaCheckinGympass|7| 42 ")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fakes.events.clear();
        screen.messages.clear();
        writeIds(QStringLiteral("GymPass"), {c.gympassId});
        writeIds(QStringLiteral("TotalPass"), {c.totalPassId});
        station.ChaveApiTotalPass = c.totalPassSetUp ? QStringLiteral("chave") : QString();
        EXPECT_EQ(runSteps(true), StageResult::Next);
        EXPECT_EQ(fakes.calls(QStringLiteral("LblGymPass")) + fakes.calls(QStringLiteral("LblTotalPass")), c.labels);
        EXPECT_EQ(fakes.calls(QStringLiteral("ValidaCheckinGympass"))
                      + fakes.calls(QStringLiteral("ValidaCheckinTotalPass")),
                  c.online);
    }
}

// Both rows are valid at 14:30; the Gympass stage releases first and ends the stages, so TotalPass
// is never reached.
TEST_F(PartnerCheckinsTest, BothPartnersAndAWindowThatIsNoTime)
{
    pass(7, FreePassRow::Gympass, QStringLiteral("14:00 15:00"));
    pass(7, FreePassRow::TotalPass, QStringLiteral("14:00 15:00"));
    fakes.gympassStay = true;
    fakes.totalPassStay = true;
    setClock(Today, QTime(14, 30));
    EXPECT_EQ(runSteps(true), StageResult::Ended);
    EXPECT_EQ(fakes.calls(QStringLiteral("LiberaAcesso")),
              QStringList{QStringLiteral("LiberaAcesso|Ana Souza       GYM PASS        |0")});
    EXPECT_TRUE(fakes.calls(QStringLiteral("LblTotalPass")).isEmpty()) << "TotalPass is not looked at";

    // Only the row with TotalPass = 0 gets a window that is no time; the full decision then ends
    // in the error handler, naming step 430, and hides the partner pictures once.
    core::runQuery(QStringLiteral("UPDATE FreePassUso SET HorarioValidadeDeAte = '1x:00 15:00' WHERE TotalPass = 0"));
    decide(QStringLiteral("A00007"));
    EXPECT_EQ(fakes.calls(QStringLiteral("AvisoAcessoNegado")),
              QStringList{QStringLiteral("AvisoAcessoNegado|ERRO        LINHA 430   ")});
    EXPECT_EQ(fakes.calls(QStringLiteral("hidePartnerPictures")).size(), 1);
}

} // namespace
