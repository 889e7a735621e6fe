#include "app/MemberWindowOpen.h"
#include "app/NoBroadcast.h"
#include "app/Station.h"

#include "app/DeviceFakes.h"
#include "core/Clock.h"
#include "core/database/Database.h"
#include "core/settings/SettingKeys.h"
#include "handoff/ReleaseDispatch.h"
#include "support/DemoFolder.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using app_testing::Journal;
using app_testing::RecordingDevice;

// What a decision records, pays and spends: history rows, stamps, Ana's points, the passport's
// credits used and its use rows.
QList<int> recorded()
{
    const auto count = [](const QString &sql) { return core::queryValue(sql).toInt(); };
    return {historyRows(), count(QStringLiteral("SELECT COUNT(*) FROM LogAcesso")),
            count(QStringLiteral("SELECT coalesce(PtosAcesso, 0) FROM alunos WHERE Codigo = 1")),
            count(QStringLiteral("SELECT creditosusados FROM passaporte_venda_fitness WHERE chave = 1")),
            count(QStringLiteral("SELECT COUNT(*) FROM UtilizacaoPassaporte"))};
}

// The station's one way to a turnstile is the Henry controller's device. While it throws, Ana
// (PIN) and Carla (plan expired, let in on her passport) are told the turnstile was not
// released: no row, stamp, points, credit or member window, and one error-log line each
// naming the family and why. Once the device reaches its turnstile, both are recorded and paid.
TEST(StationReleaseVerdict, NothingIsRecordedPaidOrSpentForAReleaseThatReachedNoTurnstile)
{
    testing_support::DemoFolder demo;
    demo.set(QStringLiteral("IP da catraca Henry 8x"), QStringLiteral("127.0.0.1"));
    for (const char *weekday : {"DOMINGO", "SEGUNDA", "TERÇA", "QUARTA", "QUINTA", "SEXTA", "SÁBADO"})
        demo.set(core::key::pointsPerAccess(QString::fromUtf8(weekday)).name(), QStringLiteral("5"));
    Journal journal;
    RecordingDevice unreachable(QStringLiteral("henry"), journal, true);
    RecordingDevice reaching(QStringLiteral("henry"), journal);
    Station station(noBroadcast(), 0);
    station.plugDevice(handoff::DeviceFamily::Henry, unreachable);
    station.window().show();
    ASSERT_TRUE(station.start());
    const QDate built = testing_support::DemoFolder::builtDay();
    ASSERT_TRUE(built.isValid());
    core::Clock::setFixed(QDateTime(built, QTime(10, 0)));
    demo.execute(QStringLiteral("INSERT INTO PassaporteFitness (chave, ChaveTipoAgc) VALUES (1, 0)"));
    demo.execute(QStringLiteral("INSERT INTO passaporte_venda_fitness (chave, codaluno, DataValidade, creditostotal, "
                                "creditosusados, Tipo, \"horáriolivre\", chave_passaporte, Descricao) "
                                "VALUES (1, 3, '%1', 10, 3, 0, 1, 1, 'plano 10 aulas')")
                     .arg(core::sqlDate(built.addDays(21))));
    int memberWindows = 0;
    core::setModalAnswerer([&memberWindows](QDialog &dialog) {
        if (qobject_cast<handoff::MemberInfoForm *>(&dialog))
            ++memberWindows;
        return int(core::MsgBoxOk);
    });
    const QList<int> before = recorded();
    ASSERT_EQ(before, (QList<int>{before[0], 0, 0, 3, 0}));

    for (const QString &pin : {QStringLiteral("000001"), QStringLiteral("000003")}) {
        SCOPED_TRACE(pin.toStdString());
        QTest::keyClicks(station.window().txtSenha(), pin);
        EXPECT_EQ(station.window().lblMensagem()->text(), QStringLiteral("CATRACA NÃO LIBERADA"));
        station.tick(Station::Timer::ReleaseTimeout);
        core::Clock::advance(60);
    }

    EXPECT_EQ(recorded(), before);
    EXPECT_EQ(memberWindows, 0);
    EXPECT_EQ(demo.folder.errorLog().filter(QStringLiteral("Henry: device failure :: LiberaAcesso")).size(), 2)
        << demo.folder.errorLog().join(QLatin1Char('\n')).toStdString();

    station.releaseDispatch().plug(handoff::DeviceFamily::Henry, &reaching);
    for (const QString &pin : {QStringLiteral("000001"), QStringLiteral("000003")}) {
        QTest::keyClicks(station.window().txtSenha(), pin);
        station.tick(Station::Timer::ReleaseTimeout);
        core::Clock::advance(60);
    }
    // Ana's row, stamp and points; Carla's passport credit and its use row.
    EXPECT_EQ(recorded(), (QList<int>{before[0] + 1, 1, 5, 4, 1}));
    EXPECT_EQ(memberWindows, 2);
    EXPECT_EQ(journal.filter(QStringLiteral("henry release")).size(), 2);
}

} // namespace
