/*
 * Tests of the online cycle. Configuration, clock, default message and entry modes are sent in
 * turn, then polling reads card fields, sorts them, hands them to a decision and shows the outcome
 * on the Inner's display. The fixture database holds a member with card 345678 and code 7, and a
 * staff user with card 111222 and code 3, which go over as A00007 and U00003. decisions records
 * each value handed over, and decision lets a test act inside it. Other tests cover denial timing,
 * release and turn waits, failure counts, a second database, and cards read while a decision is
 * under way.
 */
#include "turnstiles/topdata/TopdataFixture.h"

#include "core/Clock.h"
#include "core/database/Database.h"
#include "core/database/SharedDatabase.h"
#include "core/files/IniFile.h"
#include "core/log/ErrorLog.h"
#include "core/log/Errors.h"
#include "core/settings/ConfigStore.h"
#include "handoff/ReleaseTarget.h"
#include "support/TestDatabase.h"
#include "turnstiles/topdata/TopdataKeys.h"

#include <QScopedValueRollback>

using core::Clock;
using topdata_testing::TopdataDriver;
using turnstiles::EstadoInner;

namespace {

// The journal line of one polling read of card data.
const QString Online = QStringLiteral("ReceberDadosOnLine(1)");

QString display(const QString &text)
{
    // Builds the journal line of a default-message send. Tests pass the exact text the Inner gets,
    // so the padding to 32 characters shows in the expected string.
    return QStringLiteral("EnviarMensagemPadraoOnLine(1, 0, \"%1\")").arg(text);
}

// The Inner in polling, on a database with a member's and a staff user's card.
class TopdataOnline : public topdata_testing::TopdataFixture
{
protected:
    TopdataOnline()
    {
        database.insert(QStringLiteral("alunos"),
                        {{QStringLiteral("Codigo"), 7}, {QStringLiteral("controle"), QStringLiteral("345678")}});
        database.insert(QStringLiteral("Usuário"),
                        {{QStringLiteral("código"), 3}, {QStringLiteral("controle"), QStringLiteral("111222")}});
        EXPECT_TRUE(start());
        from(EstadoInner::Polling);
    }

    // One polling pass that reads the card field.
    void readCard(const QByteArray &field)
    {
        standIn.pushOnline(1, 0, field);
        step();
    }

    // The log is flushed first so pending lines reach the ini file. Its size is the number of keys
    // in the error section.
    QStringList errorLog() const
    {
        core::flushErrorLog();
        return core::IniFile(folder.iniPath()).keys(core::ErrorLogSection);
    }

