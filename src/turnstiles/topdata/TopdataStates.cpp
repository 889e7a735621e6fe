#include "turnstiles/topdata/TopdataDriver.h"

#include "core/Clock.h"

#include <QDeadlineTimer>
#include <chrono>
#include <thread>

namespace turnstiles {

namespace {

// The library's answer while a biometric module's reply is pending.
constexpr quint8 Pending = 128;

// Asks again every millisecond while the answer is pending, for at most waitMs.
template <typename Ask>
void askWhilePending(int waitMs, Ask &&ask)
{
    const QDeadlineTimer deadline(waitMs);
    while (ask() == Pending && !deadline.hasExpired())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

} // namespace

// One line per state, by its number. To plug a state in, put its procedure in place of the nullptr.
const TopdataDriver::StateLine TopdataDriver::States[StateCount] = {
    {0, "PASSO_ESTADO_CONECTAR", &TopdataDriver::PASSO_ESTADO_CONECTAR},
    {1, "PASSO_ESTADO_ENVIAR_CONFIGURACOES_OFFLINE", nullptr},
    {2, "PASSO_ESTADO_COLETAR_BILHETES", nullptr},
    {3, "PASSO_ESTADO_ENVIAR_CONFIGURACOES_ONLINE", nullptr},
    {4, "PASSO_ESTADO_ENVIAR_DATA_HORA", nullptr},
    {5, "PASSO_ESTADO_ENVIAR_MENSAGEM_PADRAO", nullptr},
    {6, "PASSO_ESTADO_ENVIAR_MENSAGEM_ACESSO_NEGADO", nullptr},
    {7, "PASSO_ESTADO_CONFIGURAR_ENTRADAS_ONLINE", nullptr},
    {8, "PASSO_ESTADO_POLLING", nullptr},
    {9, "PASSO_LIBERA_GIRO_CATRACA", nullptr},
    {10, "PASSO_ESTADO_AGUARDA_GIRO_CATRACA", nullptr},
    {11, "PASSO_ESTADO_PING_ONLINE", &TopdataDriver::PASSO_ESTADO_PING_ONLINE},
    {12, "PASSO_ESTADO_RECONECTAR", &TopdataDriver::PASSO_ESTADO_RECONECTAR},
    {13, "PASSO_ESTADO_AGUARDA_TEMPO_MENSAGEM", nullptr},
    {14, "PASSO_ESTADO_DEFINICAO_TECLADO", nullptr},
    {15, "PASSO_ESTADO_AGUARDA_DEFINICAO_TECLADO", nullptr},
    {16, "PASSO_ESTADO_ENVIAR_MENSAGEM_URNA", nullptr},
    {17, "PASSO_ESTADO_MONITORA_GIRO_URNA", nullptr},
    {18, "PASSO_ESTADO_ENVIAR_MENSAGENS_OFFLINE", nullptr},
    {19, "PASSO_ESTADO_CONFIGURAR_MUDANCA_ONLINE_OFFLINE", nullptr},
    {20, "PASSO_ESTADO_ENVIAR_HORARIOS", nullptr},
    {21, "PASSO_ESTADO_ENVIAR_LISTA_ACESSO", nullptr},
};

// 0: the connection test; once the Inner answers, its model, then the configuration.
void TopdataDriver::PASSO_ESTADO_CONECTAR()
{
    m_inner.TempoUltimaComunicacao = core::Clock::now();
    status(QStringLiteral(" Conectando..."));
    testaConexaoInner([this](quint8 result) {
        if (result != 0) {
            countFailure();
            return;
        }
        ConsultaModeloInner([this] { succeeded(3); });
    });
}

// 11: a successful ping resumes the saved state and leaves Tentativas as it was.
void TopdataDriver::PASSO_ESTADO_PING_ONLINE()
{
    status(QStringLiteral(" ping online ..."));
    call([numero = m_inner.Numero](const EasyInner &easyInner) { return easyInner.PingOnLine(numero); },
         [this](quint8 result) {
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
    if (!passed(m_inner.TempoUltimaComunicacao, 10))
        return;
    m_inner.TempoUltimaComunicacao = core::Clock::now();
    status(QStringLiteral(" reconectando ..."));
    testaConexaoInner([this](quint8 result) {
        if (result == 0)
            succeeded(3);
        else
            ++m_inner.Tentativas;
    });
}

// The model from the firmware answer; a biometric module is asked its model and version too,
// each reply awaited for a bounded time. The outcome does not hold the connection up.
void TopdataDriver::ConsultaModeloInner(std::function<void()> next)
{
    struct Answer
    {
        quint8 result;
        int modelo;
    };
    job<Answer>(
        [numero = m_inner.Numero, waitMs = m_timing.modelWaitMs](const EasyInner &easyInner) {
            EasyInner::VersaoFirmware versao;
            const quint8 result = easyInner.ReceberVersaoFirmware(numero, versao);
            if (result == 0 && (versao.modelo == 6 || versao.valores[4] == 1)) {
                int modelo = 0, versaoAlta = 0, versaoBaixa = 0;
                easyInner.SolicitarModeloBio(numero);
                askWhilePending(waitMs, [&] { return easyInner.ReceberModeloBio(numero, 0, modelo); });
                easyInner.SolicitarVersaoBio(numero);
                askWhilePending(waitMs,
                                [&] { return easyInner.ReceberVersaoBio(numero, 0, versaoAlta, versaoBaixa); });
            }
            return Answer{result, versao.modelo};
        },
        [this, next = std::move(next)](std::optional<Answer> answer) {
            if (answer && answer->result == 0) {
                m_inner.Modelo = answer->modelo;
                m_inner.InnerAcesso = answer->modelo == 14;
            }
            next();
        });
}

} // namespace turnstiles
