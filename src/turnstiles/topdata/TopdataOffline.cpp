#include "turnstiles/topdata/TopdataDriver.h"

#include "core/Clock.h"
#include "core/log/ErrorLog.h"
#include "core/Screen.h"

namespace turnstiles {

namespace {

// The waits of the ticket collection.
constexpr int CountWaitMs = 230;
constexpr int CollectWaitMs = 80;

} // namespace

// 1: the offline configuration; accepted, the station shuts down through its unload. Refused,
// the loop ends after this pass and the Inner is no longer served.
void TopdataDriver::PASSO_ESTADO_ENVIAR_CONFIGURACOES_OFFLINE()
{
    status(QStringLiteral(" enviando configurações Off-Line..."));
    call(
        [configure = ConfiguraInner(false), numero = m_inner.Numero](const EasyInner &easyInner) {
            configure(easyInner);
            return easyInner.EnviarConfiguracoes(numero);
        },
        [this](quint8 result) {
            m_pararInner = true;
            if (result != 0)
                return;
            status(QStringLiteral(" em modo Off-line."));
            m_parts.unload();
        });
}

// 2: the tickets an Inner Acesso kept while offline. Other models would be collected for a
// while only after more than three such collections, which only that collection counts.
void TopdataDriver::PASSO_ESTADO_COLETAR_BILHETES()
{
    if (m_inner.InnerAcesso)
        ColetaBilhetesInnerAcesso();
    else
        m_inner.Estado = EstadoInner::EnviarConfiguracoesOnline;
}

// Every ticket the Inner counts, one at a time, then state 3.
void TopdataDriver::ColetaBilhetesInnerAcesso()
{
    struct Count
    {
        quint8 result;
        int quantidade;
    };
    job<Count>(
        [numero = m_inner.Numero](const EasyInner &easyInner) {
            Count count{0, 0};
            count.result = easyInner.ReceberQuantidadeBilhetes(numero, count.quantidade);
            return count;
        },
        [this](std::optional<Count> count) {
            if (!count || count->quantidade <= 0) {
                m_inner.Estado = EstadoInner::EnviarConfiguracoesOnline;
                return;
            }
            after(CountWaitMs, [this] { collectTicket(); });
        });
}

// Asks again while the Inner answers the ticket is pending.
void TopdataDriver::collectTicket()
{
    struct Collected
    {
        quint8 result;
        EasyInner::Bilhete bilhete;
    };
    after(CollectWaitMs, [this] {
        job<Collected>(
            [numero = m_inner.Numero](const EasyInner &easyInner) {
                Collected collected{};
                collected.result = easyInner.ColetarBilhete(numero, collected.bilhete);
                return collected;
            },
            [this](std::optional<Collected> collected) {
                const quint8 result = collected ? collected->result : Failed;
                if (result == EasyInner::Pending) {
                    collectTicket();
                    return;
                }
                if (result == 0)
                    writeTicket(collected->bilhete);
                ColetaBilhetesInnerAcesso();
            });
    });
}

// A collected ticket is gone from the Inner: it is kept in the error log as well.
void TopdataDriver::writeTicket(const EasyInner::Bilhete &bilhete)
{
    const QString line = ticketLine(bilhete);
    traceLine(line);
    core::logErrorLine(line, QStringLiteral("Bilhete coletado: ") + line);
}

void TopdataDriver::traceLine(const QString &line)
{
    m_parts.screen.addLogLine(1, line + QStringLiteral("\r\n"));
}

// 16: the urn asks for the card and opens.
void TopdataDriver::PASSO_ESTADO_ENVIAR_MENSAGEM_URNA()
{
    call(
        [numero = m_inner.Numero](const EasyInner &easyInner) {
            const quint8 result =
                easyInner.EnviarMensagemPadraoOnLine(numero, 0, QStringLiteral(" DEPOSITE O        CARTAO"));
            if (result == 0)
                easyInner.AcionarRele2(numero);
            return result;
        },
        [this](quint8 result) { retryRule(result, EstadoInner::MonitoraGiroUrna); });
}

// 17: what the urn did with the card.
void TopdataDriver::PASSO_ESTADO_MONITORA_GIRO_URNA()
{
    status(QStringLiteral(" aguardando giro da catraca..."));
    receberDadosOnLine([this](const EasyInner::DadosOnLine *dados) {
        if (!dados) {
            pingAfterSilence();
            return;
        }
        const QString equipamento = QStringLiteral("Equipamento %1: ").arg(m_inner.Numero);
        // The card stays out: the trace, the Inner's message held for the usual time.
        const auto refused = [&](const QString &trace, const QString &message) {
            traceLine(equipamento + trace);
            showOnDisplay(message);
            m_inner.TempoMensagem = core::Clock::now();
            m_inner.Estado = EstadoInner::AguardaTempoMensagem;
        };
        switch (dados->origem) {
        case 7:
            traceLine(equipamento + QStringLiteral("URNA RECOLHEU CARTÃO"));
            m_inner.Estado = EstadoInner::LiberaGiroCatraca;
            break;
        case 5:
            refused(QStringLiteral("NÃO DEPOSITOU CARTÃO"), QStringLiteral("     ACESSO          NEGADO"));
            break;
        case 20:
            refused(QStringLiteral("URNA CHEIA"), QStringLiteral("   URNA CHEIA    ESVAZIAR URNA "));
            break;
        default:
            break;
        }
    });
}

void TopdataDriver::PASSO_ESTADO_ENVIAR_MENSAGENS_OFFLINE()
{
    call(
        [numero = m_inner.Numero](const EasyInner &easyInner) {
            easyInner.DefinirMensagemEntradaOffLine(1, QStringLiteral("Saida liberada."));
            easyInner.DefinirMensagemSaidaOffLine(1, QStringLiteral("Entrada liberada."));
            easyInner.DefinirMensagemPadraoOffLine(1, QStringLiteral("Modo OffLine"));
            return easyInner.EnviarMensagensOffLine(numero);
        },
        [this](quint8 result) { retryRule(result, EstadoInner::ConfigurarMudancaOnlineOffline); });
}

// 19: the Inner's own change between online and offline, over TCP.
void TopdataDriver::PASSO_ESTADO_CONFIGURAR_MUDANCA_ONLINE_OFFLINE()
{
    call(
        [inner = m_inner, formas = MontaFormasEntrada(m_inner)](const EasyInner &easyInner) {
            const int teclado = inner.Teclado ? 1 : 0;
            easyInner.HabilitarMudancaOnLineOffLine(2, 10);
            easyInner.DefinirConfiguracaoTecladoOnLine(inner.QtdDigitosCartao, 1, 5, 17);
            easyInner.DefinirEntradasMudancaOnLine(formas);
            if (inner.Biometrico)
                easyInner.DefinirEntradasMudancaOffLineComBiometria(teclado, 3, inner.DoisLeitores ? 3 : 0,
                                                                    inner.OpcaoBiometria1, inner.OpcaoBiometria2);
            else
                easyInner.DefinirEntradasMudancaOffLine(teclado, inner.DoisLeitores ? 1 : 2, inner.DoisLeitores ? 3 : 0,
                                                        0);
            easyInner.DefinirMensagemPadraoMudancaOffLine(1, QStringLiteral(" Modo OffLine"));
            easyInner.DefinirMensagemPadraoMudancaOnLine(1, QStringLiteral(" Modo Online"));
            return easyInner.EnviarConfiguracoesMudancaAutomaticaOnLineOffLine(inner.Numero);
        },
        [this](quint8 result) { retryRule(result, EstadoInner::ColetarBilhetes); });
}

// 20: the schedules are not sent.
void TopdataDriver::PASSO_ESTADO_ENVIAR_HORARIOS()
{
    m_inner.Estado = EstadoInner::EnviarListaAcesso;
}

// 21: without an access list of its own, the Inner is told to use none.
void TopdataDriver::PASSO_ESTADO_ENVIAR_LISTA_ACESSO()
{
    call([](const EasyInner &easyInner) { return easyInner.DefinirTipoListaAcesso(0); },
         [this](quint8) { m_inner.Estado = EstadoInner::EnviarMensagensOffline; });
}

// A wait of the current pass.
void TopdataDriver::after(int ms, std::function<void()> next)
{
    ++m_stepsOut;
    QTimer::singleShot(ms, this, [this, next = std::move(next)] { stepEnded(next); });
}

} // namespace turnstiles
