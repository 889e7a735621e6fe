#include "handoff/ReleaseDispatch.h"

#include "ReleaseFakes.h"
#include "core/ConfigStore.h"
#include "core/SettingsArea.h"
#include "handoff/ParityFile.h"
#include "handoff/ReleaseTimers.h"
#include "handoff/ReleasedFlags.h"
#include "handoff/SerialPulse.h"
#include "support/RecordingScreen.h"
#include "support/StationFolder.h"

#include <QFile>
#include <QFileInfo>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace handoff;
using namespace handoff_testing;
using testing_support::RecordingScreen;
using testing_support::StationFolder;

namespace {

const QString Texto32 = QStringLiteral("Joção Ávila     Aluno           ");

// The Henry 8x release frame: STX, size, the 35 data bytes, check byte, ETX.
const QByteArray HenryFrame =
    QByteArray("\x02\x23\x00", 3) + QByteArray("08+REON+000+1]30]ACESSO LIBERADO]13") + QByteArray("\x79\x03");

const QStringList EveryFamily = {
    QStringLiteral("IP da catraca Toletus Biometrica=10.0.0.5"),
    QStringLiteral("Comando de entrada toletus biometrica=01 02"),
    QStringLiteral("Comando de saida toletus biometrica=01 03"),
    QStringLiteral("Senha para utilização de catraca TUPA TCP (730458)=730458"),
    QStringLiteral("IP Tecnibra=10.0.0.6"),
    QStringLiteral("Catraca TOP DATA TCP-IP (SIM/NÃO)=SIM"),
    QStringLiteral("IP da catraca Actuar=10.0.0.7"),
    QStringLiteral("Porta actuar (Padrão 1001)=1001"),
    QStringLiteral("Porta de Leitura da Catraca=3"),
};

ReleaseSettings everyFamilySettings()
{
    ReleaseSettings settings;
    settings.ipIntelbras = QStringLiteral("10.0.0.4");
    settings.passoAtivo = true;
    settings.ipHenry = QStringLiteral("10.0.0.8");
    settings.systemTechAtivo = true;
    return settings;
}

} // namespace

class ReleaseDispatchTest : public ::testing::Test
{
protected:
    void configure(const QStringList &ini, const ReleaseSettings &settings = {})
    {
        folder.writeIni(QStringList{QStringLiteral("[Geral]")} + ini);
        timers = std::make_unique<ReleaseTimers>();
        timers->setReleaseTimeoutMs(5000);
        pulse = std::make_unique<SerialPulse>(SerialTurnstileSettings::read(),
                                              SerialPorts{&turnstile, &keypad, &actuar}, *timers, context);
        pulse->setPause([this](int ms) { journal.append(QStringLiteral("pause %1").arg(ms)); });
        dispatch = std::make_unique<ReleaseDispatch>(settings, context, screen, *timers, *pulse);
        dispatch->devices() = devices.all();
        dispatch->devices().cardReader = &cardReader;
        releasedFlags() = ReleasedFlags{};
        journal.clear();
    }

    // The journal without the serial turnstile line, for tests about the other blocks.
    QStringList devicesOnly() const
    {
        QStringList lines;
        for (const QString &line : journal)
            if (!line.startsWith(QLatin1String("MSComm1")) && !line.startsWith(QLatin1String("context: PulsoON")))
                lines.append(line);
        return lines;
    }

    StationFolder folder;
    testing_support::RegistryFolder registry;
    Journal journal;
    RecordingScreen screen;
    FakeContext context{journal};
    FakeDevices devices{journal};
    FakeSerialLine turnstile{QStringLiteral("MSComm1"), journal};
    FakeSerialLine keypad{QStringLiteral("MSCommTeclado"), journal};
    FakeSerialLine actuar{QStringLiteral("MSCommActuar"), journal};
    FakeSerialLine cardReader{QStringLiteral("MSCommCartao"), journal};
    std::unique_ptr<ReleaseTimers> timers;
    std::unique_ptr<SerialPulse> pulse;
    std::unique_ptr<ReleaseDispatch> dispatch;
};

