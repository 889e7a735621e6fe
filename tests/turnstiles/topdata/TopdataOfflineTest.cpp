/*
 * Tests of the driver's offline path and of the states no other state leads to, with the Inner put
 * in Polling by the fixture constructor. sendOfflineCommand leaves a request that the next pass
 * takes: it sends the offline configuration and then either the station unloads, counted in
 * unloads, or, when refused, the loop stops and closes the port. A table test drives each of the
 * other states by number, with a set-up lambda for its inputs, and checks the journal, the next
 * state and the lines written to screen.log1.
 */
#include "turnstiles/topdata/TopdataFixture.h"

#include "core/Clock.h"
#include "support/TestDatabase.h"

#include <functional>

using core::Clock;
using turnstiles::EstadoInner;

namespace {

// Same calls as the online configuration in TopdataOnlineTest, except ConfigurarInnerOffLine in
// second place.
const QStringList OfflineConfiguration = {
    QStringLiteral("DefinirPadraoCartao(1)"),        QStringLiteral("ConfigurarInnerOffLine()"),
    QStringLiteral("ConfigurarAcionamento1(7, 5)"),  QStringLiteral("ConfigurarAcionamento2(0, 0)"),
    QStringLiteral("ConfigurarTipoLeitor(6)"),       QStringLiteral("DefinirQuantidadeDigitosCartao(14)"),
    QStringLiteral("HabilitarTeclado(1, 1)"),        QStringLiteral("ConfigurarLeitor1(3)"),
    QStringLiteral("ConfigurarLeitor2(0)"),          QStringLiteral("DefinirNumeroCartaoMaster(\"0\")"),
    QStringLiteral("RegistrarAcessoNegado(1)"),      QStringLiteral("DefinirFuncaoDefaultSensorBiometria(10)"),
    QStringLiteral("ReceberDataHoraDadosOnLine(1)"), QStringLiteral("EnviarConfiguracoes(1)")};

class TopdataOffline : public topdata_testing::TopdataFixture
{
protected:
    TopdataOffline()
    {
        // Every test starts from a started driver whose Inner is in Polling.
        EXPECT_TRUE(start());
        from(EstadoInner::Polling);
    }
};

// Accepted: the status says so and the station's unload ends the program, closing the port.
TEST_F(TopdataOffline, TheCloseButtonPutsTheInnerOfflineAndTheStationShutsDown)
{
    driver->sendOfflineCommand();
    // Statuses are cleared after the request, so only the pass that takes the request is counted.
    statuses.clear();
    driver->runPass();
    // The unload comes after the pass, so the test waits for it. The journal then ends with one
    // close after the offline configuration.
    ASSERT_TRUE(QTest::qWaitFor([this] { return unloads == 1; }, 5000));
    EXPECT_EQ(standIn.journal(), OfflineConfiguration + QStringList{QStringLiteral("FecharPortaComunicacao()")});
    EXPECT_EQ(statuses, (QStringList{QStringLiteral("Inner 1 enviando configurações Off-Line..."),
                                     QStringLiteral("Inner 1 em modo Off-line.")}));
    EXPECT_FALSE(driver->loopRunning());
}

// Refused: the loop ends after the pass, closing the port; the station stays open.
TEST_F(TopdataOffline, ARefusedOfflineConfigurationStopsTheLoop)
{
    // EnviarConfiguracoes returns 1, which the driver takes as a refusal.
    standIn.script("EnviarConfiguracoes", 1);
    driver->sendOfflineCommand();
    // This pass sends the configuration and its status line. The next runPass sees the refusal and
    // stops the loop.
    step();
    EXPECT_EQ(statusLine(), QStringLiteral("Inner 1 enviando configurações Off-Line..."));
    driver->runPass();
    EXPECT_FALSE(driver->loopRunning());
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return standIn.journal().endsWith(QStringLiteral("FecharPortaComunicacao()")); }, 5000));
    EXPECT_EQ(unloads, 0);
    // The refusal leaves the device Offline with no unload. The close comes from the loop's end,
    // not from the station.
    EXPECT_EQ(driver->state(), devices::Device::State::Offline);

    driver->sendOfflineCommand(); // the stopped loop takes no more requests
    driver->runPass();
    QTest::qWait(20);
    EXPECT_EQ(standIn.count(QStringLiteral("EnviarConfiguracoes")), 1);
}

