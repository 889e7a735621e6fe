/*
 * Tests the loader that reads the "configurações" row into a SettingsSnapshot, the screen's Flag
 * and Tpo labels and the release timer's period. Each test inserts a row into a fresh TestDatabase
 * and calls carregaConfiguracoes, CarregaMensagensBloqueio or CarregaAvisosTreino. It then checks
 * which snapshot fields were filled. A failing column stops carregaConfiguracoes and returns its
 * error text, leaving later fields at their defaults, while the timer still gets a period.
 */
#include "core/database/Database.h"
#include "core/database/SettingsRow.h"
#include "core/database/SettingsSnapshot.h"
#include "support/RecordingScreen.h"
#include "support/TestDatabase.h"

#include <QTimer>
#include <gtest/gtest.h>

using namespace core;
using testing_support::RecordingScreen;
using testing_support::Row;
using testing_support::TestDatabase;

namespace {

// A settings row with every column the loader reads filled; overrides replace or add columns.
Row settingsRow(const Row &overrides = {})
{
    // Baseline values that the tests below check against, for example timer 5 becoming 5000 ms and
    // the "T 5 PR" label.
    Row row{{QStringLiteral("livre"), 0},
            {QStringLiteral("timer"), 5},
            {QStringLiteral("MensagemPrimeiroAcesso"), QStringLiteral("seja bem-vindo, é seu primeiro acesso")},
            {QStringLiteral("tempoextradias"), 3},
            {QStringLiteral("acessolivrepersonal"), 1},
            {QStringLiteral("temporestante"), 10},
            {QStringLiteral("tempoextraacessos"), 2},
            {QStringLiteral("acessosnãomatriculados"), 4},
            {QStringLiteral("diasnãomatriculados"), 7},
            {QStringLiteral("nroacessospend"), 1},
            {QStringLiteral("tempoextrapend"), 5},
            {QStringLiteral("msgpendência"), QStringLiteral("Procure a recepção")},
            {QStringLiteral("barrasemfoto"), 1},
            {QStringLiteral("MostrarDataVencContAcesso"), 1},
            {QStringLiteral("BloqAcessoRepetidoAntesDe"), 30},
            {QStringLiteral("mostrarultpend"), 1},
            {QStringLiteral("msgbarradopend"), QStringLiteral("  procure o financeiro  ")},
            {QStringLiteral("msgMatVenc"), QStringLiteral("plano vencido")}};
    // Each override replaces the column of the same name, or is appended if the row lacks it. For
    // example, {"livre", 1} turns the 0 into 1, and a repeated override leaves its last value.
    for (const auto &change : overrides) {
        auto found = std::find_if(row.begin(), row.end(), [&change](const auto &pair) { return pair.first == change.first; });
        if (found != row.end())
            found->second = change.second;
        else
            row.push_back(change);
    }
    return row;
}

// The loader holds the snapshot, screen and timer it writes to, so it is declared after them and
// is constructed once they exist.
class SettingsLoading : public ::testing::Test
{
protected:
    // The Flag label starts as "N", so a row with livre = 1 has a mark to switch from.
    SettingsLoading() { screen.labels[Screen::Label::Flag] = QStringLiteral("N"); }

    // Returns the loader's error text, which is empty on success. Each call inserts another row,
    // so loops delete the previous one before loading.
    QString load(const Row &row, bool planoComAcessosSemana = true)
    {
        db.insert(QStringLiteral("configurações"), row);
        return loader.carregaConfiguracoes(planoComAcessosSemana);
    }

    TestDatabase db;
    RecordingScreen screen;
    QTimer releaseTimer;
    SettingsSnapshot snapshot;
    SettingsLoader loader{snapshot, screen, releaseTimer};
};

} // namespace

TEST_F(SettingsLoading, LoadsTheCopiesTheMarkTheLabelAndTheReleasePeriod)
{
    EXPECT_EQ(load(settingsRow({{QStringLiteral("livre"), 1}})), QString());
    EXPECT_EQ(screen.label(Screen::Label::Flag), QStringLiteral("L"));
    // With planoComAcessosSemana true the label gains " PR". The cases further down that pass
    // false show "T 2,5" without it.
    EXPECT_EQ(screen.label(Screen::Label::Tpo), QStringLiteral("T 5 PR"));
    EXPECT_EQ(releaseTimer.interval(), 5000);
    // The first-access message comes back upper-cased, accents included, while msgpendência below
    // keeps its case.
    EXPECT_EQ(snapshot.MensagemPrimeiroAcesso, QStringLiteral("SEJA BEM-VINDO, É SEU PRIMEIRO ACESSO"));
    EXPECT_TRUE(snapshot.AcessoLivrePersonal);
    EXPECT_EQ(snapshot.TempoRestante, 10);
    EXPECT_EQ(snapshot.AcessosNaoMatriculados, 4);
    EXPECT_EQ(snapshot.DiasNaoMatriculados, 7);
    EXPECT_EQ(snapshot.MensagemPendencia, QStringLiteral("Procure a recepção"));
    EXPECT_TRUE(snapshot.BarrarSemFoto);
    EXPECT_TRUE(snapshot.MostrarDataVencContAcesso);
    EXPECT_EQ(snapshot.BloqAcessoRepetidoAntesDe, 30);
}