    testing_support::TestDatabase database;
};

// From the configuration to polling, the calls of each state in order.
TEST_F(TopdataOnline, TheOnlineCycleSendsTheConfigurationClockMessageAndEntryModes)
{
    from(EstadoInner::EnviarConfiguracoesOnline);
    statuses.clear();
    steps(4);
    // Four passes, one per state: fourteen configuration calls, the clock, the default message,
    // then the entry modes. Each state adds one status line.
    EXPECT_EQ(standIn.journal(),
              (QStringList{
                  QStringLiteral("DefinirPadraoCartao(1)"), QStringLiteral("ConfigurarInnerOnLine()"),
                  QStringLiteral("ConfigurarAcionamento1(7, 5)"), QStringLiteral("ConfigurarAcionamento2(0, 0)"),
                  QStringLiteral("ConfigurarTipoLeitor(6)"), QStringLiteral("DefinirQuantidadeDigitosCartao(14)"),
                  QStringLiteral("HabilitarTeclado(1, 1)"), QStringLiteral("ConfigurarLeitor1(3)"),
                  QStringLiteral("ConfigurarLeitor2(0)"), QStringLiteral("DefinirNumeroCartaoMaster(\"0\")"),
                  QStringLiteral("RegistrarAcessoNegado(1)"), QStringLiteral("DefinirFuncaoDefaultSensorBiometria(10)"),
                  QStringLiteral("ReceberDataHoraDadosOnLine(1)"), QStringLiteral("EnviarConfiguracoes(1)"),
                  QStringLiteral("EnviarRelogio(1, 10, 3, 26, 10, 0, 0)"),
                  QStringLiteral("EnviarMensagemPadraoOnLine(1, 1, \"Modo Online\")"),
                  QStringLiteral("EnviarFormasEntradasOnLine(1, 14, 1, 101, 15, 17)")}));
    EXPECT_EQ(statuses, (QStringList{QStringLiteral("Inner 1 enviado configurações online..."),
                                     QStringLiteral("Inner 1 enviando data e hora..."),
                                     QStringLiteral("Inner 1 enviando mensagem padrão..."),
                                     QStringLiteral("Inner 1 configurando entradas online...")}));
    EXPECT_EQ(inner().Estado, EstadoInner::Polling);
    EXPECT_EQ(inner().TempoUltimaComunicacao, Clock::now());
}

TEST_F(TopdataOnline, TheConfigurationFollowsTheDirectionAndTheRecord)
{
    const struct
    {
        const char *direction;
        bool biometrico;
        QString acionamento;
        QString formas;
    } cases[] = {
        {"H", true, QStringLiteral("ConfigurarAcionamento1(6, 5)"),
         QStringLiteral("EnviarFormasEntradasOnLine(1, 14, 1, 101, 15, 17)")},
        {"BI", false, QStringLiteral("ConfigurarAcionamento1(1, 5)"),
         QStringLiteral("EnviarFormasEntradasOnLine(1, 14, 1, 135, 15, 17)")},
    };
    // The configuration is read at start, so each case writes its direction and starts a new
    // driver. H gives ConfigurarAcionamento1(6, 5) and BI gives (1, 5), against (7, 5) in the
    // default cycle. Without biometrics the sensor call is left out and entry mode 101 becomes
    // 135.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.direction);
        driver.reset();
        writeSettings({QStringLiteral("Sentido de liberação (H/AH/BI)=") + QString::fromLatin1(c.direction)});
        ASSERT_TRUE(start());
        from(EstadoInner::EnviarConfiguracoesOnline);
        inner().Biometrico = c.biometrico;
        step();
        EXPECT_EQ(standIn.journal().at(2), c.acionamento);
        EXPECT_EQ(standIn.journal().contains(QStringLiteral("DefinirFuncaoDefaultSensorBiometria(10)")), c.biometrico);
        from(EstadoInner::ConfigurarEntradasOnline);
        step();
        EXPECT_EQ(standIn.journal(), QStringList{c.formas});
    }
}

TEST_F(TopdataOnline, EventsResendTheDefaultMessageAndEntryModes)
{
    // Events 5, 6, 'A' and '*' each send the Inner to resend its default message, reset Tentativas
    // from 2 to 0, and hand nothing to a decision.
    for (const int evento : {5, 6, int('A'), int('*')}) {
        SCOPED_TRACE(evento);
        from(EstadoInner::Polling);
        inner().Tentativas = 2;
        standIn.pushOnline(1, evento);
        step();
        EXPECT_EQ(inner().Estado, EstadoInner::EnviarMensagemPadrao);
        EXPECT_EQ(inner().Tentativas, 0);
    }
    EXPECT_TRUE(decisions.isEmpty());
}

