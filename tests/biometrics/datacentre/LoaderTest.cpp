/*
 * Tests of the loading window and of the background reload that fill a buffer with the fingerprint
 * rows of the group's other units, against a data centre database built by the fixture. load()
 * connects a DataCenter, builds the window on the shared buffer, records the label and bar at each
 * progressed signal, then runs the first tick directly. Tests then check the buffer through
 * codes(), the recorded steps, the final label and bar, the error log and that boxes stays empty.
 * setKey writes the setting that decides whether trainers are loaded.
 */
#include "DataCenterFixture.h"

#include "core/settings/SettingKeys.h"
#include "support/QStringPrinters.h"
#include "support/TcpRelay.h"

#include "biometrics/FormCarregaDigitais.h"
#include "biometrics/OtherUnitsReload.h"
#include "core/settings/ConfigStore.h"
#include "widgets/HzxYProgressBar.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <optional>

namespace {

using biometrics::BufferDigitaisIntegracao;
using biometrics::DataCenter;
using biometrics::FormCarregaDigitais;
using datacentre_testing::shortBounds;

class LoaderTest : public datacentre_testing::DataCenterTest
{
protected:
    // One snapshot of the window, taken at each progressed signal, so a test can check the text
    // and bar at every stage rather than only the end.
    struct Step
    {
        QString text;
        int value;
        int max;
    };

    // Runs the loading window's first tick and keeps what it showed at each step.
    void load()
    {
        DataCenter dataCenter(state, shortBounds());
        ASSERT_TRUE(dataCenter.ConectaDataCenter(account()));
        // The buffer is the test's member, so what the window loads survives the window, which is
        // destroyed when load() returns.
        FormCarregaDigitais form(dataCenter, buffer);
        EXPECT_EQ(form.lblInfoExtra()->text(), QStringLiteral("Localizando, aguarde ..."));
        EXPECT_EQ(form.progressBar()->Value(), 1);
        // Connected before the tick so that no step is missed; the lambda holds the window by
        // reference and is only valid while load() runs.
        QObject::connect(&form, &FormCarregaDigitais::progressed, [&] {
            steps.append({form.lblInfoExtra()->text(), form.progressBar()->Value(), form.progressBar()->Max()});
        });
        // Called directly, so the whole load runs synchronously here instead of waiting for the
        // window's timer.
        form.Timer1_Timer();
        EXPECT_FALSE(form.timer1().isActive());
        EXPECT_EQ(form.result(), QDialog::Accepted);
        finalText = form.lblInfoExtra()->text();
        finalValue = form.progressBar()->Value();
    }

    // Renders each entry as "A" plus the member code when codaluno is set, else "P" plus the
    // trainer code: member 1 gives "A1", trainer 51 gives "P51". The order is the buffer's, so
    // tests also check that members come before trainers.
    QStringList codes() const
    {
        QStringList found;
        for (int i = 0; i < buffer.size(); ++i)
            found << (buffer.at(i).codaluno.isEmpty() ? QStringLiteral("P") + buffer.at(i).codpersonal
                                                      : QStringLiteral("A") + buffer.at(i).codaluno);
        return found;
    }

    void setKey(const QString &value) const
    {
        // The value is written as given, so tests can try different letter cases and unknown
        // words.
        core::GravaIni(core::GeneralSection, core::key::SkipTrainerTemplates.name(), value);
    }