TEST_F(SettingsLoading, FreeAccessMarkFollowsLivreOnlyFromTheOtherMark)
{
    struct Case
    {
        int livre;
        QString before;
        QString after;
    };
    // The mark only moves between "N" and "L": "L" with livre 1 stays "L", and an unrelated "X" is
    // left alone when livre is 0.
    for (const Case &c :
         {Case{1, QStringLiteral("N"), QStringLiteral("L")}, Case{0, QStringLiteral("L"), QStringLiteral("N")},
          Case{1, QStringLiteral("L"), QStringLiteral("L")}, Case{0, QStringLiteral("X"), QStringLiteral("X")}}) {
        runQuery(QStringLiteral("DELETE FROM \"configurações\""));
        screen.labels[Screen::Label::Flag] = c.before;
        EXPECT_EQ(load(settingsRow({{QStringLiteral("livre"), c.livre}})), QString());
        EXPECT_EQ(screen.label(Screen::Label::Flag), c.after) << c.livre << " " << c.before.toStdString();
    }
}

TEST_F(SettingsLoading, ReleaseTimeTakesFractionsAndLongPeriods)
{
    struct Case
    {
        QVariant timer;
        bool plano;
        int milliseconds;
        QString label;
    };
    // Seconds may be fractional, as a number or as text with a decimal comma. 0.0025 s becomes 2
    // ms rather than 3, while the label keeps the value as given.
    for (const Case &c :
         {Case{2.5, true, 2500, QStringLiteral("T 2,5 PR")},
          Case{QStringLiteral("2,5"), false, 2500, QStringLiteral("T 2,5")},
          Case{70, false, 70000, QStringLiteral("T 70")}, Case{0.0025, false, 2, QStringLiteral("T 0,0025")}}) {
        runQuery(QStringLiteral("DELETE FROM \"configurações\""));
        EXPECT_EQ(load(settingsRow({{QStringLiteral("timer"), c.timer}}), c.plano), QString());
        EXPECT_EQ(releaseTimer.interval(), c.milliseconds) << c.timer.toString().toStdString();
        EXPECT_EQ(screen.label(Screen::Label::Tpo), c.label);
    }
}

TEST_F(SettingsLoading, ANullStopsTheLoadButTheReleaseTimerKeepsAPeriod)
{
    // A null msgpendência fails the load partway, and timer 8 shows the period was still set from
    // the row.
    const QString error =
        load(settingsRow({{QStringLiteral("msgpendência"), QVariant()}, {QStringLiteral("timer"), 8}}));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Erro em carregaConfigurações na linha 240: 94 ")))
        << error.toStdString();
    EXPECT_EQ(snapshot.TempoRestante, 10); // loaded before the failure
    // These fields come after the failing column, so they keep the snapshot's defaults.
    EXPECT_FALSE(snapshot.BarrarSemFoto);
    EXPECT_FALSE(snapshot.MostrarDataVencContAcesso);
    EXPECT_EQ(snapshot.BloqAcessoRepetidoAntesDe, 0);
    // The Tpo label is not written when the load stops early.
    EXPECT_EQ(screen.label(Screen::Label::Tpo), QString());
    EXPECT_EQ(releaseTimer.interval(), 8000);
}

TEST_F(SettingsLoading, WithoutAUsableTimerTheReleaseTimerGetsTheDefaultPeriod)
{
    struct Case
    {
        QVariant timer;
        QString line;
    };
    // A null, zero or non-numeric timer each fail at their own reported place, yet all leave the
    // timer at DefaultReleaseMs.
    for (const Case &c :
         {Case{QVariant(), QStringLiteral("linha 170: 94 ")}, Case{0, QStringLiteral("linha 320: 380 ")},
          Case{QStringLiteral("cinco"), QStringLiteral("linha 320: 13 ")}}) {
        runQuery(QStringLiteral("DELETE FROM \"configurações\""));
        // Reset to 0 so that the later check proves the loader set the default.
        releaseTimer.setInterval(0);
        const QString error = load(settingsRow({{QStringLiteral("timer"), c.timer}}));
        EXPECT_TRUE(error.contains(c.line)) << error.toStdString();
        EXPECT_EQ(releaseTimer.interval(), SettingsLoader::DefaultReleaseMs);
    }
    // With no settings row at all the load also fails, and the timer still gets the default.
    runQuery(QStringLiteral("DELETE FROM \"configurações\""));
    releaseTimer.setInterval(0);
    EXPECT_TRUE(loader.carregaConfiguracoes(false).startsWith(
        QStringLiteral("Erro em carregaConfigurações na linha 20: 3021 ")));
    EXPECT_EQ(releaseTimer.interval(), SettingsLoader::DefaultReleaseMs);
}

