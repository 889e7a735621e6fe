/*
 * Holds the driver's procedures, listed in States by state number so that a pass can run the one
 * matching the current m_inner.Estado. Commands sent with call() or job<T>() take two lambdas. The
 * first works on EasyInner and uses only values captured when the command is handed over, never
 * this. The second gets the result and then moves Estado on, counts a failure, or leaves the state
 * to run again on the next pass. m_inner holds the shared device state, and its timestamps gate
 * the waiting states 12 and 13. m_keyboardAttempts counts the keyboard question's failures across
 * passes.
 */
#include "turnstiles/topdata/TopdataDriver.h"

#include "core/Clock.h"

#include <QDeadlineTimer>
#include <chrono>
#include <thread>

namespace turnstiles {

namespace {

// Asks again every millisecond while the answer is pending, for at most waitMs.
template<typename Ask>
void askWhilePending(int waitMs, Ask &&ask)
{
    // ask runs at least once even when waitMs is 0, because the deadline is checked only after a
    // Pending answer. With waitMs 5, about five or six asks happen before giving up.
    const QDeadlineTimer deadline(waitMs);
    while (ask() == EasyInner::Pending && !deadline.hasExpired())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

} // namespace

// One line per state, by its number: the procedure a pass runs.
const TopdataDriver::Procedure TopdataDriver::States[StateCount] = {
    &TopdataDriver::PASSO_ESTADO_CONECTAR,                          // 0
    &TopdataDriver::PASSO_ESTADO_ENVIAR_CONFIGURACOES_OFFLINE,      // 1
    &TopdataDriver::PASSO_ESTADO_COLETAR_BILHETES,                  // 2
    &TopdataDriver::PASSO_ESTADO_ENVIAR_CONFIGURACOES_ONLINE,       // 3
    &TopdataDriver::PASSO_ESTADO_ENVIAR_DATA_HORA,                  // 4
    &TopdataDriver::PASSO_ESTADO_ENVIAR_MENSAGEM_PADRAO,            // 5
    &TopdataDriver::PASSO_ESTADO_ENVIAR_MENSAGEM_ACESSO_NEGADO,     // 6
    &TopdataDriver::PASSO_ESTADO_CONFIGURAR_ENTRADAS_ONLINE,        // 7
    &TopdataDriver::PASSO_ESTADO_POLLING,                           // 8
    &TopdataDriver::defaultRelease,                                 // 9 PASSO_LIBERA_GIRO_CATRACA with no text
    &TopdataDriver::PASSO_ESTADO_AGUARDA_GIRO_CATRACA,              // 10
    &TopdataDriver::PASSO_ESTADO_PING_ONLINE,                       // 11
    &TopdataDriver::PASSO_ESTADO_RECONECTAR,                        // 12
    &TopdataDriver::PASSO_ESTADO_AGUARDA_TEMPO_MENSAGEM,            // 13
    &TopdataDriver::PASSO_ESTADO_DEFINICAO_TECLADO,                 // 14
    &TopdataDriver::PASSO_ESTADO_AGUARDA_DEFINICAO_TECLADO,         // 15
    &TopdataDriver::PASSO_ESTADO_ENVIAR_MENSAGEM_URNA,              // 16
    &TopdataDriver::PASSO_ESTADO_MONITORA_GIRO_URNA,                // 17
    &TopdataDriver::PASSO_ESTADO_ENVIAR_MENSAGENS_OFFLINE,          // 18
    &TopdataDriver::PASSO_ESTADO_CONFIGURAR_MUDANCA_ONLINE_OFFLINE, // 19
    &TopdataDriver::PASSO_ESTADO_ENVIAR_HORARIOS,                   // 20
    &TopdataDriver::PASSO_ESTADO_ENVIAR_LISTA_ACESSO,               // 21
};

// 0: the connection test; once the Inner answers, its model, then the configuration.
void TopdataDriver::PASSO_ESTADO_CONECTAR()
{
    // Stamped on every attempt, failed or not, so the time since the last communication restarts
    // here.
    m_inner.TempoUltimaComunicacao = core::Clock::now();
    status(QStringLiteral(" Conectando..."));
    // A non-zero test result counts a failure and skips the model query. Only result 0 goes on.
    testaConexaoInner([this](quint8 result) {
        if (result != 0) {
            countFailure();
            return;
        }
        // ConsultaModeloInner calls its continuation whatever the query's outcome, so a reachable
        // device always moves on to state 3.
        ConsultaModeloInner([this] { succeeded(EstadoInner::EnviarConfiguracoesOnline); });
    });
}

void TopdataDriver::PASSO_ESTADO_ENVIAR_CONFIGURACOES_ONLINE()
{
    status(QStringLiteral(" enviado configurações online..."));
    // ConfiguraInner(true) is evaluated here, when the command is built. It resets the reader
    // fields and snapshots m_inner, and the work lambda only replays those settings before
    // EnviarConfiguracoes.
    call(
        [configure = ConfiguraInner(true), numero = m_inner.Numero](const EasyInner &easyInner) {
            configure(easyInner);
            return easyInner.EnviarConfiguracoes(numero);
        },
        [this](quint8 result) { retryRule(result, EstadoInner::EnviarDataHora); });
}

// 4: the Inner's clock, the year in two digits.
void TopdataDriver::PASSO_ESTADO_ENVIAR_DATA_HORA()
{
    status(QStringLiteral(" enviando data e hora..."));
    call(
        [numero = m_inner.Numero, now = core::Clock::now()](const EasyInner &easyInner) {
            const QDate date = now.date();
            const QTime time = now.time();
            // year % 100 keeps the last two digits, so a year ending in 05 is sent as 5.
            return easyInner.EnviarRelogio(numero, date.day(), date.month(), date.year() % 100, time.hour(),
                                           time.minute(), time.second());
        },
        [this](quint8 result) { retryRule(result, EstadoInner::EnviarMensagemPadrao); });
}

void TopdataDriver::PASSO_ESTADO_ENVIAR_MENSAGEM_PADRAO()
{
    status(QStringLiteral(" enviando mensagem padrão..."));
    call(
        [numero = m_inner.Numero](const EasyInner &easyInner) {
            return easyInner.EnviarMensagemPadraoOnLine(numero, 1, QStringLiteral("Modo Online"));
        },
        [this](quint8 result) { retryRule(result, EstadoInner::ConfigurarEntradasOnline); });
}

// 6: the denial's two lines, a long beep and, on an Inner Acesso, the red light; then the hold.
void TopdataDriver::PASSO_ESTADO_ENVIAR_MENSAGEM_ACESSO_NEGADO()
{
    status(QStringLiteral(" enviando mensagem de acesso negado..."));
    call(
        [numero = m_inner.Numero, text = displayLines(m_denialLines),
         redLight = m_inner.Modelo == 14](const EasyInner &easyInner) {
            // The beep and the red light follow only a successful message, and their own results
            // are dropped. Only the message's result reaches the handler.
            const quint8 result = easyInner.EnviarMensagemPadraoOnLine(numero, 0, text);
            if (result == 0) {
                easyInner.AcionarBipLongo(numero);
                if (redLight)
                    easyInner.LigarLedVermelho(numero);
            }
            return result;
        },
        [this](quint8 result) {
            if (result != 0) {
                countFailure();
                return;
            }
            // TempoMensagem starts the 2-second hold that state 13 waits out before putting the
            // default message back.
            m_inner.TempoMensagem = core::Clock::now();
            succeeded(EstadoInner::AguardaTempoMensagem);
        });
}

void TopdataDriver::PASSO_ESTADO_CONFIGURAR_ENTRADAS_ONLINE()
{
    status(QStringLiteral(" configurando entradas online..."));
    // The card digit count and the entry forms from MontaFormasEntrada are both taken from m_inner
    // when the command is built.
    call(
        [numero = m_inner.Numero, digitos = m_inner.QtdDigitosCartao,
         formas = MontaFormasEntrada(m_inner)](const EasyInner &easyInner) {
            return easyInner.EnviarFormasEntradasOnLine(numero, digitos, 1, formas, 15, 17);
        },
        [this](quint8 result) {
            if (result != 0) {
                countFailure();
                return;
            }
            // Refreshing the communication time means the polling state starts with a fresh stamp
            // rather than the one from the connection attempt.
            m_inner.TempoUltimaComunicacao = core::Clock::now();
            succeeded(EstadoInner::Polling);
        });
}

// 11: a successful ping resumes the saved state and leaves Tentativas as it was.
void TopdataDriver::PASSO_ESTADO_PING_ONLINE()
{
    status(QStringLiteral(" ping online ..."));
    call([numero = m_inner.Numero](const EasyInner &easyInner) { return easyInner.PingOnLine(numero); },
         [this](quint8 result) {
             // On success Estado goes back to EstadoSalvo. Either way the communication time is
             // refreshed, so a failed ping also restarts that timer.
             if (result == 0)
                 m_inner.Estado = m_inner.EstadoSalvo;
             else
                 countFailure();
             m_inner.TempoUltimaComunicacao = core::Clock::now();
         });
}

// 12: a connection test every 10 seconds; the Inner answering is configured again (its model
// is known).
void TopdataDriver::PASSO_ESTADO_RECONECTAR()
{
    // Called on every pass, this returns at once until 10 seconds have passed since the last
    // stamp.
    if (!passed(m_inner.TempoUltimaComunicacao, 10))
        return;
    m_inner.TempoUltimaComunicacao = core::Clock::now();
    status(QStringLiteral(" reconectando ..."));
    // A failed test only increments Tentativas, unlike state 0, which calls countFailure. The
    // handler leaves Estado at 12, so the next try comes 10 seconds after this one.
    testaConexaoInner([this](quint8 result) {
        if (result == 0)
            succeeded(EstadoInner::EnviarConfiguracoesOnline);
        else
            ++m_inner.Tentativas;
    });
}

// 13: the denial stays 2 seconds on the display.
void TopdataDriver::PASSO_ESTADO_AGUARDA_TEMPO_MENSAGEM()
{
    // Until 2 seconds past TempoMensagem, each pass returns without sending anything.
    if (!passed(m_inner.TempoMensagem, 2))
        return;
    // The backlight command's result is ignored: state 5 follows either way and restores the
    // default message.
    call([numero = m_inner.Numero](const EasyInner &easyInner) { return easyInner.DesligarBackLite(numero); },
         [this](quint8) { m_inner.Estado = EstadoInner::EnviarMensagemPadrao; });
}

// 14: asks for the direction on the Inner's keyboard; the fourth failure in a row reconnects.
void TopdataDriver::PASSO_ESTADO_DEFINICAO_TECLADO()
{
    call(
        [numero = m_inner.Numero](const EasyInner &easyInner) {
            // The question's own result is discarded. Only the keyboard entry-form command decides
            // success.
            easyInner.EnviarMensagemPadraoOnLine(numero, 0, QStringLiteral("ENTRADA OU SAIDA?"));
            return easyInner.EnviarFormasEntradasOnLine(numero, 0, 0, 1, 10, 32);
        },
        [this](quint8 result) {
            if (result == 0) {
                // Success clears the failure run and arms AguardaTecla, which state 15 consumes.
                m_keyboardAttempts = 0;
                m_inner.AguardaTecla = 1;
                m_inner.Estado = EstadoInner::AguardaDefinicaoTeclado;
            } else if (ContaTentativasTeclado()) {
                m_inner.Estado = EstadoInner::Conectar;
            }
        });
}

bool TopdataDriver::ContaTentativasTeclado()
{
    // Pre-increment: the first three failures give 1, 2 and 3 and return false. The fourth gives 4
    // > 3 and returns true.
    return ++m_keyboardAttempts > 3;
}

// 15: the key of state 14's question; the first key ends the wait.
void TopdataDriver::PASSO_ESTADO_AGUARDA_DEFINICAO_TECLADO()
{
    receberDadosOnLine([this](const EasyInner::DadosOnLine *dados) {
        // The status line is written on every answer, with data or without.
        status(QStringLiteral(" estado aguarda definição teclado"));
        // A null pointer, meaning a failed read or an empty job answer, is handed to
        // pingAfterSilence and does not touch AguardaTecla.
        if (!dados) {
            pingAfterSilence();
            return;
        }
        // std::exchange reads AguardaTecla and clears it in one step. Only the first key after
        // state 14 armed it is acted on, and later answers with data return here.
        if (std::exchange(m_inner.AguardaTecla, 0) != 1)
            return;
        // '#' beeps, shows the release text and releases (state 9). '*' goes back to the default
        // message through succeeded. 'A' asks the question again. 'B' and 'C' beep and release
        // without any text. Other keys change nothing.
        switch (dados->complemento) {
        case '#':
            shortBeep();
            showOnDisplay(QStringLiteral("Acesso           Liberado"));
            m_inner.Estado = EstadoInner::LiberaGiroCatraca;
            break;
        case '*':
            succeeded(EstadoInner::EnviarMensagemPadrao);
            break;
        case 'A':
            m_inner.Estado = EstadoInner::DefinicaoTeclado;
            break;
        case 'B':
        case 'C':
            shortBeep();
            m_inner.Estado = EstadoInner::LiberaGiroCatraca;
            break;
        default:
            break;
        }
    });
}

std::function<void(const EasyInner &)> TopdataDriver::ConfiguraInner(bool online)
{
    // The readers are reset before m_inner is copied below, so the copy carries these values.
    ConfiguraLeitoresPadrao();
    // The lambda owns copies of m_inner and the direction. Later changes to the driver do not
    // reach a configuration already handed to call.
    return [inner = m_inner, sentido = m_sentidoLiberacao, online](const EasyInner &easyInner) {
        easyInner.DefinirPadraoCartao(1);
        if (online)
            easyInner.ConfigurarInnerOnLine();
        else
            easyInner.ConfigurarInnerOffLine();
        // Direction to drive value: "H" gives 6, "AH" gives 7, "BI" gives 1, and anything else
        // gives 0, which skips both ConfigurarAcionamento calls.
        const int acionamento = sentido == QLatin1String("H")    ? 6
                                : sentido == QLatin1String("AH") ? 7
                                : sentido == QLatin1String("BI") ? 1
                                                                 : 0;
        if (acionamento != 0) {
            easyInner.ConfigurarAcionamento1(acionamento, 5);
            easyInner.ConfigurarAcionamento2(0, 0);
        }
        // A reader type outside 0 to 6 is not sent at all. For example, -1 skips the call.
        if (inner.TipoLeitor >= 0 && inner.TipoLeitor <= 6)
            easyInner.ConfigurarTipoLeitor(inner.TipoLeitor);
        easyInner.DefinirQuantidadeDigitosCartao(inner.QtdDigitosCartao);
        easyInner.HabilitarTeclado(inner.Teclado ? 1 : 0, 1);
        easyInner.ConfigurarLeitor1(inner.Leitor1);
        easyInner.ConfigurarLeitor2(inner.Leitor2);
        if (inner.DoisLeitores)
            easyInner.ConfigurarWiegandDoisLeitores(0, 1);
        easyInner.DefinirNumeroCartaoMaster(QStringLiteral("0"));
        easyInner.RegistrarAcessoNegado(1);
        easyInner.DefinirFuncaoDefaultSensorBiometria(inner.Biometrico ? 10 : 0);
        // The date and time with online data are requested only for cards of up to 14 digits. A
        // 16-digit card skips this.
        if (inner.QtdDigitosCartao <= 14)
            easyInner.ReceberDataHoraDadosOnLine(1);
    };
}

void TopdataDriver::ConfiguraLeitoresPadrao()
{
    // These fixed values overwrite whatever m_inner held. ConfiguraInner relies on this running
    // before its snapshot.
    m_inner.Leitor1 = 3;
    m_inner.Leitor2 = 0;
}

// The model from the firmware answer; a biometric module is asked its model and version too,
// each reply awaited for a bounded time. The outcome does not hold the connection up.
void TopdataDriver::ConsultaModeloInner(std::function<void()> next)
{
    // The worker's answer: the firmware query's result and the model it reported.
    struct Answer
    {
        quint8 result;
        int modelo;
    };
    job<Answer>(
        [numero = m_inner.Numero, waitMs = m_timing.modelWaitMs](const EasyInner &easyInner) {
            EasyInner::VersaoFirmware versao;
            const quint8 result = easyInner.ReceberVersaoFirmware(numero, versao);
            // The biometric module is queried only after a successful firmware answer with model 6
            // or with valores[4] equal to 1. Its replies land in locals and are dropped.
            if (result == 0 && (versao.modelo == 6 || versao.valores[4] == 1)) {
                int modelo = 0, versaoAlta = 0, versaoBaixa = 0;
                easyInner.SolicitarModeloBio(numero);
                // Each reply is polled for up to modelWaitMs. With modelWaitMs 500, the job can
                // take a little over a second for the two replies.
                askWhilePending(waitMs, [&] { return easyInner.ReceberModeloBio(numero, 0, modelo); });
                easyInner.SolicitarVersaoBio(numero);
                askWhilePending(waitMs, [&] { return easyInner.ReceberVersaoBio(numero, 0, versaoAlta, versaoBaixa); });
            }
            // versao.modelo is returned even when the query failed, but the handler reads it only
            // when result is 0.
            return Answer{result, versao.modelo};
        },
        [this, next = std::move(next)](std::optional<Answer> answer) {
            // An empty answer or a non-zero result leaves Modelo and InnerAcesso as they were.
            if (answer && answer->result == 0) {
                m_inner.Modelo = answer->modelo;
                m_inner.InnerAcesso = answer->modelo == 14;
            }
            next();
        });
}

void TopdataDriver::receberDadosOnLine(std::function<void(const EasyInner::DadosOnLine *dados)> answer)
{
    struct Read
    {
        quint8 result;
        EasyInner::DadosOnLine dados;
    };
    job<Read>(
        [numero = m_inner.Numero](const EasyInner &easyInner) {
            // Read{} value-initialises both fields before ReceberDadosOnLine fills them.
            Read read{};
            read.result = easyInner.ReceberDadosOnLine(numero, read.dados);
            return read;
        },
        [answer = std::move(answer)](std::optional<Read> read) {
            // The pointer goes into the optional held by this handler, so it is valid only for the
            // duration of answer's call.
            answer(read && read->result == 0 ? &read->dados : nullptr);
        });
}

void TopdataDriver::shortBeep()
{
    // The beep's result is ignored.
    call([numero = m_inner.Numero](const EasyInner &easyInner) { return easyInner.AcionarBipCurto(numero); },
         [](quint8) {});
}

// A display message whose result nothing tests.
void TopdataDriver::showOnDisplay(const QString &text)
{
    call([numero = m_inner.Numero,
          text](const EasyInner &easyInner) { return easyInner.EnviarMensagemPadraoOnLine(numero, 0, text); },
         [](quint8) {});
}

} // namespace turnstiles