    // Kept across load() calls within one test; tests that load more than once clear it first.
    BufferDigitaisIntegracao buffer;
    QList<Step> steps;
    QString finalText;
    // -1 marks a load() that never reached its end.
    int finalValue = -1;
};

// The test expects rows of the station's own unit to be skipped whatever their letter case. With
// nothing to load, no step is emitted and the label keeps its connecting text.
TEST_F(LoaderTest, OwnRowsOnlyLoadNothing)
{
    createTables();
    addMember(QStringLiteral("UNIDADE CENTRO"), 1, QStringLiteral("ANA"));
    addMember(QStringLiteral("unidade centro"), 2, QStringLiteral("BIA")); // differs in case only
    addTrainer(QStringLiteral("Unidade Centro"), 3, QStringLiteral("CAIO"));
    load();
    EXPECT_EQ(buffer.size(), 0);
    EXPECT_TRUE(steps.isEmpty());
    EXPECT_EQ(finalText, QStringLiteral("Conectando {GRUPO}, aguarde ..."));
}

// Ten rows give a bar whose last step is 11 of 11, so one more than the row count. The own unit's
// row is left out, and the bar returns to 0 when the load ends.
TEST_F(LoaderTest, TenMembersFillTheBarFromOneToElevenAndTheEntriesZeroToNine)
{
    createTables(true, false);
    for (int i = 1; i <= 10; ++i)
        addMember(QStringLiteral("NORTE"), 100 + i, QStringLiteral("ALUNO %1").arg(i),
                  QStringLiteral("%1").arg(5000 + i));
    addMember(QStringLiteral("UNIDADE CENTRO"), 999, QStringLiteral("PRÓPRIO"));
    load();
    ASSERT_EQ(buffer.size(), 10);
    ASSERT_FALSE(steps.isEmpty());
    EXPECT_EQ(steps.first().text, QStringLiteral("Carregando 10 digitais de alunos ..."));
    EXPECT_EQ(steps.last().value, 11);
    EXPECT_EQ(steps.last().max, 11);
    EXPECT_EQ(finalValue, 0);
    const biometrics::DigitalIntegracao &first = buffer.at(0);
    EXPECT_EQ(first.codaluno, QStringLiteral("101"));
    EXPECT_TRUE(first.codpersonal.isEmpty());
    // Values not passed to addMember are the fixture's own, as this test expects them.
    EXPECT_EQ(first.id_Sede, QStringLiteral("S1"));
    EXPECT_EQ(first.Nome, QStringLiteral("ALUNO 1"));
    EXPECT_EQ(first.vcto, QDate(2026, 12, 31));
    EXPECT_EQ(first.nome_sede, QStringLiteral("NORTE"));
    EXPECT_EQ(first.plano, QStringLiteral("MENSAL"));
    EXPECT_EQ(first.senha, QStringLiteral("5001"));
    EXPECT_EQ(buffer.at(9).codaluno, QStringLiteral("110"));
}

// Cases run in order on one settings store, and setKey is skipped for the null key, so the no-key
// case must come first. "SIM" and "sim" both drop the trainers, 4 rows instead of 7; any other
// value keeps them. With 3 trainers the last step's max is 4.
TEST_F(LoaderTest, TrainersFollowTheMembersUnlessTheKeySaysSim)
{
    const struct
    {
        const char *key;
        int expected;
    } cases[] = {{nullptr, 7}, {"NÃO", 7}, {"talvez", 7}, {"SIM", 4}, {"sim", 4}};
    createTables();
    for (int i = 1; i <= 4; ++i)
        addMember(QStringLiteral("NORTE"), i, QStringLiteral("ALUNO"));
    for (int i = 1; i <= 3; ++i)
        addTrainer(QStringLiteral("SUL"), 50 + i, QStringLiteral("PERSONAL"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key ? c.key : "(no key)");
        if (c.key)
            setKey(QString::fromUtf8(c.key));
        buffer.clear();
        steps.clear();
        load();
        ASSERT_EQ(buffer.size(), c.expected);
        if (c.expected == 7) {
            EXPECT_EQ(codes(), QStringList({"A1", "A2", "A3", "A4", "P51", "P52", "P53"}));
            EXPECT_EQ(steps.last().text, QStringLiteral("Carregando 3 digitais de personais ..."));
            EXPECT_EQ(steps.last().max, 4);
        }
    }
}

TEST_F(LoaderTest, MembersCarryAPinOnlyWhenTheTableHasTheColumn)
{
    // Each pass drops and recreates the tables, so both schemas are tried in one test.
    for (const bool withSenha : {false, true}) {
        SCOPED_TRACE(withSenha);
        remote.exec(QStringLiteral("DROP TABLE IF EXISTS grupo_digitais, grupo_perdigitais, grupo_log, grupo_perlog"));
        createTables(withSenha, false);
        // An empty string and an SQL NULL must both give an empty PIN. "777" shows only when the
        // column exists.
        addMember(QStringLiteral("NORTE"), 1, QStringLiteral("ANA"), QStringLiteral(""));
        addMember(QStringLiteral("NORTE"), 2, QStringLiteral("BIA"), QVariant(QMetaType(QMetaType::QString)));
        addMember(QStringLiteral("NORTE"), 3, QStringLiteral("CAIO"), QStringLiteral("777"));
        buffer.clear();
        load();
        ASSERT_EQ(buffer.size(), 3);
        EXPECT_TRUE(buffer.at(0).senha.isEmpty());
        EXPECT_TRUE(buffer.at(1).senha.isEmpty());
        EXPECT_EQ(buffer.at(2).senha, withSenha ? QStringLiteral("777") : QString());
    }
}

// With false as the second argument the trainers' table is not created, and the members already
// loaded must stay in the buffer.
TEST_F(LoaderTest, WithoutATrainersTableTheMembersStay)
{
    createTables(true, false);
    for (int i = 1; i <= 4; ++i)
        addMember(QStringLiteral("NORTE"), i, QStringLiteral("ALUNO"));
    load();
    EXPECT_EQ(buffer.size(), 4);
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(LoaderTest, AFailingRowQueryEndsThatKindWithOneLogLine)
{
    // The members' table lacks plano: the count runs, the rows fail.
    createTables(false, true);
    // The members' table is recreated without plano, so the row count still succeeds.
    remote.exec(QStringLiteral("DROP TABLE grupo_digitais"));
    remote.exec(QStringLiteral("CREATE TABLE grupo_digitais (template BLOB, codaluno INT, id_Sede VARCHAR(20), "
                               "Nome VARCHAR(100), vcto DATE, nome_sede VARCHAR(100))"));
    remote.exec(QStringLiteral("INSERT INTO grupo_digitais VALUES ('t', 1, 'S1', 'ANA', '2026-01-01', 'NORTE')"));
    addTrainer(QStringLiteral("SUL"), 9, QStringLiteral("PERSONAL"));
    load();
    // The members' failure must not stop the trainers: the one trainer still loads.
    EXPECT_EQ(codes(), QStringList{QStringLiteral("P9")});
    const QStringList log = folder.errorLog();
    EXPECT_EQ(log.filter(QStringLiteral("CarregaDigitaisOutrasUnidades")).filter(QStringLiteral("plano")).size(), 1)
        << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(boxes.isEmpty());
}

// Rows with all NULLs, an impossible date, a 1 MiB template, a binary name and a date of "nunca"
// must each become a buffer entry. The test expects one log line for the batch.
TEST_F(LoaderTest, OddRowsAreLoadedOrLoggedNeverACrash)
{
    remote.exec(QStringLiteral("CREATE TABLE grupo_digitais (template LONGBLOB, codaluno INT, id_Sede VARCHAR(20), "
                               "Nome VARBINARY(100), vcto VARCHAR(20), nome_sede VARCHAR(100), plano VARCHAR(50))"));
    remote.exec(QStringLiteral("INSERT INTO grupo_digitais VALUES "
                               "(NULL, NULL, NULL, NULL, NULL, 'NORTE', NULL), "
                               "('t', 2, 'S2', 'BIA', '31/02/2025', 'NORTE', 'X'), "
                               "(REPEAT('x', 1048576), 3, 'S3', 'CAIO', '2026-05-01', 'NORTE', 'X'), "
                               "('t', 4, 'S4', 0xC328FFFE, 'nunca', 'NORTE', 'X')"));
    load();
    ASSERT_EQ(buffer.size(), 4);
    EXPECT_TRUE(buffer.at(0).codaluno.isEmpty());
    EXPECT_TRUE(buffer.at(0).Nome.isEmpty());
    EXPECT_FALSE(buffer.at(0).vcto.isValid());
    EXPECT_FALSE(buffer.at(1).vcto.isValid());
    EXPECT_EQ(buffer.at(2).vcto, QDate(2026, 5, 1));
    // The 1 MiB template is kept but not marked prepared.
    EXPECT_FALSE(buffer.at(2).prepared);
    EXPECT_FALSE(buffer.at(3).Nome.isEmpty());
    EXPECT_EQ(folder.errorLog().filter(QStringLiteral("4 digitais de grupo_digitais")).size(), 1)
        << folder.errorLog().join(QLatin1Char('\n')).toStdString();
}

// The data centre goes away once the station is connected: the loading window's load fails for
// want of its answer, and the tries again run in the background, one after another while it is
// away; once it answers, the buffer holds the other units' members then trainers, each once, and
// nothing is tried again.
TEST_F(LoaderTest, ALoadTheDataCentreDidNotAnswerIsTriedAgainUntilItAnswers)
{
    createTables();
    addMember(QStringLiteral("NORTE"), 1, QStringLiteral("ANA"), QStringLiteral("111"));
    addMember(QStringLiteral("NORTE"), 2, QStringLiteral("BIA"));
    addTrainer(QStringLiteral("SUL"), 9, QStringLiteral("PERSONAL"));
    // The relay forwards to the database's port, so the test can cut and restore the link after
    // the station has connected through it.
    testing_support::TcpRelay relay(remote.server().port);
    ASSERT_TRUE(relay.listening());
    core::DataCenterAccount relayed = account();
    relayed.ServidorDataCenter = relay.hostAndPort();
    DataCenter dataCenter(state, shortBounds());
    ASSERT_TRUE(dataCenter.ConectaDataCenter(relayed));
    relay.goAway();
    FormCarregaDigitais form(dataCenter, buffer);
    form.Timer1_Timer();
    EXPECT_TRUE(form.incompleto());
    EXPECT_EQ(buffer.size(), 0);

    biometrics::OtherUnitsReload reload(dataCenter, buffer);
    std::optional<int> loaded;
    QObject::connect(&reload, &biometrics::OtherUnitsReload::loaded, [&](int count) { loaded = count; });
    // After start the reload is pending and its timer is set to the retry interval.
    reload.start();
    EXPECT_TRUE(reload.pending());
    EXPECT_EQ(reload.timer().interval(), biometrics::OtherUnitsReload::RetryIntervalMs);
    const int logged = folder.errorLog().size();
    // Emitting timeout through the meta-object makes the try happen now, without waiting out the
    // interval.
    QMetaObject::invokeMethod(&reload.timer(), "timeout");
    EXPECT_TRUE(reload.pending());
    // The try does not finish within this call, so the test waits for the timer to be armed again
    // as proof that the next try is scheduled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return reload.timer().isActive(); }, 10000)) << "the next try is due";
    EXPECT_EQ(folder.errorLog().size(), logged) << "logged once, at the first failure";

    ASSERT_TRUE(relay.comeBack());
    // The same forced timeout, now with the link back, must end in one loaded signal.
    QMetaObject::invokeMethod(&reload.timer(), "timeout");
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded.has_value(); }, 10000));
    // Three rows: two members and one trainer. The first keeps its PIN.
    EXPECT_EQ(*loaded, 3);
    EXPECT_EQ(codes(), (QStringList{QStringLiteral("A1"), QStringLiteral("A2"), QStringLiteral("P9")}));
    EXPECT_EQ(buffer.at(0).senha, QStringLiteral("111"));
    EXPECT_FALSE(reload.pending());
    EXPECT_TRUE(boxes.isEmpty());
}