// An Inner silent for 3 seconds is pinged, then polled again.
TEST_F(TopdataOnline, SilenceInPollingBringsAPing)
{
    inner().TempoUltimaComunicacao = Clock::now();
    step();
    EXPECT_EQ(inner().Estado, EstadoInner::Polling);
    EXPECT_EQ(statusLine(), QStringLiteral("Inner 1 estado de polling..."));
    // At three seconds of silence the pass reads once more, then moves to PingOnline, saving
    // Polling and clearing Tentativas. The ping pass goes back to Polling, which gives two reads
    // and then one ping.
    Clock::advance(3);
    inner().Tentativas = 2;
    step();
    EXPECT_EQ(inner().Estado, EstadoInner::PingOnline);
    EXPECT_EQ(inner().EstadoSalvo, EstadoInner::Polling);
    EXPECT_EQ(inner().Tentativas, 0);
    step();
    EXPECT_EQ(inner().Estado, EstadoInner::Polling);
    EXPECT_EQ(standIn.journal(), (QStringList{Online, Online, QStringLiteral("PingOnLine(1)")}));
}

// A member's or a staff user's card goes over as their person code; any other number as a PIN
// of six digits, which the sensor label shows masked.
TEST_F(TopdataOnline, ACardIsHandedOverAsAPersonCodeOrAPin)
{
    const struct
    {
        QByteArray field;
        QString handedOver;
        QString sensorLabel;
        QString message;
    } cases[] = {
        {"00000000345678", QStringLiteral("A00007"), QStringLiteral("Info = 345678 {345678}"),
         QStringLiteral("INFO ******")},
        {"00000000111222", QStringLiteral("U00003"), QStringLiteral("Info = 111222 {111222}"),
         QStringLiteral("INFO ******")},
        {"00000099345600", QStringLiteral("345600"), QStringLiteral("Info = ******00 {****00}"),
         QStringLiteral("INFO ********")},
        {"00000000000042", QStringLiteral("000042"), QStringLiteral("Info = 42 {****42}"), QStringLiteral("INFO **")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.field.toStdString());
        from(EstadoInner::Polling);
        decisions.clear();
        screen.messages.clear();
        readCard(c.field);
        EXPECT_EQ(decisions, QStringList{c.handedOver});
        EXPECT_EQ(lblLeitor.text(), QString()); // the box's own label is the card-as-keyboard mode's
        EXPECT_EQ(screen.label(core::Screen::Label::Leitor), c.sensorLabel);
        ASSERT_FALSE(screen.messages.isEmpty());
        EXPECT_EQ(screen.messages[0].text, c.message);
        EXPECT_EQ(inner().Estado, EstadoInner::EnviarMensagemAcessoNegado); // not released
    }
}

// Not released: the decision's lines on the display with a long beep, held 2 seconds.
TEST_F(TopdataOnline, ADeniedCardShowsTheDecisionsLinesThenTheDefaultMessage)
{
    // The decision's lines reach the display in upper case without accents, each padded to 16.
    // mid(1) skips the polling read.
    decision = [this] { context.catraca = {QStringLiteral("João"), QStringLiteral("não autorizado")}; };
    inner().Modelo = 14;
    readCard("00000000345678");
    step();
    EXPECT_EQ(standIn.journal().mid(1),
              (QStringList{display(QStringLiteral("JOAO            NAO AUTORIZADO  ")),
                           QStringLiteral("AcionarBipLongo(1)"), QStringLiteral("LigarLedVermelho(1)")}));
    EXPECT_EQ(inner().Estado, EstadoInner::AguardaTempoMensagem);
    EXPECT_EQ(inner().TempoMensagem, Clock::now());
    // The denial is held for two seconds: one second later the state is still waiting, and at two
    // it moves on and turns the backlight off.
    Clock::advance(1);
    step();
    EXPECT_EQ(inner().Estado, EstadoInner::AguardaTempoMensagem);
    Clock::advance(1);
    step();
    EXPECT_EQ(inner().Estado, EstadoInner::EnviarMensagemPadrao);
    EXPECT_EQ(standIn.journal().last(), QStringLiteral("DesligarBackLite(1)"));
}

