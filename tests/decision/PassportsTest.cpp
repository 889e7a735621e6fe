/*
 * Exercises the passport stage of the access decision against a test database seeded with member 7
 * in acesso, member 9 only in alunos, and two passport kinds. The fixture's sell() inserts a
 * passport row from defaults plus per-case overrides. checkAna() runs Verifica_Acesso_Passaporte
 * for member 7, and the tests then read back creditosusados, the UtilizacaoPassaporte rows and the
 * calls recorded by the fakes. Later tests drive whole decisions through decide() to check three
 * failures: a turnstile that does not open, a commit whose answer is lost, and a cut link. Each
 * must undo the passport's writes, and the next try must spend exactly one credit.
 */
#include "DecisionFixture.h"

#include "core/Clock.h"
#include "core/settings/ConfigStore.h"
#include "core/database/Database.h"
#include "core/settings/SettingKeys.h"
#include "core/database/SharedDatabase.h"
#include "core/database/UnsettledWrites.h"
#include "decision/Passports.h"
#include "support/RelayedServer.h"

#include <QSqlQuery>
#include <QTest>
#include <algorithm>

using namespace decision_tests;
using decision::StageResult;
using testing_support::Row;

namespace {

// Stamps in the strDataUltAcesso format. The release test below checks that TodayStamp is what a
// release writes for the fixture's Today, and Yesterday is the stamp of the day before it.
const QVariant Yesterday = QStringLiteral("20260309");
const QVariant TodayStamp = QStringLiteral("20260310");

// Ana (7) is in acesso, Bia (9) only in alunos. Passport kind 1 takes credits, kind 2 is
// bound to scheduled classes.
class PassportsTest : public DecisionTest
{
protected:
    PassportsTest()
    {
        db.insert(QStringLiteral("acesso"), {{QStringLiteral("Tipo"), QStringLiteral("ALUNO")},
                                             {QStringLiteral("código"), 7},
                                             {QStringLiteral("Nome"), QStringLiteral("Ana Souza")},
                                             {QStringLiteral("foto"), QStringLiteral("ana.jpg")},
                                             {QStringLiteral("horáriolivre"), 1}});
        db.insert(QStringLiteral("alunos"), {{QStringLiteral("Codigo"), 9},
                                             {QStringLiteral("Nome"), QStringLiteral("Bia Lima")},
                                             {QStringLiteral("foto"), QStringLiteral("bia.jpg")}});
        // Kind 1 has ChaveTipoAgc 0 and kind 2 a non-zero one. The scheduled-class case below
        // shows a kind 2 passport admitting without spending a credit or showing a credit line.
        db.insert(QStringLiteral("PassaporteFitness"),
                  {{QStringLiteral("chave"), 1}, {QStringLiteral("ChaveTipoAgc"), 0}});
        db.insert(QStringLiteral("PassaporteFitness"),
                  {{QStringLiteral("chave"), 2}, {QStringLiteral("ChaveTipoAgc"), 3}});
    }