TEST_F(SettingsLoading, PendencyAndExpiryMessages)
{
    struct Case
    {
        QVariant mostrarultpend;
        QVariant msgbarradopend;
        QVariant msgMatVenc;
        bool showLast;
        QString barred;
        QString expired;
    };
    // Messages are trimmed and upper-cased. A blank or null message falls back to fixed text, and
    // a null mostrarultpend reads as false.
    const Case cases[] = {
        {1, QStringLiteral("  procure o financeiro  "), QStringLiteral(" plano vencido "), true,
         QStringLiteral("PROCURE O FINANCEIRO"), QStringLiteral("PLANO VENCIDO")},
        {0, QStringLiteral("   "), QVariant(), false, QStringLiteral("Bloqueado"),
         QStringLiteral("Matrícula Vencida !")},
        {QVariant(), QStringLiteral("procure o financeiro"), QStringLiteral("plano vencido"), false,
         QStringLiteral("Bloqueado"), QStringLiteral("Matrícula Vencida !")},
    };
    for (const Case &c : cases) {
        runQuery(QStringLiteral("DELETE FROM \"configurações\""));
        db.insert(QStringLiteral("configurações"), {{QStringLiteral("mostrarultpend"), c.mostrarultpend},
                                                    {QStringLiteral("msgbarradopend"), c.msgbarradopend},
                                                    {QStringLiteral("msgMatVenc"), c.msgMatVenc}});
        // A fresh snapshot with MostrarUltimaPendencia set to true, so a false result can only
        // come from the loader.
        snapshot = {};
        snapshot.MostrarUltimaPendencia = true;
        loader.CarregaMensagensBloqueio();
        EXPECT_EQ(snapshot.MostrarUltimaPendencia, c.showLast);
        EXPECT_EQ(snapshot.MensagemBarradoPendencia, c.barred);
        EXPECT_EQ(snapshot.MensagemMatriculaVencida, c.expired);
    }
}

TEST_F(SettingsLoading, WorkoutNoticesStayOffWhenTheyCannotBeRead)
{
    // With no row in "configurações_2" both notices stay false.
    loader.CarregaAvisosTreino(); // no row
    EXPECT_FALSE(snapshot.AcessoTrocaCarga);
    EXPECT_FALSE(snapshot.AcessoTreinoFim);

    // A null AcessoTrocaCArga leaves that notice false while AcessoTreinoFim is still read as
    // true.
    db.insert(QStringLiteral("configurações_2"),
              {{QStringLiteral("AcessoTrocaCArga"), QVariant()}, {QStringLiteral("AcessoTreinoFim"), 1}});
    loader.CarregaAvisosTreino();
    EXPECT_FALSE(snapshot.AcessoTrocaCarga);
    EXPECT_TRUE(snapshot.AcessoTreinoFim);

    // Cleared first because a missing table must leave both notices false rather than keep the
    // last values.
    snapshot = {};
    runQuery(QStringLiteral("DROP TABLE \"configurações_2\""));
    loader.CarregaAvisosTreino();
    EXPECT_FALSE(snapshot.AcessoTrocaCarga);
    EXPECT_FALSE(snapshot.AcessoTreinoFim);
}

TEST_F(SettingsLoading, PlanWeeklyAccessColumnIsDetected)
{
    // Static, so it checks the plano table's columns without a loader. It is true until
    // nroAcessosSemana is dropped.
    EXPECT_TRUE(SettingsLoader::TemAcessosSemanaPlano());
    runQuery(QStringLiteral("ALTER TABLE plano DROP COLUMN nroAcessosSemana"));
    EXPECT_FALSE(SettingsLoader::TemAcessosSemanaPlano());
}

TEST_F(SettingsLoading, TheLiveRowShowsLaterChangesOfTheGymManagementSide)
{
    db.insert(QStringLiteral("configurações"), settingsRow());
    // Each RsConfiguracoes() call reads the row as it is now, and the column name matches
    // regardless of case, as TEMPOEXTRAPEND shows.
    EXPECT_EQ(RsConfiguracoes().wholeNumber(QStringLiteral("TEMPOEXTRAPEND")), 5);
    runQuery(QStringLiteral("UPDATE \"configurações\" SET tempoextrapend = 9"));
    EXPECT_EQ(RsConfiguracoes().wholeNumber(QStringLiteral("tempoextrapend")), 9);
}