TEST_F(ReleaseDispatchTest, DrivesEveryConfiguredBlockInOrder)
{
    configure(EveryFamily, everyFamilySettings());
    context.codigo = QStringLiteral("A00123");
    context.catraca = {QStringLiteral("Joção"), QStringLiteral("aluno")};
    context.systemTech = {QStringLiteral("JOAO"), QStringLiteral("ALUNO"), {}, {}};
    releasedFlags().acessoNaoLiberadoInner = true;

    dispatch->LiberaAcesso(Texto32, false);

    const QStringList expected = {
        QStringLiteral("intelbras: open door"),
        QStringLiteral("controlid: answer main JOÇÃO ÁVILA     ALUNO           "),
        QStringLiteral("controlid: release action"),
        QStringLiteral("toletus: send 01 02"),
        QStringLiteral("passo: terminal 0 [SJOCAO AVILA     ALUNO           ]"),
        QStringLiteral("tupa: answer [JOCAO           ][ALUNO           ]"),
        QStringLiteral("context: PIN box cleared"),
        QStringLiteral("tecnibra: send ") + hex("01;02;I;05;     ACESSO     ;    LIBERADO    ;\r"),
        QStringLiteral("topdata: release [") + Texto32 + QStringLiteral("]"),
        QStringLiteral("actuar: connect 10.0.0.7:1001"),
        QStringLiteral("henry: send ") + hex(HenryFrame),
        QStringLiteral("systemtech: release [JOAO][ALUNO][][]"),
        QStringLiteral("MSComm1: port 3"),
        QStringLiteral("MSComm1: settings 9600,N,8,1"),
        QStringLiteral("MSComm1: rts up"),
        QStringLiteral("MSComm1: dtr up"),
        QStringLiteral("MSComm1: open"),
        QStringLiteral("context: PulsoON shown"),
    };
    EXPECT_EQ(journal, expected);

    const ReleasedFlags &flags = releasedFlags();
    EXPECT_TRUE(flags.respostaEnviadaControlID);
    EXPECT_FALSE(flags.liberouIntelbras);
    EXPECT_TRUE(flags.liberouTupa);
    EXPECT_TRUE(flags.liberouTecnibra);
    EXPECT_TRUE(flags.liberouHenry);
    EXPECT_FALSE(flags.acessoNaoLiberadoInner);
    EXPECT_TRUE(timers->ignorarPulso());
    EXPECT_TRUE(timers->timer2().isActive());
    EXPECT_TRUE(timers->timerPulso().isActive());
    EXPECT_TRUE(timers->timerSimulaRetorno().isActive());
    EXPECT_EQ(context.catraca, (ReleaseContext::DisplayLines{QStringLiteral("JOCAO           "),
                                                             QStringLiteral("ALUNO           ")}));
}

TEST_F(ReleaseDispatchTest, AFailingBlockNeverStopsTheNextOnes)
{
    for (const QString &family : {QStringLiteral("intelbras"), QStringLiteral("controlid"), QStringLiteral("toletus"),
                                 QStringLiteral("passo"), QStringLiteral("tupa"), QStringLiteral("tecnibra"),
                                 QStringLiteral("topdata"), QStringLiteral("actuar"), QStringLiteral("henry"),
                                 QStringLiteral("systemtech")}) {
        SCOPED_TRACE(family.toStdString());
        configure(EveryFamily, everyFamilySettings());
        devices.failingFamily.clear();
        context.codigo = family + QStringLiteral("-a");
        dispatch->LiberaAcesso(Texto32, false);
        QStringList expected;
        for (const QString &line : journal)
            if (!line.startsWith(family + QLatin1Char(':')))
                expected.append(line);

        configure(EveryFamily, everyFamilySettings());
        timers->stopReleaseTimers();
        devices.failingFamily = family;
        context.codigo = family + QStringLiteral("-b");
        dispatch->LiberaAcesso(Texto32, false);

        EXPECT_EQ(journal, expected);
        EXPECT_TRUE(timers->timer2().isActive());
        EXPECT_TRUE(releasedFlags().liberouTecnibra);
        EXPECT_TRUE(releasedFlags().liberouHenry);
    }
    devices.failingFamily.clear();
}