    // A passport of ten accesses, three used, usable at any time, valid for three weeks;
    // changes replace those columns.
    void sell(int chave, const Row &changes, int codaluno = 7) const
    {
        // The defaults leave 7 of 10 credits on a per-access passport (Tipo 0), and
        // chave_passaporte 1 points at the credit-taking kind seeded in the constructor.
        Row row = {{QStringLiteral("chave"), chave},
                   {QStringLiteral("codaluno"), codaluno},
                   {QStringLiteral("DataValidade"), core::sqlDate(Today.addDays(21))},
                   {QStringLiteral("creditostotal"), 10},
                   {QStringLiteral("creditosusados"), 3},
                   {QStringLiteral("Tipo"), 0},
                   {QStringLiteral("horáriolivre"), 1},
                   {QStringLiteral("chave_passaporte"), 1},
                   {QStringLiteral("Descricao"), QStringLiteral("plano 10 aulas")}};
        // Each override replaces the default column of the same name. A column that is not among
        // the defaults is appended, so cases can add strDataUltAcesso or a weekday grid such as
        // terça.
        for (const auto &change : changes) {
            auto same =
                std::find_if(row.begin(), row.end(), [&](const auto &cell) { return cell.first == change.first; });
            if (same != row.end())
                same->second = change.second;
            else
                row.push_back(change);
        }
        db.insert(QStringLiteral("passaporte_venda_fitness"), row);
    }
    // The column name is pasted into the SQL text while the key is bound, so name must be a real
    // column of passaporte_venda_fitness.
    static QVariant column(int chave, const QString &name)
    {
        return core::queryValue(QStringLiteral("SELECT \"%1\" FROM passaporte_venda_fitness WHERE chave = ?").arg(name),
                                {chave});
    }
    bool checkAna()
    {
        // A fresh run per call, so each check starts from the member's acesso row with no state
        // left by an earlier case.
        decision::DecisionRun run = runOn(acessoRow(7));
        return decision::Verifica_Acesso_Passaporte(run, 7, QStringLiteral("Ana Souza"), QStringLiteral("ana.jpg"));
    }
    // The field of the passport screen shown, by its place in the recorded call.
    QString shown(int field) const
    {
        const QStringList filled = fakes.calls(QStringLiteral("fillPassport"));
        return filled.size() == 1 ? filled.first().section(QLatin1Char('|'), field, field) : QStringLiteral("<none>");
    }
    void clearPassports() const
    {
        // Run between table-driven cases so each starts with a single sold passport and no
        // recorded uses.
        core::runQuery(QStringLiteral("DELETE FROM passaporte_venda_fitness"));
        core::runQuery(QStringLiteral("DELETE FROM UtilizacaoPassaporte"));
    }
};

// Per access (Tipo 0) spends one credit: 3 used of 10 becomes 4 and shows 6 left. Per day (Tipo 1)
// spends only when the last use was not today: 2 of 5 with last use yesterday becomes 3 and shows
// 2 days left. 3 of 5 already used today stays 3, adds no use row and still shows 2.
TEST_F(PassportsTest, CreditsAndDaysDecideUsabilityAndWhatIsUsed)
{
    struct Case
    {
        const char *name;
        Row changes;
        bool released;
        int usedAfter;
        int usesAdded;
        QString creditLine;
    };
    const QString tipo = QStringLiteral("Tipo");
    const QString total = QStringLiteral("creditostotal");
    const QString used = QStringLiteral("creditosusados");
    const QString last = QStringLiteral("strDataUltAcesso");
    // Edge cases: Tipo 1 used up but already used today still admits, showing 0 days and spending
    // nothing. The same with the last use yesterday, or with Tipo 2, is refused. A validity date
    // of today admits and yesterday refuses. The scheduled-class passport admits with no spend and
    // an empty credit line.
    const Case cases[] = {
        {"per access", {}, true, 4, 1, QStringLiteral("CRÉDITO RESTANTE: 6 ACESSOS")},
        {"per access used up", {{used, 10}}, false, 10, 0, {}},
        {"per day, last use yesterday",
         {{tipo, 1}, {total, 5}, {used, 2}, {last, Yesterday}},
         true,
         3,
         1,
         QStringLiteral("CRÉDITO RESTANTE: 2 DIAS")},
        {"per day, used earlier today",
         {{tipo, 1}, {total, 5}, {used, 3}, {last, TodayStamp}},
         true,
         3,
         0,
         QStringLiteral("CRÉDITO RESTANTE: 2 DIAS")},
        {"per day, never used",
         {{tipo, 1}, {total, 5}, {used, 0}},
         true,
         1,
         1,
         QStringLiteral("CRÉDITO RESTANTE: 4 DIAS")},
        {"kind 1 used up today admits again",
         {{tipo, 1}, {total, 5}, {used, 5}, {last, TodayStamp}},
         true,
         5,
         0,
         QStringLiteral("CRÉDITO RESTANTE: 0 DIAS")},
        {"kind 1 used up yesterday", {{tipo, 1}, {total, 5}, {used, 5}, {last, Yesterday}}, false, 5, 0, {}},
        {"kind 2 used up today", {{tipo, 2}, {total, 5}, {used, 5}, {last, TodayStamp}}, false, 5, 0, {}},
        {"valid until yesterday",
         {{QStringLiteral("DataValidade"), core::sqlDate(Today.addDays(-1))}},
         false,
         3,
         0,
         {}},
        {"valid until today",
         {{QStringLiteral("DataValidade"), core::sqlDate(Today)}},
         true,
         4,
         1,
         QStringLiteral("CRÉDITO RESTANTE: 6 ACESSOS")},
        {"scheduled-class kind", {{QStringLiteral("chave_passaporte"), 2}}, true, 3, 0, QString()},
    };
    for (const Case &c : cases) {
        clearPassports();
        // Events are cleared per case because shown() and the LiberaAcesso count read every call
        // recorded since the last clear.
        fakes.events.clear();
        sell(1, c.changes);
        EXPECT_EQ(checkAna(), c.released) << c.name;
        EXPECT_EQ(column(1, used).toInt(), c.usedAfter) << c.name;
        EXPECT_EQ(db.count(QStringLiteral("UtilizacaoPassaporte")), c.usesAdded) << c.name;
        EXPECT_EQ(fakes.calls(QStringLiteral("LiberaAcesso")).size(), c.released ? 1 : 0) << c.name;
        EXPECT_EQ(shown(5), c.released ? c.creditLine : QStringLiteral("<none>")) << c.name;
    }
}

TEST_F(PassportsTest, ReleaseFillsThePassportScreenItselfAndRecordsTheUse)
{
    // With this setting on, field 2 of the passport window carries only the first name, as the
    // expected fillPassport line shows.
    core::GravaIni(core::GeneralSection, QStringLiteral("Primeiro nome (SIM/NÃO)"), QStringLiteral("SIM"));
    // A fixed clock, so the use row's Data and Hora can be matched exactly below.
    setClock(Today, QTime(10, 20, 30));
    sell(1, {{QStringLiteral("DataValidade"), core::sqlDate(QDate(2026, 3, 31))}});
    EXPECT_TRUE(checkAna());
    // The order is part of the contract. The turnstile opens first. Then the stage fills the
    // passport window itself and shows it modally, between LblBorda 0 and LblBorda 1.
    EXPECT_EQ(fakes.events,
              (QStringList{QStringLiteral("LiberaAcesso|Ana Souza       PASSAPORTE      |0"),
                           QStringLiteral("fillPassport|Ana Souza|Ana|PLANO 10 AULAS|PASSAPORTE|"
                                          "CRÉDITO RESTANTE: 6 ACESSOS|VALIDO ATÉ 31-03-2026|"),
                           QStringLiteral("LblBorda|0"), QStringLiteral("showModal"), QStringLiteral("LblBorda|1")}));
    EXPECT_EQ(column(1, QStringLiteral("strDataUltAcesso")), TodayStamp);
    EXPECT_EQ(db.count(QStringLiteral("UtilizacaoPassaporte"),
                       QStringLiteral("ChaveVendaPassaporte = 1 AND Data = '2026-03-10' AND Hora = '10:20:30'")),
              1);
}

TEST_F(PassportsTest, PhotoOutsideThePhotoFolderIsNoPhoto)
{
    // The photo folder is created and written to the settings before the database is reopened, so
    // the stage resolves photo names against it.
    const QString photos = folder.makeDir(QStringLiteral("fotos"));
    db.writeSettings();
    core::GravaIni(core::GeneralSection, core::key::PhotoFolder.name(), photos);
    ASSERT_TRUE(database.openAtStartup());
    // 100 credits, so the eight releases in the loop never run out: the count only goes from 3 to
    // 11.
    sell(1, {{QStringLiteral("creditostotal"), 100}});

    struct Case
    {
        QVariant nomeFoto;
        QString path;
    };
    // Only a bare file name is joined to the photo folder. Null, empty, parent references,
    // subfolders, backslash paths and absolute paths all show an empty photo path, and access is
    // still released in each case.
    const Case cases[] = {
        {QStringLiteral("ana.jpg"), photos + QStringLiteral("ana.jpg")},
        {QVariant(), QString()},
        {QString(), QString()},
        {QStringLiteral("../ana.jpg"), QString()},
        {QStringLiteral(".."), QString()},
        {QStringLiteral("sub/ana.jpg"), QString()},
        {QStringLiteral("..\\..\\ana.jpg"), QString()},
        {QStringLiteral("/etc/passwd"), QString()},
    };
    for (const Case &c : cases) {
        fakes.events.clear();
        decision::DecisionRun run = runOn(acessoRow(7));
        EXPECT_TRUE(decision::Verifica_Acesso_Passaporte(run, 7, QStringLiteral("Ana Souza"), c.nomeFoto));
        EXPECT_EQ(shown(7), c.path) << c.nomeFoto.toString().toStdString();
    }
}

// Grids are read as four-digit start and end pairs, and a time is inside only strictly between a
// pair's ends. So 11:59 is inside 0800–1200, while 08:00 and 12:00 are outside. A pair starting at
// 0000 ends the scan and the later pairs are ignored. An overnight pair such as 2200–0600 admits
// nothing at 23:00, and an empty grid admits nothing.
TEST_F(PassportsTest, GridAdmitsStrictlyInsideItsPairsUntilAStartOfZero)
{
    struct Case
    {
        QString grade;
        QTime now;
        bool inside;
    };
    const QString twoPairs = QStringLiteral("080012001400180000000000");
    const QString threePairs = QStringLiteral("070008000900100011001200");
    const Case cases[] = {
        {twoPairs, QTime(11, 59), true},
        {twoPairs, QTime(14, 1), true},
        {twoPairs, QTime(8, 0), false},
        {twoPairs, QTime(12, 0), false},
        {twoPairs, QTime(13, 0), false},
        {twoPairs, QTime(18, 0), false},
        {threePairs, QTime(11, 30), true},
        {threePairs, QTime(11, 0), false},
        {threePairs, QTime(12, 0), false},
        {threePairs, QTime(8, 30), false},
        {QStringLiteral("08001200"), QTime(9, 0), true},
        {QStringLiteral("000006000800120000000000"), QTime(9, 0), false},
        {QStringLiteral("22000600"), QTime(23, 0), false},
        {QString(), QTime(9, 0), false},
    };
    for (const Case &c : cases) {
        setClock(Today, c.now);
        EXPECT_EQ(decision::Verifica_horario_passaporte(c.grade), c.inside)
            << c.grade.toStdString() << " at " << c.now.toString().toStdString();
    }
    // The well-formed grids must have logged nothing, so the single error checked next belongs to
    // the malformed grid alone.
    EXPECT_TRUE(errorLog().isEmpty());

    // A non-digit inside a pair makes the check return false and log a type-mismatch error naming
    // the offending text. Nothing propagates out of the call.
    EXPECT_FALSE(decision::Verifica_horario_passaporte(QStringLiteral("08:012000")));
    EXPECT_EQ(errorLog(),
              QStringList{QStringLiteral("(13) Tipos incompatíveis (08:0). :: Verifica_horario_passaporte")});
}

// Both passports belong to member 7, and passport 2 keeps the default free hours. Passport 1 is
// chosen only when its grid in terça, the day column the cases rely on, admits the current time.
// Outside the grid, with no grid for the day, or with a null horáriolivre, it is skipped and
// passport 2 spends instead.
TEST_F(PassportsTest, FirstPassportOpenNowIsChosen)
{
    const QString livre = QStringLiteral("horáriolivre");
    const QString terca = QStringLiteral("terça");
    struct Case
    {
        const char *name;
        Row first;
        int chosen;
    };
    const Case cases[] = {
        {"first outside its grid", {{livre, 0}, {terca, QStringLiteral("140018000000000000000000")}}, 2},
        {"first without a grid today", {{livre, 0}, {terca, QVariant()}}, 2},
        {"first with a free-hours Null", {{livre, QVariant()}, {terca, QStringLiteral("140018000000000000000000")}}, 2},
        {"first inside its grid", {{livre, 0}, {terca, QStringLiteral("080012000000000000000000")}}, 1},
    };
    for (const Case &c : cases) {
        clearPassports();
        sell(1, c.first);
        sell(2, {});
        EXPECT_TRUE(checkAna()) << c.name;
        // With keys 1 and 2, 3 - chosen is the other passport: the chosen one goes from 3 to 4
        // used and the other must stay at 3.
        EXPECT_EQ(column(c.chosen, QStringLiteral("creditosusados")).toInt(), 4) << c.name;
        EXPECT_EQ(column(3 - c.chosen, QStringLiteral("creditosusados")).toInt(), 3) << c.name;
    }
}

TEST_F(PassportsTest, FailureBeforeTheTurnstileOpensWritesAndReleasesNothing)
{
    struct Case
    {
        const char *name;
        Row changes;
    };
    const Case cases[] = {
        {"use row refused", {}},
        {"passport kind missing its key", {{QStringLiteral("chave_passaporte"), QVariant()}}},
    };
    // The trigger refuses every insert into UtilizacaoPassaporte for the whole test. So in the
    // first case the write of the use fails, and the second case checks a passport whose kind key
    // is null.
    db.addRefusal(QStringLiteral("refuse_use"), QStringLiteral("BEFORE INSERT ON UtilizacaoPassaporte"),
                  QStringLiteral("disco cheio"));
    for (const Case &c : cases) {
        clearPassports();
        sell(1, c.changes);
        // In both cases nothing is released and no event is recorded. The credit count and the
        // null last-access stamp stay as sold, so any write already made was undone with the rest.
        EXPECT_FALSE(checkAna()) << c.name;
        EXPECT_TRUE(fakes.events.isEmpty()) << c.name;
        EXPECT_EQ(column(1, QStringLiteral("creditosusados")).toInt(), 3) << c.name;
        EXPECT_TRUE(column(1, QStringLiteral("strDataUltAcesso")).isNull()) << c.name;
    }
}

TEST_F(PassportsTest, LastCreditTakenByAnotherStationMeanwhileIsNoCredit)
{
    // Member 9 starts with 9 of 10 credits used.
    sell(1, {{QStringLiteral("creditosusados"), 9}}, 9); // Bia's last credit
    // Another station takes it after this one read the passport, as this one starts writing
    // (Bia's last-access stamp is the first write the decision kept).
    db.addTrigger(QStringLiteral("another_station"), QStringLiteral("AFTER INSERT ON LogAcesso"),
                  QStringLiteral("UPDATE passaporte_venda_fitness SET creditosusados = creditosusados + 1 "
                                 "WHERE chave = 1"));
    // The trigger moves the count to 10 during this decision's writes. The stage must therefore
    // find no credit left when it writes, and fall through to the no-passport outcome with no use
    // row. The final 10 is the other station's increment alone.
    decide(QStringLiteral("A00009"));
    EXPECT_TRUE(fakes.calls(QStringLiteral("LiberaAcesso")).isEmpty());
    EXPECT_EQ(screen.mensagem(), QStringLiteral("VISITAS ESGOTADAS!")); // on as without a passport
    EXPECT_EQ(column(1, QStringLiteral("creditosusados")).toInt(), 10);
    EXPECT_EQ(db.count(QStringLiteral("UtilizacaoPassaporte")), 0);
}

// A passport release whose turnstile did not open spends nothing, however often it is tried:
// the credit, the day of the last use and the use's row go back with the decision's other
// writes (the stamp of a member found only among the members), and the next try is no
// repeated access. A try whose turnstile opens spends as usual.
TEST_F(PassportsTest, AReleaseThatReachedNoTurnstileSpendsNoCreditAtAnyTry)
{
    struct Case
    {
        const char *name;
        QString box;
        int codaluno;
        Row changes;
    };
    const Case cases[] = {
        {"member, credit per access", QStringLiteral("A00007"), 7, {}},
        {"member, credit per day",
         QStringLiteral("A00007"),
         7,
         {{QStringLiteral("Tipo"), 1}, {QStringLiteral("strDataUltAcesso"), Yesterday}}},
        {"found only among the members", QStringLiteral("A00009"), 9, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        clearPassports();
        core::runQuery(QStringLiteral("DELETE FROM LogAcesso"));
        sell(1, c.changes, c.codaluno);
        // The stamp before any try, which the failed tries must leave as it was: null for the
        // per-access passport and yesterday's stamp for the per-day one.
        const QVariant lastUse = column(1, QStringLiteral("strDataUltAcesso"));
        // With the fake turnstile refusing, both tries a minute apart reach LiberaAcesso. The
        // second must not be treated as a repeated access, and neither may leave a credit, use
        // row, stamp or LogAcesso row.
        fakes.turnstileFails = true;
        fakes.events.clear();
        setClock(Today, QTime(10, 0, 0));
        decide(c.box);
        core::Clock::advance(60);
        decide(c.box);

        EXPECT_EQ(fakes.calls(QStringLiteral("LiberaAcesso")).size(), 2);
        EXPECT_EQ(screen.mensagem(), QStringLiteral("CATRACA NÃO LIBERADA"));
        EXPECT_EQ(column(1, QStringLiteral("creditosusados")).toInt(), 3);
        EXPECT_EQ(column(1, QStringLiteral("strDataUltAcesso")), lastUse);
        EXPECT_EQ(db.count(QStringLiteral("UtilizacaoPassaporte")), 0);
        EXPECT_EQ(db.count(QStringLiteral("LogAcesso")), 0);
        EXPECT_TRUE(errorLog().isEmpty()) << errorLog().join(QLatin1Char('\n')).toStdString();

        // Once the turnstile opens, the third try spends once: 3 becomes 4, today is stamped and
        // one use row is added.
        fakes.turnstileFails = false;
        core::Clock::advance(60);
        decide(c.box);
        EXPECT_EQ(column(1, QStringLiteral("creditosusados")).toInt(), 4);
        EXPECT_EQ(column(1, QStringLiteral("strDataUltAcesso")), TodayStamp);
        EXPECT_EQ(db.count(QStringLiteral("UtilizacaoPassaporte")), 1);
    }
}

// The answer to the commit that spends the credit is lost on its way back: the decision ends in
// its error handler at the passport stage (not on as without a passport), and what the commit
// wrote (the credit, the use's row, a stamp) is taken back once the server answers, also when the
// station was stopped and started again before that; the next try then spends once.
TEST_F(PassportsTest, ACommitWhoseAnswerIsLostIsTakenBackOnceTheServerAnswersAfterARestartToo)
{
    // Needs a real server behind a relay that can hold or cut its answers.
    if (!testing_support::TestDatabase::onServer())
        GTEST_SKIP() << "a server's answer";
    testing_support::RelayedServer server;
    testing_support::ThreadedTcpRelay &relay = server.relay();
    ASSERT_TRUE(server.open(db.folder()));

    struct Case
    {
        const char *name;
        QString box;
        int codaluno;
        QString step;
        bool restart;
        bool stampWrittenOver = false; // by another station's access while the server was lost
    };
    const Case cases[] = {
        {"member, the station restarted", QStringLiteral("A00007"), 7, QStringLiteral("560"), true},
        {"found only among the members", QStringLiteral("A00009"), 9, QStringLiteral("840"), false},
        {"found only among the members, the station restarted", QStringLiteral("A00009"), 9, QStringLiteral("840"),
         true},
        {"found only among the members, the stamp written over", QStringLiteral("A00009"), 9, QStringLiteral("840"),
         false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        clearPassports();
        core::runQuery(QStringLiteral("DELETE FROM LogAcesso"));
        sell(1, {}, c.codaluno);
        fakes.events.clear();
        setClock(Today, QTime(10, 0, 0));
        // The relay forwards the commit but holds the server's answer, so the station sees the
        // commit fail while the server has already applied it.
        relay.holdAnswersAfter(testing_support::TestDatabase::commitRequest());
        decide(c.box);

        EXPECT_TRUE(fakes.calls(QStringLiteral("LiberaAcesso")).isEmpty());
        EXPECT_TRUE(screen.mensagem().startsWith(QStringLiteral("ERRO ")));
        // The error handler names the step given in the case table, which differs between the
        // member path and the members-only path.
        EXPECT_TRUE(screen.mensagem().endsWith(QStringLiteral(" NA LINHA ") + c.step)) << screen.mensagem().toStdString();
        EXPECT_TRUE(core::Database::serverLost());
        {
            // A second connection confirms the commit was applied on the server side, with 4
            // credits used.
            QSqlDatabase desk = db.openOther(QStringLiteral("gym-desk"));
            QSqlQuery used(desk);
            EXPECT_TRUE(used.exec(QStringLiteral("SELECT creditosusados FROM passaporte_venda_fitness")) && used.next()
                        && used.value(0).toInt() == 4)
                << "the commit went in";
            if (c.stampWrittenOver) {
                // Stands for another station's access rewriting the LogAcesso stamp while this
                // station has lost the server.
                EXPECT_TRUE(used.exec(QStringLiteral("UPDATE LogAcesso SET dataHoraUltAcesso = '20260310100600'")));
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("gym-desk"));

        // A restart closes the unsettled-writes store and the database before reopening, so the
        // pending take-back must be read back from its file.
        if (c.restart) {
            core::UnsettledWrites::close();
            core::Database::close();
            relay.resume();
            ASSERT_TRUE(server.open(db.folder()));
            EXPECT_FALSE(core::UnsettledWrites::empty()); // read from its file
        } else {
            relay.resume();
            ASSERT_TRUE(QTest::qWaitFor([] { return !core::Database::serverLost(); }, 5000));
        }
        // Here reconnecting alone settles the writes and takes back the credit and the use row
        // without a new decision, while the stamp written by the other access is kept.
        if (c.stampWrittenOver) {
            // The credit is found by its use's row; the stamp stays the other access's.
            EXPECT_TRUE(core::UnsettledWrites::empty());
            EXPECT_EQ(column(1, QStringLiteral("creditosusados")).toInt(), 3);
            EXPECT_EQ(db.count(QStringLiteral("UtilizacaoPassaporte")), 0);
            EXPECT_EQ(db.count(QStringLiteral("LogAcesso"), QStringLiteral("dataHoraUltAcesso = '20260310100600'")), 1);
            continue;
        }
        core::Clock::advance(60);
        decide(c.box); // takes back what the lost commit wrote before anything is read

        EXPECT_TRUE(core::UnsettledWrites::empty());
        EXPECT_EQ(fakes.calls(QStringLiteral("LiberaAcesso")).size(), 1);
        EXPECT_EQ(column(1, QStringLiteral("creditosusados")).toInt(), 4);
        EXPECT_EQ(db.count(QStringLiteral("UtilizacaoPassaporte")), 1);
        // Only the members-only path keeps a LogAcesso row after a release, so one remains for
        // member 9 and none for member 7.
        EXPECT_EQ(db.count(QStringLiteral("LogAcesso")), c.codaluno == 9 ? 1 : 0);
    }
}

// The link is cut as the passport's writes leave, the server's side kept open: the credit, the
// use and the decision's writes travel with their commit, so nothing of them waits on the server
// holding locks, and the other door meets none, before the station reconnects and after. Nothing
// went in; the next try spends once.
TEST_F(PassportsTest, APassportsWritesTravelWithTheirCommitSoACutLinkLocksNothingOnTheServer)
{
    if (!testing_support::TestDatabase::onServer())
        GTEST_SKIP() << "a server's sessions";
    testing_support::RelayedServer server;
    ASSERT_TRUE(server.open(db.folder()));
    sell(1, {});
    setClock(Today, QTime(10, 0, 0));
    // Tries to lock the passport row and both member rows without waiting. If any attempt fails, a
    // session still holds a lock, which counts as the other door waiting.
    const auto otherDoorWaits = [this] {
        QSqlDatabase door = db.openOther(QStringLiteral("door-b"));
        QSqlQuery query(door);
        const bool free =
            query.exec(QStringLiteral("SELECT * FROM passaporte_venda_fitness WHERE chave = 1 FOR UPDATE NOWAIT"))
            && query.exec(QStringLiteral("SELECT * FROM alunos WHERE Codigo = 7 FOR UPDATE NOWAIT"))
            && query.exec(QStringLiteral("SELECT * FROM acesso WHERE `código` = 7 FOR UPDATE NOWAIT"));
        // The query and the handle are dropped before removeDatabase, since Qt warns when a
        // connection is still in use at removal.
        query = QSqlQuery();
        door.close();
        door = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("door-b"));
        return !free;
    };

    // The link is cut exactly at the commit request, while the server's side of the connection
    // stays open.
    server.relay().cutAt(testing_support::TestDatabase::commitRequest());
    decide(QStringLiteral("A00007"));
    EXPECT_TRUE(fakes.calls(QStringLiteral("LiberaAcesso")).isEmpty());
    EXPECT_TRUE(screen.mensagem().startsWith(QStringLiteral("ERRO ")));
    EXPECT_FALSE(otherDoorWaits());
    EXPECT_EQ(testing_support::TestDatabase::openTransactions(), 0);

    ASSERT_TRUE(QTest::qWaitFor([] { return !core::Database::serverLost(); }, 5000));
    EXPECT_FALSE(otherDoorWaits());
    EXPECT_EQ(testing_support::TestDatabase::openTransactions(), 0);
    // After reconnecting nothing of the cut commit is found: the credit is back at 3 and there is
    // no use row.
    EXPECT_EQ(column(1, QStringLiteral("creditosusados")).toInt(), 3);
    EXPECT_EQ(db.count(QStringLiteral("UtilizacaoPassaporte")), 0);

    core::Clock::advance(60);
    decide(QStringLiteral("A00007"));
    EXPECT_EQ(fakes.calls(QStringLiteral("LiberaAcesso")).size(), 1);
    EXPECT_EQ(column(1, QStringLiteral("creditosusados")).toInt(), 4);
    EXPECT_EQ(db.count(QStringLiteral("UtilizacaoPassaporte")), 1);
}

TEST_F(PassportsTest, FailingWindowAfterTheReleaseGivesNoSecondOutcome)
{
    sell(1, {});
    // The passport window fails to fill after the turnstile has opened. The credit stays spent and
    // one error is logged. The border is restored, and the turnstile message stays the welcome
    // with no denial added.
    fakes.windowFillFails = true;
    decide(QStringLiteral("A00007"));
    EXPECT_EQ(fakes.events, (QStringList{QStringLiteral("LiberaAcesso|Ana Souza       PASSAPORTE      |0"),
                                         QStringLiteral("LblBorda|1")}));
    EXPECT_EQ(column(1, QStringLiteral("creditosusados")).toInt(), 4);
    EXPECT_EQ(errorLog().size(), 1);
    EXPECT_EQ(state.MensagemCatraca.at(1), QStringLiteral("SEJA BEM-VINDO(A)"));
}

// The member path skips passports (Next, no status text) only when a Control ID IP is set and
// online fingerprints read SIM. Otherwise it looks, shows the waiting text once and ends with the
// release, since 100 credits never run out.
TEST_F(PassportsTest, MemberPathSkipsPassportsUnderControlIdWithOnlineFingerprints)
{
    struct Case
    {
        QString ip;
        QString griaule;
        bool looked;
    };
    const Case cases[] = {
        {QStringLiteral("10.0.0.5"), QStringLiteral("SIM"), false},
        {QStringLiteral("10.0.0.5"), QStringLiteral("NÃO"), true},
        {QString(), QStringLiteral("SIM"), true},
    };
    sell(1, {{QStringLiteral("creditostotal"), 100}});
    for (const Case &c : cases) {
        core::GravaIni(core::GeneralSection, QStringLiteral("IP da catraca Control ID"), c.ip);
        core::GravaIni(core::GeneralSection, QStringLiteral("Utilizar biometria on line griaule (SIM/NÃO)"), c.griaule);
        screen.messages.clear();
        decision::DecisionRun run = runOn(acessoRow(7));
        EXPECT_EQ(decision::VerificaPassaportes(run), c.looked ? StageResult::Ended : StageResult::Next)
            << c.ip.toStdString() << " " << c.griaule.toStdString();
        EXPECT_EQ(screen.messages.size(), c.looked ? 1 : 0);
    }
    EXPECT_EQ(screen.messages.first().text, QStringLiteral("Verificando passaportes, aguarde..."));
}

TEST_F(PassportsTest, NotFoundPathAlwaysLooksWithoutStatusText)
{
    // Both settings that make the member path skip are set, yet member 9, found only among the
    // members, still gets a passport release.
    core::GravaIni(core::GeneralSection, QStringLiteral("IP da catraca Control ID"), QStringLiteral("10.0.0.5"));
    core::GravaIni(core::GeneralSection, QStringLiteral("Utilizar biometria on line griaule (SIM/NÃO)"),
                   QStringLiteral("SIM"));
    sell(1, {}, 9);
    decide(QStringLiteral("A00009"));
    EXPECT_EQ(fakes.calls(QStringLiteral("LiberaAcesso")),
              QStringList{QStringLiteral("LiberaAcesso|Bia Lima        PASSAPORTE      |0")});
    // This path records no history or log call and never shows the waiting text.
    EXPECT_TRUE(fakes.calls(QStringLiteral("GravaHistorico")).isEmpty());
    EXPECT_TRUE(fakes.calls(QStringLiteral("EnviaLog")).isEmpty());
    for (const auto &message : screen.messages)
        EXPECT_NE(message.text, QStringLiteral("Verificando passaportes, aguarde..."));
}

} // namespace