TEST_F(TopdataOnline, AReleasedCardReleasesTheTurnstileAndWaitsForTheTurn)
{
    // A release keeps the text's case, unlike a denial. It is padded to 32, releases both
    // directions, beeps short, and resets Tentativas from 2 to 0.
    releasing(QStringLiteral("Ana Souza       Aluno"));
    inner().Tentativas = 2;
    readCard("00000000345678");
    EXPECT_EQ(decisions, QStringList{QStringLiteral("A00007")});
    EXPECT_EQ(standIn.journal(),
              (QStringList{Online, display(QStringLiteral("Ana Souza       Aluno           ")),
                           QStringLiteral("LiberarCatracaDoisSentidos(1)"), QStringLiteral("AcionarBipCurto(1)")}));
    EXPECT_EQ(inner().Estado, EstadoInner::AguardaGiroCatraca);
    EXPECT_EQ(inner().Tentativas, 0);
    EXPECT_TRUE(statuses.contains(QStringLiteral("Inner 1 libera giro da catraca...")));
}

// A field of zeros, or an empty or blank one, is the Inner's ready signal; anything but digits
// and blanks is logged and refused.
TEST_F(TopdataOnline, AFieldOfZerosOrAnUnreadableOneIsNotHandedOver)
{
    const struct
    {
        QByteArray field;
        QString display;
        QString message;
        bool logged;
    } cases[] = {
        {"00000000000000", QStringLiteral("PRONTO          PARA USO        "), {}, false},
        {"              ", QStringLiteral("PRONTO          PARA USO        "), {}, false},
        {"", QStringLiteral("PRONTO          PARA USO        "), {}, false},
        {"ABCDEFGHIJKLMN", QStringLiteral("SENHA           INVALIDA        "),
         QStringLiteral("SENHA INVÁLIDA {************MN}"), true},
        {"0000000034AB78", QStringLiteral("SENHA           INVALIDA        "),
         QStringLiteral("SENHA INVÁLIDA {************78}"), true},
        {"0000\xE9\xE8"
         "00345678",
         QStringLiteral("SENHA           INVALIDA        "), QStringLiteral("SENHA INVÁLIDA {************78}"), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.field.toStdString());
        from(EstadoInner::Polling);
        screen.messages.clear();
        const int logged = int(errorLog().size());
        readCard(c.field);
        EXPECT_EQ(inner().Estado, EstadoInner::EnviarMensagemAcessoNegado);
        step();
        EXPECT_EQ(standIn.journal().mid(1, 2), (QStringList{display(c.display), QStringLiteral("AcionarBipLongo(1)")}));
        EXPECT_EQ(screen.messages.isEmpty() ? QString() : screen.messages[0].text, c.message);
        EXPECT_EQ(errorLog().size(), logged + (c.logged ? 1 : 0));
        Clock::advance(1); // the error log keeps one line a second
    }
    EXPECT_TRUE(decisions.isEmpty());
}

// One decision at a time: the card is refused on the Inner; the decision under way keeps its
// lines and its box.
TEST_F(TopdataOnline, ACardReadWhileAnotherDecisionIsUnderWayIsRefusedOnTheInner)
{
    // A decision already running makes this card be denied on the Inner. The running decision's
    // lines and password text stay as they were, and one error line is logged.
    decisionRunning = true;
    context.catraca = {QStringLiteral("FERNANDA"), QStringLiteral("USUARIO")};
    txtSenha.setText(QStringLiteral("000101"));
    readCard("00000000345678");
    step();
    EXPECT_TRUE(decisions.isEmpty());
    EXPECT_EQ(standIn.journal().mid(1, 1), QStringList{display(QStringLiteral("ACESSO          NEGADO          "))});
    EXPECT_EQ(context.catraca,
              (handoff::ReleaseContext::DisplayLines{QStringLiteral("FERNANDA"), QStringLiteral("USUARIO")}));
    EXPECT_EQ(txtSenha.text(), QStringLiteral("000101"));
    EXPECT_EQ(errorLog().size(), 1);
}

