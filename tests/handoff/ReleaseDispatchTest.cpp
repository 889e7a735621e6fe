#include "handoff/ReleaseDispatch.h"

#include "ReleaseFakes.h"
#include "core/settings/ConfigStore.h"
#include "core/settings/SettingsArea.h"
#include "handoff/ParityFile.h"
#include "handoff/ReleaseTimers.h"
#include "handoff/SerialPulse.h"
#include "support/RecordingScreen.h"
#include "support/StationFolder.h"

#include <QFile>
#include <QFileInfo>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <map>
#include <memory>

using namespace handoff;
using namespace handoff_testing;
using testing_support::RecordingScreen;
using testing_support::StationFolder;

namespace {

const QString Texto32 = QStringLiteral("Joção Ávila     Aluno           ");

// Every family, plugged in the reverse of the order the dispatch drives them in.
const QList<std::pair<DeviceFamily, const char *>> Families = {
    {DeviceFamily::SystemTech, "systemtech"}, {DeviceFamily::Henry, "henry"},
    {DeviceFamily::Actuar, "actuar"},         {DeviceFamily::Topdata, "topdata"},
    {DeviceFamily::Tecnibra, "tecnibra"},     {DeviceFamily::Tupa, "tupa"},
    {DeviceFamily::Passo, "passo"},           {DeviceFamily::Toletus, "toletus"},
    {DeviceFamily::ControlId, "controlid"},   {DeviceFamily::Intelbras, "intelbras"},
};

// One release with every family plugged and the plain serial turnstile on port 3.
const QStringList EveryStep = {
    QStringLiteral("intelbras: release"),
    QStringLiteral("controlid: release"),
    QStringLiteral("toletus: release"),
    QStringLiteral("passo: release"),
    QStringLiteral("tupa: release"),
    QStringLiteral("context: PIN box cleared"),
    QStringLiteral("tecnibra: release"),
    QStringLiteral("topdata: release"),
    QStringLiteral("actuar: release"),
    QStringLiteral("henry: release"),
    QStringLiteral("systemtech: release"),
    QStringLiteral("MSComm1: port 3"),
    QStringLiteral("MSComm1: settings 9600,N,8,1"),
    QStringLiteral("MSComm1: rts up"),
    QStringLiteral("MSComm1: dtr up"),
    QStringLiteral("MSComm1: open"),
    QStringLiteral("context: PulsoON shown"),
};

} // namespace

class ReleaseDispatchTest : public ::testing::Test
{
protected:
    ReleaseDispatchTest()
    {
        for (const auto &[family, name] : Families)
            devices[family] = std::make_unique<RecordingDevice>(QString::fromLatin1(name), journal);
    }

    void configure(const QStringList &ini, const ReleaseSettings &settings = {})
    {
        folder.writeIni(QStringList{QStringLiteral("[Geral]")} + ini);
        turnstile.close(); // as the end of the last pulse left it
        timers = std::make_unique<ReleaseTimers>();
        timers->setReleaseTimeoutMs(5000);
        pulse = std::make_unique<SerialPulse>(SerialTurnstileSettings::read(),
                                              SerialPorts{&turnstile, &keypad, &actuar}, *timers, context);
        pulse->setPause([this](int ms) { journal.append(QStringLiteral("pause %1").arg(ms)); });
        dispatch = std::make_unique<ReleaseDispatch>(settings, context, screen, *timers, *pulse);
        dispatch->setCardReader(&cardReader);
        dispatch->setReleaseListener([this](const ReleaseDispatch::Released &reached) { released.append(reached); });
        released.clear();
        journal.clear();
    }
    void plugEveryFamily()
    {
        for (const auto &[family, name] : Families)
            dispatch->plug(family, devices[family].get());
    }
    // The devices in the order the dispatch drives them.
    ReleaseDispatch::Released everyDeviceInOrder()
    {
        ReleaseDispatch::Released all;
        for (auto it = Families.crbegin(); it != Families.crend(); ++it)
            all.append(devices[it->first].get());
        return all;
    }
    const ReleaseRequest &lastRequest(DeviceFamily family) { return devices[family]->requests.last(); }

    StationFolder folder;
    testing_support::RegistryFolder registry;
    Journal journal;
    RecordingScreen screen;
    FakeContext context{journal};
    std::map<DeviceFamily, std::unique_ptr<RecordingDevice>> devices;
    FakeSerialLine turnstile{QStringLiteral("MSComm1"), journal};
    FakeSerialLine keypad{QStringLiteral("MSCommTeclado"), journal};
    FakeSerialLine actuar{QStringLiteral("MSCommActuar"), journal};
    FakeSerialLine cardReader{QStringLiteral("MSCommCartao"), journal};
    std::unique_ptr<ReleaseTimers> timers;
    std::unique_ptr<SerialPulse> pulse;
    std::unique_ptr<ReleaseDispatch> dispatch;
    QList<ReleaseDispatch::Released> released;
};