TEST_F(ReleaseDispatchTest, ReleaseTextReachesEachDeviceInItsForm)
{
    const struct
    {
        QString text;
        ReleaseContext::DisplayLines catraca;
        QStringList expected;
    } cases[] = {
        {{},
         {},
         {QStringLiteral("controlid: answer main ACESSO LIBERADO"),
          QStringLiteral("passo: terminal 0 [S     ACESSO         LIBERADO    ]"),
          QStringLiteral("tupa: answer [ACESSO          ][LIBERADO        ]"),
          QStringLiteral("topdata: release [ACESSO          LIBERADO        ]")}},
        {{},
         {QStringLiteral("  Ana "), QStringLiteral("Negado por horário")},
         {QStringLiteral("controlid: answer main ACESSO LIBERADO"),
          QStringLiteral("passo: terminal 0 [S     ACESSO         LIBERADO    ]"),
          QStringLiteral("tupa: answer [ANA             ][NEGADO POR HORAR]"),
          QStringLiteral("topdata: release [ANA             NEGADO POR HORAR]")}},
        {Texto32,
         {},
         {QStringLiteral("controlid: answer main JOÇÃO ÁVILA     ALUNO           "),
          QStringLiteral("passo: terminal 0 [SJOCAO AVILA     ALUNO           ]"),
          QStringLiteral("tupa: answer [ACESSO          ][LIBERADO        ]"),
          QStringLiteral("topdata: release [") + Texto32 + QStringLiteral("]")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        configure({QStringLiteral("Senha para utilização de catraca TUPA TCP (730458)=730458"),
                   QStringLiteral("Catraca TOP DATA TCP-IP (SIM/NÃO)=SIM"),
                   QStringLiteral("Usar liberação externa (SIM/NÃO)=SIM")},
                  everyFamilySettings());
        dispatch->devices().intelbras = nullptr;
        devices.systemTechConnected = false;
        context.catraca = c.catraca;

        dispatch->LiberaAcesso(c.text, false);

        QStringList deviceCalls;
        for (const QString &line : devicesOnly())
            if (line.startsWith(QLatin1String("controlid")) || line.startsWith(QLatin1String("passo"))
                || line.startsWith(QLatin1String("tupa")) || line.startsWith(QLatin1String("topdata")))
                deviceCalls.append(line);
        EXPECT_EQ(deviceCalls, c.expected);
    }
    devices.systemTechConnected = true;
}

TEST_F(ReleaseDispatchTest, ControlIdBlockFollowsItsSettings)
{
    const struct
    {
        bool semResposta;
        QStringList ini;
        QStringList expected;
    } cases[] = {
        {false, {}, {QStringLiteral("controlid: answer main ACESSO LIBERADO"), QStringLiteral("controlid: release action")}},
        {false,
         {QStringLiteral("IP da catraca caso tenha coletor separado=10.0.0.9"),
          QStringLiteral("Usar liberação externa (SIM/NÃO)=SIM")},
         {QStringLiteral("controlid: answer main ACESSO LIBERADO"),
          QStringLiteral("controlid: answer secondary ACESSO LIBERADO")}},
        {true, {QStringLiteral("IP da catraca caso tenha coletor separado=10.0.0.9")}, {}},
    };
    for (const auto &c : cases) {
        configure(c.ini);
        dispatch->LiberaAcesso({}, c.semResposta);
        QStringList controlIdCalls = devicesOnly().filter(QStringLiteral("controlid:"));
        EXPECT_EQ(controlIdCalls, c.expected);
        EXPECT_EQ(releasedFlags().respostaEnviadaControlID, !c.semResposta);
        EXPECT_TRUE(journal.contains(QStringLiteral("context: PIN box cleared")));
    }
}

TEST_F(ReleaseDispatchTest, IntelbrasAnswersAWaitingRequestOrOpensTheDoor)
{
    ReleaseSettings settings;
    settings.ipIntelbras = QStringLiteral("10.0.0.4");
    for (const bool awaiting : {true, false}) {
        configure({}, settings);
        devices.controlIdConfigured = false;
        devices.intelbrasAwaiting = awaiting;
        dispatch->LiberaAcesso({}, false);
        EXPECT_EQ(devicesOnly().filter(QStringLiteral("intelbras")),
                  QStringList{awaiting ? QStringLiteral("intelbras: answer 1 Acesso liberado")
                                       : QStringLiteral("intelbras: open door")});
        EXPECT_EQ(releasedFlags().liberouIntelbras, awaiting);
    }
    devices.controlIdConfigured = true;
}

TEST_F(ReleaseDispatchTest, ToletusAlternatesEntryAndExitPerPersonPerDay)
{
    const QStringList toletus = {QStringLiteral("IP da catraca Toletus Biometrica=10.0.0.5"),
                                 QStringLiteral("Comando de entrada toletus biometrica=01 02"),
                                 QStringLiteral("Comando de saida toletus biometrica=01 03")};
    configure(toletus);
    screen.logVisible = true;
    context.codigo = QStringLiteral("A00123");
    const struct
    {
        QDate day;
        QString sent;
        QString status;
        QString stored;
    } steps[] = {
        {QDate(2026, 3, 10), QStringLiteral("toletus: send 01 02"), QStringLiteral("A00123 - liberou entrada"), QStringLiteral("SIM")},
        {QDate(2026, 3, 10), QStringLiteral("toletus: send 01 03"), QStringLiteral("A00123 - liberou saída"), QString()},
        {QDate(2026, 3, 10), QStringLiteral("toletus: send 01 02"), QStringLiteral("A00123 - liberou entrada"), QStringLiteral("SIM")},
        {QDate(2026, 3, 11), QStringLiteral("toletus: send 01 02"), QStringLiteral("A00123 - liberou entrada"), QStringLiteral("SIM")},
    };
    for (const auto &step : steps) {
        core::Clock::setFixed(QDateTime(step.day, QTime(10, 0)));
        journal.clear();
        dispatch->LiberaAcesso({}, false);
        EXPECT_EQ(devicesOnly().filter(QStringLiteral("toletus")), QStringList{step.sent});
        EXPECT_EQ(screen.label(core::Screen::Label::InfoExtra), step.status);
        EXPECT_EQ(core::LeIni(ParityFile::Section, QStringLiteral("A00123"), ParityFile(step.day).path()), step.stored);
    }
    EXPECT_TRUE(QFileInfo::exists(folder.file(QStringLiteral("paridade_10032026.ini"))));
    EXPECT_TRUE(QFileInfo::exists(folder.file(QStringLiteral("paridade_11032026.ini"))));
    EXPECT_EQ(screen.log1.mid(0, 2), (QStringList{QStringLiteral("ENTRADA : 01 02"), QString()}));

    context.codigo.clear();
    dispatch->LiberaAcesso({}, false);
    EXPECT_EQ(context.codigo, QStringLiteral("AVULSO"));
    EXPECT_TRUE(ParityFile::today().isInside(QStringLiteral("AVULSO")));
    EXPECT_TRUE(ParityFile::today().isInside(QStringLiteral("A00123")));
}

TEST_F(ReleaseDispatchTest, HenrySendsTheConfiguredCommandOrTheDefaultFrame)
{
    ReleaseSettings settings;
    settings.ipHenry = QStringLiteral("10.0.0.8");
    const struct
    {
        QString command;
        QByteArray sent;
    } cases[] = {
        {QStringLiteral("   "), HenryFrame},
        {QString(), HenryFrame},
        {QStringLiteral(" aa 0b "), QByteArray::fromHex("aa0b")},
    };
    for (const auto &c : cases) {
        configure({QStringLiteral("Comando liberar henry 8x (opcional)=") + c.command}, settings);
        dispatch->LiberaAcesso({}, false);
        EXPECT_EQ(devicesOnly().filter(QStringLiteral("henry")), QStringList{QStringLiteral("henry: send ") + hex(c.sent)});
        EXPECT_TRUE(releasedFlags().liberouHenry);
    }
    EXPECT_EQ(HenryFrame.size(), 40);
}

TEST_F(ReleaseDispatchTest, SystemTechWithoutConnectionShowsTheMessageAndTheRestRuns)
{
    ReleaseSettings settings;
    settings.systemTechAtivo = true;
    configure({}, settings);
    devices.systemTechConnected = false;

    dispatch->LiberaAcesso({}, false);

    ASSERT_FALSE(screen.messages.isEmpty());
    const RecordingScreen::Message &message = screen.messages.last();
    EXPECT_EQ(message.text, QStringLiteral("CATRACA SEM CONEXÃO"));
    EXPECT_TRUE(message.noDevice);
    EXPECT_FALSE(message.keepPin);
    EXPECT_TRUE(devicesOnly().filter(QStringLiteral("systemtech")).isEmpty());
    EXPECT_TRUE(journal.contains(QStringLiteral("context: PulsoON shown")));
    EXPECT_TRUE(timers->timer2().isActive());
    devices.systemTechConnected = true;
}

TEST_F(ReleaseDispatchTest, WithoutDevicesOnlyTheBoxTheFlagsTheLineAndTheTimers)
{
    for (const bool continuous : {false, true}) {
        ReleaseSettings settings;
        settings.pulsoContinuo = continuous;
        configure({}, settings);
        devices.controlIdConfigured = false;
        timers->stopReleaseTimers();
        timers->timerSimulaRetorno().stop();

        dispatch->LiberaAcesso({}, false);

        EXPECT_EQ(devicesOnly(), QStringList{QStringLiteral("context: PIN box cleared")});
        EXPECT_TRUE(releasedFlags().liberouTecnibra);
        EXPECT_FALSE(releasedFlags().liberouHenry);
        EXPECT_TRUE(timers->ignorarPulso());
        EXPECT_TRUE(timers->timer2().isActive());
        EXPECT_TRUE(timers->timerPulso().isActive());
        EXPECT_EQ(timers->timerSimulaRetorno().isActive(), !continuous);
    }
    devices.controlIdConfigured = true;
}

TEST_F(ReleaseDispatchTest, SignalsForCompanionProgramsAndTheCardReader)
{
    ReleaseSettings settings;
    settings.arquivoLiberacao = folder.file(QStringLiteral("Sinal.txt"));
    settings.aplicativoViaRegistro = QStringLiteral("C:\\cartao\\cartao.exe");
    folder.writeFile(QStringLiteral("Sinal.txt"), "old content that is longer\r\n");
    configure({QStringLiteral("Retorno texto ao liberar cartão Wiegand=Ok1")}, settings);
    devices.controlIdConfigured = false;
    cardReader.setPort(QStringLiteral("5"));
    cardReader.setOpen(true);
    journal.clear();

    dispatch->LiberaAcesso({}, false);

    EXPECT_EQ(folder.readFile(QStringLiteral("Sinal.txt")), QByteArray("LIBERA\r\n"));
    EXPECT_EQ(core::LeRegistro(QStringLiteral("RETORNO\\RETORNO"), QStringLiteral("RETORNO")), QStringLiteral("S"));
    EXPECT_EQ(screen.label(core::Screen::Label::InfoExtra),
              QStringLiteral("10/03/2026 10:00:00 Comando via registro RETORNO.S"));
    EXPECT_TRUE(journal.contains(QStringLiteral("MSCommCartao: write 4F 6B 31")));
    EXPECT_TRUE(releasedFlags().liberouHenry);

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