// A close while a card is decided waits for the next pass; polling's own next state does not
// overwrite it.
TEST_F(TopdataOffline, ACloseDuringAHandOffIsKept)
{
    // The database gives the card look-up its tables.
    testing_support::TestDatabase database;
    // The close is asked from inside the card's decision, while polling is moving on to its own
    // next state.
    decision = [this] { driver->sendOfflineCommand(); };
    standIn.pushOnline(1, 0, "00000000345678");
    step();
    EXPECT_EQ(inner().Estado, EstadoInner::EnviarMensagemAcessoNegado);
    // The journal is cleared so that mid(0, 2) below holds the first calls of the next pass, which
    // must be the offline configuration and not the denial message.
    standIn.reset();
    driver->runPass();
    ASSERT_TRUE(QTest::qWaitFor([this] { return unloads == 1; }, 5000));
    EXPECT_EQ(standIn.journal().mid(0, 2),
              (QStringList{QStringLiteral("DefinirPadraoCartao(1)"), QStringLiteral("ConfigurarInnerOffLine()")}));
}

// The states no reachable state leads to, each driven by setting its number.
TEST_F(TopdataOffline, TheOfflineUrnAndKeyboardStatesMakeTheirCallsAndMoveOn)
{
    // Shared by the empty-urn case. The text is sent padded to the display's width.
    const QString denied = QStringLiteral("EnviarMensagemPadraoOnLine(1, 0, \"     ACESSO          NEGADO\")");
    const struct
    {
        const char *name;
        EstadoInner estado;
        std::function<void()> setUp;
        QStringList calls;
        EstadoInner next;
    } cases[] = {
        {"tickets, none kept", EstadoInner::ColetarBilhetes, [] {}, {}, EstadoInner::EnviarConfiguracoesOnline},
        {"tickets of an Inner Acesso",
         EstadoInner::ColetarBilhetes,
         [this] {
             inner().InnerAcesso = true;
             standIn.pushTicket(1, 9, 3, 26, 7, 5, "0000000000804719");
         },
         {QStringLiteral("ReceberQuantidadeBilhetes(1)"), QStringLiteral("ColetarBilhete(1)"),
          QStringLiteral("ReceberQuantidadeBilhetes(1)")},
         EstadoInner::EnviarConfiguracoesOnline},
        {"keyboard question",
         EstadoInner::DefinicaoTeclado,
         [] {},
         {QStringLiteral("EnviarMensagemPadraoOnLine(1, 0, \"ENTRADA OU SAIDA?\")"),
          QStringLiteral("EnviarFormasEntradasOnLine(1, 0, 0, 1, 10, 32)")},
         EstadoInner::AguardaDefinicaoTeclado},
        {"key #",
         EstadoInner::AguardaDefinicaoTeclado,
         [this] {
             inner().AguardaTecla = 1;
             standIn.pushOnline(1, '#');
         },
         {QStringLiteral("ReceberDadosOnLine(1)"), QStringLiteral("AcionarBipCurto(1)"),
          QStringLiteral("EnviarMensagemPadraoOnLine(1, 0, \"Acesso           Liberado\")")},
         EstadoInner::LiberaGiroCatraca},
        {"key *",
         EstadoInner::AguardaDefinicaoTeclado,
         [this] {
             inner().AguardaTecla = 1;
             standIn.pushOnline(1, '*');
         },
         {QStringLiteral("ReceberDadosOnLine(1)")},
         EstadoInner::EnviarMensagemPadrao},
        {"key A",
         EstadoInner::AguardaDefinicaoTeclado,
         [this] {
             inner().AguardaTecla = 1;
             standIn.pushOnline(1, 'A');
         },
         {QStringLiteral("ReceberDadosOnLine(1)")},
         EstadoInner::DefinicaoTeclado},
        {"key C",
         EstadoInner::AguardaDefinicaoTeclado,
         [this] {
             inner().AguardaTecla = 1;
             standIn.pushOnline(1, 'C');
         },
         {QStringLiteral("ReceberDadosOnLine(1)"), QStringLiteral("AcionarBipCurto(1)")},
         EstadoInner::LiberaGiroCatraca},
        {"a key not waited for",
         EstadoInner::AguardaDefinicaoTeclado,
         [this] { standIn.pushOnline(1, '#'); },
         {QStringLiteral("ReceberDadosOnLine(1)")},
         EstadoInner::AguardaDefinicaoTeclado},
        {"urn message",
         EstadoInner::EnviarMensagemUrna,
         [] {},
         {QStringLiteral("EnviarMensagemPadraoOnLine(1, 0, \" DEPOSITE O        CARTAO\")"),
          QStringLiteral("AcionarRele2(1)")},
         EstadoInner::MonitoraGiroUrna},
        {"urn took the card",
         EstadoInner::MonitoraGiroUrna,
         [this] { standIn.pushOnline(7, 0); },
         {QStringLiteral("ReceberDadosOnLine(1)")},
         EstadoInner::LiberaGiroCatraca},
        {"no card in the urn",
         EstadoInner::MonitoraGiroUrna,
         [this] { standIn.pushOnline(5, 0); },
         {QStringLiteral("ReceberDadosOnLine(1)"), denied},
         EstadoInner::AguardaTempoMensagem},
        {"urn full",
         EstadoInner::MonitoraGiroUrna,
         [this] { standIn.pushOnline(20, 0); },
         {QStringLiteral("ReceberDadosOnLine(1)"),
          QStringLiteral("EnviarMensagemPadraoOnLine(1, 0, \"   URNA CHEIA    ESVAZIAR URNA \")")},
         EstadoInner::AguardaTempoMensagem},
        {"offline messages",
         EstadoInner::EnviarMensagensOffline,
         [] {},
         {QStringLiteral("DefinirMensagemEntradaOffLine(1, \"Saida liberada.\")"),
          QStringLiteral("DefinirMensagemSaidaOffLine(1, \"Entrada liberada.\")"),
          QStringLiteral("DefinirMensagemPadraoOffLine(1, \"Modo OffLine\")"),
          QStringLiteral("EnviarMensagensOffLine(1)")},
         EstadoInner::ConfigurarMudancaOnlineOffline},
        {"automatic change",
         EstadoInner::ConfigurarMudancaOnlineOffline,
         [] {},
         {QStringLiteral("HabilitarMudancaOnLineOffLine(2, 10)"),
          QStringLiteral("DefinirConfiguracaoTecladoOnLine(14, 1, 5, 17)"),
          QStringLiteral("DefinirEntradasMudancaOnLine(101)"),
          QStringLiteral("DefinirEntradasMudancaOffLineComBiometria(1, 3, 0, 0, 1)"),
          QStringLiteral("DefinirMensagemPadraoMudancaOffLine(1, \" Modo OffLine\")"),
          QStringLiteral("DefinirMensagemPadraoMudancaOnLine(1, \" Modo Online\")"),
          QStringLiteral("EnviarConfiguracoesMudancaAutomaticaOnLineOffLine(1)")},
         EstadoInner::ColetarBilhetes},
        {"automatic change without biometrics",
         EstadoInner::ConfigurarMudancaOnlineOffline,
         [this] { inner().Biometrico = false; },
         {QStringLiteral("HabilitarMudancaOnLineOffLine(2, 10)"),
          QStringLiteral("DefinirConfiguracaoTecladoOnLine(14, 1, 5, 17)"),
          QStringLiteral("DefinirEntradasMudancaOnLine(135)"),
          QStringLiteral("DefinirEntradasMudancaOffLine(1, 2, 0, 0)"),
          QStringLiteral("DefinirMensagemPadraoMudancaOffLine(1, \" Modo OffLine\")"),
          QStringLiteral("DefinirMensagemPadraoMudancaOnLine(1, \" Modo Online\")"),
          QStringLiteral("EnviarConfiguracoesMudancaAutomaticaOnLineOffLine(1)")},
         EstadoInner::ColetarBilhetes},
        {"schedules", EstadoInner::EnviarHorarios, [] {}, {}, EstadoInner::EnviarListaAcesso},
        {"access list",
         EstadoInner::EnviarListaAcesso,
         [] {},
         {QStringLiteral("DefinirTipoListaAcesso(0)")},
         EstadoInner::EnviarMensagensOffline},
    };
    // Each case starts from a default record, so a field set by one case's lambda, such as
    // InnerAcesso or AguardaTecla, does not carry over. The record only has the values the lambda
    // sets.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        inner() = turnstiles::RegistroInner{};
        from(c.estado);
        c.setUp();
        step();
        EXPECT_EQ(standIn.journal(), c.calls);
        EXPECT_EQ(inner().Estado, c.next);
    }
    // log1 holds the lines newest first: the urn-full case ran last and comes first. The ticket
    // pushed as 1, 9, 3, 26, 7, 5 shows as type 1, date 09/03/26 and time 07:05.
    EXPECT_EQ(screen.log1,
              (QStringList{QStringLiteral("Equipamento 1: URNA CHEIA\r\n"),
                           QStringLiteral("Equipamento 1: NÃO DEPOSITOU CARTÃO\r\n"),
                           QStringLiteral("Equipamento 1: URNA RECOLHEU CARTÃO\r\n"),
                           QStringLiteral("Tipo: 1 Cartão: 0000000000804719 Data: 09/03/26 Hora: 07:05\r\n")}));
}

// The fourth failure in a row of the keyboard question goes back to the connection.
TEST_F(TopdataOffline, TheKeyboardQuestionFailingFourTimesReconnects)
{
    from(EstadoInner::DefinicaoTeclado);
    // The keyboard question's entry-mode call returns 1 four times. After three passes the state
    // is still DefinicaoTeclado, and the fourth goes to Conectar, not to Reconectar as a failed
    // ping does.
    standIn.scriptTimes("EnviarFormasEntradasOnLine", 1, 4);
    steps(3);
    EXPECT_EQ(inner().Estado, EstadoInner::DefinicaoTeclado);
    step();
    EXPECT_EQ(inner().Estado, EstadoInner::Conectar);
}

} // namespace