// The Inner is served while its own card is decided: a card read then, the member window open,
// is refused on the Inner at once, never decided after it.
TEST_F(TopdataOnline, ACardReadDuringItsOwnCardsDecisionIsRefusedAtOnce)
{
    // The decision itself reads a second card with the member window flagged open. That card is
    // denied at once, and the first card is still the only one handed over.
    decision = [this] {
        const QScopedValueRollback memberWindow(decisionRunning, true);
        standIn.reset();
        readCard("00000000111222");
        step();
        EXPECT_EQ(standIn.journal().mid(1, 1),
                  QStringList{display(QStringLiteral("ACESSO          NEGADO          "))});
    };
    readCard("00000000345678");
    EXPECT_EQ(decisions, QStringList{QStringLiteral("A00007")});
    ASSERT_EQ(errorLog().size(), 1);
    EXPECT_EQ(inner().Estado, EstadoInner::EnviarMensagemAcessoNegado); // its own denial follows
}

TEST_F(TopdataOnline, TheReleaseTextIsCutOrFilledToThirtyTwo)
{
    const struct
    {
        QString text;
        handoff::ReleaseRequest::DisplayLines lines;
        QString shown;
    } cases[] = {
        {{},
         {QStringLiteral("ACESSO          "), QStringLiteral("LIBERADO        ")},
         QStringLiteral("ACESSO          LIBERADO        ")},
        {QStringLiteral("1234567890123456789012345678901234567890"),
         {},
         QStringLiteral("12345678901234567890123456789012")},
        {QStringLiteral("Joção Ávila     Aluno"), {}, QStringLiteral("Joção Ávila     Aluno           ")},
    };
    for (const auto &c : cases) {
        from(EstadoInner::Polling);
        handoff::ReleaseRequest request;
        request.text = c.text;
        request.displayLines = c.lines;
        driver->release(request);
        step();
        EXPECT_EQ(standIn.journal().first(), display(c.shown));
        EXPECT_EQ(inner().Estado, EstadoInner::AguardaGiroCatraca);
    }
    from(EstadoInner::Polling);
    // A release with an empty request shows the default release lines.
    driver->PASSO_LIBERA_GIRO_CATRACA({});
    step();
    EXPECT_EQ(standIn.journal().first(), display(QStringLiteral("ACESSO          LIBERADO        ")));
}

// The fourth failed release in a row reconnects, with Tentativas counting again from 1.
TEST_F(TopdataOnline, AReleaseFailingFourTimesReconnects)
{
    standIn.scriptTimes("LiberarCatracaDoisSentidos", 1, 4);
    // Failed releases one to three return to Polling with Tentativas 1, 2, 3. The fourth goes to
    // Reconectar, and no failed release sends the short beep.
    for (int attempt = 1; attempt <= 4; ++attempt) {
        driver->PASSO_LIBERA_GIRO_CATRACA({});
        step();
        EXPECT_EQ(inner().Estado, attempt < 4 ? EstadoInner::Polling : EstadoInner::Reconectar) << attempt;
        EXPECT_EQ(inner().Tentativas, attempt < 4 ? attempt : 1) << attempt;
    }
    EXPECT_EQ(standIn.count(QStringLiteral("AcionarBipCurto")), 0);
}