// A data centre that answers, with an error, is not asked again: only a load it did not answer
// waits for it.
TEST_F(LoaderTest, ALoadTheDataCentreRefusedIsNotTriedAgain)
{
    // No tables are created here, so the data centre answers the query with an error instead of
    // staying silent.
    DataCenter dataCenter(state, shortBounds());
    ASSERT_TRUE(dataCenter.ConectaDataCenter(account()));
    biometrics::OtherUnitsReload reload(dataCenter, buffer);
    reload.start();
    QMetaObject::invokeMethod(&reload.timer(), "timeout");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reload.pending(); }, 10000));
    // Leaves room for any retry to be scheduled; pending must still be false afterwards.
    QTest::qWait(50);
    EXPECT_FALSE(reload.pending());
    EXPECT_EQ(folder.errorLog().filter(QStringLiteral("grupo_digitais")).size(), 1)
        << folder.errorLog().join(QLatin1Char('\n')).toStdString();
}

// The rows stream in batches: the window's event loop keeps running while they load. The
// count can be raised with DATACENTRE_LOAD_ROWS to measure a large group.
TEST_F(LoaderTest, TheWindowKeepsRunningWhileThousandsOfRowsLoad)
{
    // 2000 rows unless the environment variable is set.
    const int rows =
        qEnvironmentVariableIsSet("DATACENTRE_LOAD_ROWS") ? qEnvironmentVariableIntValue("DATACENTRE_LOAD_ROWS") : 2000;
    createTables(true, false);
    // Uses MariaDB's sequence table seq_1_to_N to insert the rows in one statement. Each template
    // repeats a 32-character MD5 32 times, so each row carries 1024 characters.
    remote.exec(
        QStringLiteral("INSERT INTO grupo_digitais (template, codaluno, id_Sede, Nome, vcto, nome_sede, plano, senha) "
                       "SELECT REPEAT(MD5(seq), 32), seq, 'S1', CONCAT('ALUNO ', seq), '2026-12-31', 'NORTE', "
                       "'MENSAL', seq FROM seq_1_to_%1")
            .arg(rows));
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longestGap = 0;
    // Ticks every 10 ms while load() runs. The largest gap between ticks is how long the event
    // loop stalled, and a load that held it for its whole length would show up as one long gap.
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, clock.elapsed() - last);
        last = clock.elapsed();
    });
    ticker.start(10);
    load();
    // Counts the stretch from the last tick to the end of the load, which no tick would measure.
    longestGap = std::max(longestGap, clock.elapsed() - last);
    EXPECT_EQ(buffer.size(), rows);
    // The gap must stay under 200 ms for the test to pass.
    EXPECT_LT(longestGap, 200);
    std::printf("%d rows loaded in %lld ms, longest pause of the window %lld ms\n", rows, qint64(clock.elapsed()),
                longestGap);
}

} // namespace