// The station's own steps keep their places between the families' devices; a device that
// fails is skipped, the ones after it still run and it still counts as released.
TEST_F(ReleaseDispatchTest, DrivesEveryDeviceAndStepInItsOrderAndSkipsAFailingOne)
{
    for (qsizetype failing = -1; failing < Families.size(); ++failing) {
        const QString name = failing < 0 ? QString() : QString::fromLatin1(Families[failing].second);
        SCOPED_TRACE(name.isEmpty() ? "none failing" : name.toStdString());
        configure({QStringLiteral("Porta de Leitura da Catraca=3")});
        plugEveryFamily();
        for (const auto &[family, device] : devices)
            device->failing = failing >= 0 && family == Families[failing].first;

        dispatch->LiberaAcesso(Texto32, false);

        QStringList expected = EveryStep;
        expected.removeOne(name + QStringLiteral(": release"));
        EXPECT_EQ(journal, expected);
        EXPECT_EQ(released, QList<ReleaseDispatch::Released>{everyDeviceInOrder()});
        EXPECT_TRUE(timers->ignorarPulso());
        EXPECT_TRUE(timers->releaseTimeout().isActive());
        EXPECT_TRUE(timers->timerPulso().isActive());
        EXPECT_TRUE(timers->timerSimulaRetorno().isActive());
    }
}