// A release asked while a call is out goes right after it, and its answer decides the state.
TEST_F(TopdataOnline, AReleaseDuringAPollingCallFollowsItAndDecidesTheState)
{
    driver.reset();
    ASSERT_TRUE(start(1));
    ASSERT_TRUE(QTest::qWaitFor([this] { return inner().Estado == EstadoInner::Polling; }, 5000));
    // Each polling read is held 200 ms, and the test waits until one is out before pushing the
    // event and asking for the release.
    standIn.delay("ReceberDadosOnLine", 200);
    ASSERT_TRUE(QTest::qWaitFor([this] { return standIn.journal().endsWith(Online); }, 5000));
    const int before = int(standIn.journal().size());
    standIn.pushOnline(1, 'A'); // read by the call under way: an event that sends the Inner to state 5
    driver->PASSO_LIBERA_GIRO_CATRACA({});
    ASSERT_TRUE(QTest::qWaitFor([this] { return standIn.count(QStringLiteral("AcionarBipCurto")) == 1; }, 5000));
    QTest::qWait(20);
    // The release goes right after the held read, and its state wins over the event that read
    // brought.
    EXPECT_EQ(inner().Estado, EstadoInner::AguardaGiroCatraca);
    EXPECT_EQ(standIn.journal().mid(before, 3),
              (QStringList{display(QStringLiteral("ACESSO          LIBERADO        ")),
                           QStringLiteral("LiberarCatracaDoisSentidos(1)"), QStringLiteral("AcionarBipCurto(1)")}));
    standIn.wake();
}

// The limit counts passes of the wait, read on every pass, however long they take; an answer ends the wait.
TEST_F(TopdataOnline, TheTurnWaitEndsAtItsLimitOrAtTheTurn)
{
    for (const int limit : {3, 200}) {
        SCOPED_TRACE(limit);
        // The limit is a setting read on each pass. The first wait pass reports 0, and the
        // limit-th pass ends the wait, so limit 3 gives statuses 0 to 2.
        writeSettings({turnstiles::key::TopdataTurnWaitPasses.name() + QLatin1Char('=') + QString::number(limit)});
        from(EstadoInner::Polling);
        driver->PASSO_LIBERA_GIRO_CATRACA({});
        step();
        ASSERT_EQ(inner().Estado, EstadoInner::AguardaGiroCatraca);
        statuses.clear();
        steps(limit - 1);
        EXPECT_EQ(inner().Estado, EstadoInner::AguardaGiroCatraca);
        step();
        EXPECT_EQ(inner().Estado, EstadoInner::EnviarMensagemPadrao);
        EXPECT_EQ(statuses.first(), QStringLiteral("Inner 1 aguardando giro da catraca ... 0"));
        EXPECT_EQ(statuses.last(), QStringLiteral("Inner 1 aguardando giro da catraca ... %1").arg(limit - 1));
    }
    // Time alone never ends it: an hour later the wait goes on after the ping after silence.
    writeSettings({});
    from(EstadoInner::Polling);
    driver->PASSO_LIBERA_GIRO_CATRACA({});
    step();
    Clock::setFixed(Clock::now().addSecs(3600));
    step();
    if (inner().Estado == EstadoInner::PingOnline)
        step();
    EXPECT_EQ(inner().Estado, EstadoInner::AguardaGiroCatraca);
    // The turn ends it at once.
    from(EstadoInner::Polling);
    driver->PASSO_LIBERA_GIRO_CATRACA({});
    step();
    // A read with event 0 during the wait ends it on that same pass.
    standIn.pushOnline(1, 0);
    step();
    EXPECT_EQ(inner().Estado, EstadoInner::EnviarMensagemPadrao);
}