TEST_F(ReleaseDispatchTest, EachDeviceGetsWhatTheDispatchKnowsOfTheAccess)
{
    using Kind = ReleaseRequest::PersonKind;
    using Direction = ReleaseRequest::Direction;
    const struct
    {
        const char *name;
        QString code;
        bool inside;
        ReleaseContext::DisplayLines catraca;
        QString text;
        bool semResposta;
        QString personCode;
        Kind kind;
        Direction direction;
        ReleaseContext::DisplayLines lines;
    } cases[] = {
        {"a member coming in",
         QStringLiteral("A00123"),
         false,
         {QStringLiteral("Joção"), QStringLiteral("aluno")},
         Texto32,
         false,
         QStringLiteral("A00123"),
         Kind::Member,
         Direction::Entry,
         {QStringLiteral("JOCAO           "), QStringLiteral("ALUNO           ")}},
        {"a staff user inside goes out",
         QStringLiteral("U00007"),
         true,
         {QStringLiteral("  Ana "), QStringLiteral("Negado por horário")},
         Texto32,
         false,
         QStringLiteral("U00007"),
         Kind::Staff,
         Direction::Exit,
         {QStringLiteral("ANA             "), QStringLiteral("NEGADO POR HORAR")}},
        {"nobody: AVULSO and the two words",
         {},
         false,
         {},
         {},
         false,
         QStringLiteral("AVULSO"),
         Kind::None,
         Direction::Entry,
         {QStringLiteral("ACESSO          "), QStringLiteral("LIBERADO        ")}},
        {"the external release",
         QStringLiteral("LIVRE"),
         false,
         {},
         {},
         true,
         QStringLiteral("LIVRE"),
         Kind::None,
         Direction::Entry,
         {QStringLiteral("ACESSO          "), QStringLiteral("LIBERADO        ")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        configure({});
        plugEveryFamily();
        context.codigo = c.code;
        context.catraca = c.catraca;
        ParityFile::today().setInside(c.personCode, c.inside);

        dispatch->LiberaAcesso(c.text, c.semResposta);

        for (const auto &[family, name] : Families) {
            SCOPED_TRACE(name);
            ASSERT_EQ(devices[family]->requests.size(), 1);
            const ReleaseRequest &request = devices[family]->requests.first();
            EXPECT_EQ(request.personCode, c.personCode);
            EXPECT_EQ(request.kind, c.kind);
            EXPECT_EQ(request.direction, c.direction);
            EXPECT_EQ(request.displayLines, c.lines);
            EXPECT_EQ(request.text, c.text);
            EXPECT_EQ(request.semRespostaControlID, c.semResposta);
            EXPECT_FALSE(request.manual);
            devices[family]->requests.clear();
        }
        EXPECT_EQ(context.catraca, c.lines) << "the fitted lines are kept";
        EXPECT_EQ(context.codigo, c.code);
    }
}

// A serial turnstile whose port does not open at a release: the error log and the status line
// name the port, the key and the file, counting the releases in a row that failed; the line
// shows no pulse and the release counts as done only when a device family was driven too.
TEST_F(ReleaseDispatchTest, ASerialTurnstileThatDoesNotOpenIsLoggedShownAndNotDone)
{
    configure({QStringLiteral("Porta de Leitura da Catraca=3")});
    turnstile.refuses = true;
    const QString failure = QStringLiteral("Falha na abertura da porta serial COM3 (/dev/ttyS2): porta de teste fechada "
                                           "(chave \"Porta de Leitura da Catraca\" da seção \"Geral\" em %1)")
                                .arg(folder.iniPath());

    EXPECT_FALSE(dispatch->LiberaAcesso(Texto32, false));
    EXPECT_FALSE(journal.contains(QStringLiteral("context: PulsoON shown")));
    EXPECT_EQ(screen.label(core::Screen::Label::InfoExtra), failure);
    EXPECT_TRUE(timers->releaseTimeout().isActive()) << "the access still ends by itself";

    EXPECT_FALSE(dispatch->LiberaAcesso(Texto32, false));
    EXPECT_EQ(screen.label(core::Screen::Label::InfoExtra),
              failure + QStringLiteral(" [2 liberações seguidas sem a catraca]"));
    const QStringList logged = folder.errorLog();
    ASSERT_EQ(logged.size(), 2);
    EXPECT_EQ(logged.first(), QStringLiteral("(8002) ") + failure + QStringLiteral(" :: LiberaAcesso"));
    EXPECT_EQ(logged.last(), QStringLiteral("(8002) ") + failure
                                 + QStringLiteral(" [2 liberações seguidas sem a catraca] :: LiberaAcesso"));

    dispatch->plug(DeviceFamily::Henry, devices[DeviceFamily::Henry].get());
    EXPECT_TRUE(dispatch->LiberaAcesso(Texto32, false)) << "the Henry turnstile was driven";

    dispatch->plug(DeviceFamily::Henry, nullptr);
    turnstile.refuses = false;
    EXPECT_TRUE(dispatch->LiberaAcesso(Texto32, false));
    EXPECT_EQ(journal.last(), QStringLiteral("context: PulsoON shown"));
    turnstile.close();
    turnstile.refuses = true;
    EXPECT_FALSE(dispatch->LiberaAcesso(Texto32, false));
    EXPECT_EQ(screen.label(core::Screen::Label::InfoExtra), failure) << "the count starts again";

    configure({QStringLiteral("Porta de Leitura da Catraca=")});
    EXPECT_TRUE(dispatch->LiberaAcesso(Texto32, false)) << "port 0: no serial turnstile";
}

TEST_F(ReleaseDispatchTest, AManualReleaseReachesEveryStepOrOneDeviceAlone)
{
    configure({QStringLiteral("Porta de Leitura da Catraca=3")});
    plugEveryFamily();

    dispatch->releaseManually(true);
    EXPECT_EQ(journal, EveryStep);
    EXPECT_TRUE(lastRequest(DeviceFamily::ControlId).manual);
    EXPECT_TRUE(lastRequest(DeviceFamily::ControlId).semRespostaControlID);
    EXPECT_EQ(lastRequest(DeviceFamily::ControlId).text, QString());
    EXPECT_EQ(released.size(), 1);

    configure({QStringLiteral("Porta de Leitura da Catraca=3")});
    dispatch->plug(DeviceFamily::Tupa, devices[DeviceFamily::Tupa].get());
    context.catraca = {QStringLiteral("ACESSO"), QStringLiteral("LIBERADO")};
    EXPECT_TRUE(dispatch->configured(DeviceFamily::Tupa));
    EXPECT_FALSE(dispatch->configured(DeviceFamily::ControlId));

    dispatch->releaseAlone(DeviceFamily::Tupa);
    dispatch->releaseAlone(DeviceFamily::ControlId);

    EXPECT_EQ(journal, QStringList{QStringLiteral("tupa: release")});
    EXPECT_TRUE(lastRequest(DeviceFamily::Tupa).manual);
    EXPECT_EQ(lastRequest(DeviceFamily::Tupa).displayLines,
              (ReleaseContext::DisplayLines{QStringLiteral("ACESSO          "), QStringLiteral("LIBERADO        ")}));
    EXPECT_TRUE(released.isEmpty()) << "a device released alone is no release of a hand-off";
    EXPECT_FALSE(timers->releaseTimeout().isActive());
}

TEST_F(ReleaseDispatchTest, TheDecisionsRefusalGoesToItsFamilyAlone)
{
    configure({});
    plugEveryFamily();
    context.codigo = QStringLiteral("A00123");
    context.catraca = {QStringLiteral("Ana"), QStringLiteral("Barrado")};

    dispatch->deny(DeviceFamily::Passo, QStringLiteral("BARRADO     ANA         "));

    EXPECT_EQ(journal, QStringList{QStringLiteral("passo: deny")});
    const ReleaseRequest &denial = lastRequest(DeviceFamily::Passo);
    EXPECT_EQ(denial.text, QStringLiteral("BARRADO     ANA         "));
    EXPECT_EQ(denial.personCode, QStringLiteral("A00123"));
    EXPECT_EQ(denial.displayLines,
              (ReleaseContext::DisplayLines{QStringLiteral("ANA             "), QStringLiteral("BARRADO         ")}));
    EXPECT_EQ(context.catraca, (ReleaseContext::DisplayLines{QStringLiteral("Ana"), QStringLiteral("Barrado")}));
    EXPECT_TRUE(released.isEmpty());

    dispatch->plug(DeviceFamily::Passo, nullptr);
    dispatch->deny(DeviceFamily::Passo, QStringLiteral("BARRADO"));
    EXPECT_EQ(journal.size(), 1);
}

TEST_F(ReleaseDispatchTest, WithoutDevicesOnlyTheBoxTheLineAndTheTimers)
{
    for (const bool continuous : {false, true}) {
        ReleaseSettings settings;
        settings.pulsoContinuo = continuous;
        configure({QStringLiteral("Porta de Leitura da Catraca=3")}, settings);
        timers->stopReleaseTimers();
        timers->timerSimulaRetorno().stop();

        dispatch->LiberaAcesso({}, false);

        EXPECT_EQ(journal.first(), QStringLiteral("context: PIN box cleared"));
        EXPECT_TRUE(journal.filter(QStringLiteral(": release")).isEmpty());
        EXPECT_EQ(released, QList<ReleaseDispatch::Released>{{}});
        EXPECT_TRUE(timers->ignorarPulso());
        EXPECT_TRUE(timers->releaseTimeout().isActive());
        EXPECT_TRUE(timers->timerPulso().isActive());
        EXPECT_EQ(timers->timerSimulaRetorno().isActive(), !continuous);
    }
}

TEST_F(ReleaseDispatchTest, SignalsForCompanionProgramsAndTheCardReader)
{
    ReleaseSettings settings;
    settings.arquivoLiberacao = folder.file(QStringLiteral("Sinal.txt"));
    settings.aplicativoViaRegistro = QStringLiteral("C:\\cartao\\cartao.exe");
    folder.writeFile(QStringLiteral("Sinal.txt"), "old content that is longer\r\n");
    configure({QStringLiteral("Retorno texto ao liberar cartão Wiegand=Ok1")}, settings);
    cardReader.setPort(QStringLiteral("5"));
    cardReader.setOpen(true);
    journal.clear();

    dispatch->LiberaAcesso({}, false);

    EXPECT_EQ(folder.readFile(QStringLiteral("Sinal.txt")), QByteArray("LIBERA\r\n"));
    EXPECT_EQ(core::LeRegistro(QStringLiteral("RETORNO\\RETORNO"), QStringLiteral("RETORNO")), QStringLiteral("S"));
    EXPECT_EQ(screen.label(core::Screen::Label::InfoExtra),
              QStringLiteral("10/03/2026 10:00:00 Comando via registro RETORNO.S"));
    EXPECT_TRUE(journal.contains(QStringLiteral("MSCommCartao: write 4F 6B 31")));

    context.bio = true;
    dispatch->LiberaAcesso({}, false);
    EXPECT_EQ(core::LeRegistro(QStringLiteral("BIO\\BIO"), QStringLiteral("BIO")), QStringLiteral("BIO"));
    EXPECT_EQ(screen.label(core::Screen::Label::InfoExtra),
              QStringLiteral("10/03/2026 10:00:00 Comando via registro BIO.BIO"));

    cardReader.setOpen(false);
    journal.clear();
    dispatch->LiberaAcesso({}, false);
    EXPECT_TRUE(journal.filter(QStringLiteral("MSCommCartao")).isEmpty());
}

TEST_F(ReleaseDispatchTest, CompanionProgramStartsWithoutAShell)
{
    // A name a shell would split: started as one program, nothing else runs.
    const QString program = folder.file(QStringLiteral("kolvar mg; touch injected.sh"));
    folder.writeFile(QStringLiteral("kolvar mg; touch injected.sh"),
                     "#!/bin/sh\ntouch \"$(dirname \"$0\")/started\"\n");
    QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    configure({QStringLiteral("Aplicativo para caso específico KOLVAR-MG=") + program});

    dispatch->LiberaAcesso({}, false);

    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(folder.file(QStringLiteral("started"))); }, 5000));
    EXPECT_FALSE(QFileInfo::exists(folder.file(QStringLiteral("injected.sh"))));
}