// A card matching nothing is handed over in the main database and again in the second one;
// the display shows the masked key as not located and the main database is open again.
TEST_F(TopdataOnline, WithASecondDatabaseAnUnknownCardIsHandedOverTwice)
{
    // Two databases are made from the schema in test folders, and settings name the main one and
    // the second one. The member card is in neither, so it is handed over once in each, and the
    // main database is open again afterwards.
    core::Database::close();
    const QString main = folder.makeDir(QStringLiteral("Ziza/dados"));
    const QString second = folder.makeDir(QStringLiteral("Outra/dados"));
    ASSERT_TRUE(testing_support::TestDatabase::createFromSchema(main + core::Database::FileName));
    ASSERT_TRUE(testing_support::TestDatabase::createFromSchema(second + core::Database::FileName));
    writeSettings({QStringLiteral("Banco de Dados=") + main,
                   QStringLiteral("Fotos=") + folder.makeDir(QStringLiteral("Ziza/fotos")),
                   QStringLiteral("Usar segundo banco de dados na pasta ziza de nome=Outra")});
    ASSERT_TRUE(sharedDatabase.openAtStartup());
    QList<bool> inSecond;
    decision = [&] { inSecond << sharedDatabase.SegundoBancoAberto(); };

    readCard("00000000345678");
    EXPECT_EQ(decisions, (QStringList{QStringLiteral("345678"), QStringLiteral("345678")}));
    EXPECT_EQ(inSecond, (QList<bool>{false, true}));
    EXPECT_FALSE(sharedDatabase.SegundoBancoAberto());
    step();
    EXPECT_EQ(standIn.journal().at(1), display(QStringLiteral("****78          NAO LOCALIZADO  ")));

    // A look-up that fails in the second database: the error is shown, the main one reopened.
    core::Database::close();
    ASSERT_TRUE(core::Database::open(second));
    core::runQuery(QStringLiteral("DROP TABLE alunos"));
    core::Database::close();
    ASSERT_TRUE(sharedDatabase.openAtStartup());
    from(EstadoInner::Polling);
    screen.messages.clear();
    readCard("00000000345678");
    EXPECT_FALSE(sharedDatabase.SegundoBancoAberto());
    EXPECT_EQ(inner().Estado, EstadoInner::Polling);
    ASSERT_FALSE(screen.messages.isEmpty());
    EXPECT_TRUE(screen.messages.last().text.endsWith(QStringLiteral(" na linha 0 em PASSO_ESTADO_POLLING")))
        << screen.messages.last().text.toStdString();
    sharedDatabase.close();
}

// A release the Inner refused, or did not answer within the bound, leaves its display to the
// failure: the member's name and due date, sent with the release, do not stay there.
TEST_F(TopdataOnline, AReleaseThatFailedDoesNotLeaveTheMembersLinesOnTheDisplay)
{
    // The guard puts the release bound back even when an assertion leaves the test early.
    const auto bound = qScopeGuard([] { handoff::ReleaseBound::setMs(handoff::ReleaseBound::DefaultMs); });
    const QString member = display(QStringLiteral("Ana Souza       Venc 10/04/2026 "));
    const QString failure = display(QStringLiteral("CATRACA NAO     LIBERADA        "));
    // The decision sends the release itself and catches StationError, so a failed release does not
    // leave the decision.
    decision = [this] {
        context.catraca = {QStringLiteral("Ana Souza"), QStringLiteral("Venc 10/04/2026")};
        handoff::ReleaseRequest request;
        request.text = QStringLiteral("Ana Souza       Venc 10/04/2026");
        try {
            driver->release(request);
            pinBox.noteRelease({driver.get()});
        } catch (const core::StationError &) {
        }
    };
    for (const bool answered : {true, false}) {
        SCOPED_TRACE(answered ? "refused" : "unanswered");
        from(EstadoInner::Polling);
        if (answered) {
            standIn.script("LiberarCatracaDoisSentidos", 1);
        } else {
            // The unanswered case bounds the release at 100 ms and holds the call for 300 ms. The
            // delay is cleared after the pass so later calls are not slowed.
            handoff::ReleaseBound::setMs(100);
            standIn.delay("LiberarCatracaDoisSentidos", 300);
        }
        readCard("00000000345678");
        step();
        standIn.delay("LiberarCatracaDoisSentidos", 0);
        const QStringList shown = standIn.journal().filter(QStringLiteral("EnviarMensagemPadraoOnLine"));
        // Exactly two display sends: the member's lines sent with the release, then the failure
        // text that replaces them.
        ASSERT_EQ(shown.size(), 2);
        EXPECT_EQ(shown[0], member);
        EXPECT_EQ(shown[1], failure);
        EXPECT_EQ(inner().Estado, EstadoInner::AguardaTempoMensagem);
    }
}

} // namespace
