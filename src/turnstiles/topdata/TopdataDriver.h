#pragma once

#include "core/StationDevices.h"
#include "devices/Device.h"
#include "devices/OfflineOnClose.h"
#include "handoff/DeviceHandOff.h"
#include "turnstiles/MakerLibrary.h"
#include "turnstiles/topdata/EasyInner.h"
#include "turnstiles/topdata/RegistroInner.h"
#include "turnstiles/topdata/TopdataFrames.h"

#include <QTimer>
#include <array>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QWidget;

namespace core {
class Screen;
class SharedDatabase;
} // namespace core
namespace handoff {
class PinBox;
class ReleaseContext;
} // namespace handoff

namespace turnstiles {

// The Topdata Inner (one unit, number 1) in online mode, through Topdata's library on the file
// "Arquivo da biblioteca EasyInner" names. Started, it sets the library up and opens its port,
// then runs the state loop MaquinaEstadosInner: a pass runs the procedure of the Inner's state
// (the table in TopdataStates.cpp) and the next pass starts a short gap after the pass and
// every library call it made have answered. The calls run off the window's thread, each with a
// bound, so a slow or absent Inner never holds the window.
class TopdataDriver : public devices::Device, public devices::OfflineOnClose
{
    Q_OBJECT
public:
    static inline const QString DefaultLibrary = QStringLiteral("libEasyInner.so"); // in the program folder
    static inline const QString Banner = QStringLiteral("*** CATRACA NÃO CONECTADA OU AGUARDANDO EVENTO ***");
    static inline const QString CommunicationFailure = QStringLiteral("Falha na comunicação TOP DATA TCP-IP");
    static inline const QString DirectionMessage =
        QStringLiteral("O campo sentido de liberação (H/AH/BI) não está configurado corretamente.");
    static constexpr int Port = 3570;
    static constexpr int TimerPoolMs = 300;

    // The gaps, bounds and waits of the loop; tests shorten them.
    struct Timing
    {
        int passGapMs = 10;                            // from the end of a pass to the next
        int jobBoundMs = MakerLibrary::DefaultBoundMs; // of every library call
        int closeWaitMs = 1000;                        // the port's close at shutdown
        int modelWaitMs = 1000;                        // each of the model query's two waits
    };

    struct Parts
    {
        core::Screen &screen;
        handoff::ReleaseContext &context;
        handoff::PinBox &pinBox;
        QWidget *command1;              // the hidden button "Iniciar"
        QLabel *lblApenasUsuarios;      // the banner while the Inner is not polling
        std::function<void()> unload;   // Form_Unload of the main window
        core::SharedDatabase &database; // switched to the second database for a card not found
    };

    explicit TopdataDriver(Parts parts);
    TopdataDriver(Parts parts, Timing timing);
    ~TopdataDriver() override;

    // Command1_Click: the set-up; the loop runs from the port's opening on.
    void start() override;
    // PararInner: the loop stops, the port is closed (waited for a bounded time) and the
    // library's worker ends.
    void stop() override;
    void release(const devices::ReleaseRequest &request) override;

    void FecharPortaComunicacao() override;
    int currentInnerNumber() const override { return m_inner.Numero; }
    // The close button: the next pass puts the Inner offline, whatever the state says then.
    void sendOfflineCommand() override;

    // The release entry: the 32-character text on the display (empty: "ACESSO", "LIBERADO"), the
    // turnstile released both ways; the answer moves the Inner to the turn wait.
    void PASSO_LIBERA_GIRO_CATRACA(const QString &texto32);

    // Shows the banner while the status line does not read "POLLING".
    void TimerPOOL_Timer();

    // Inners(InnerAtual): the Inner the loop serves.
    RegistroInner &inner() { return m_inner; }
    bool loopRunning() const { return m_loopRunning; }
    // No pass runs and every call made has answered.
    bool idle() const { return !m_passRunning && m_stepsOut == 0; }
    // One pass of the loop; its timer calls it, tests step the loop with it.
    void runPass();

signals:
    // The loop waits for its next pass: every call made so far has answered.
    void loopIdle();

private:
    static constexpr int InvalidProcedureCall = 5; // the error number of a failed handler
    using Procedure = void (TopdataDriver::*)();
    static constexpr int StateCount = int(EstadoInner::EnviarListaAcesso) + 1;
    static const Procedure States[StateCount]; // by the state's number

    // The set-up of the library, the Inner and its port; the loop follows.
    void Command1_Click();
    void refuse(const QString &reason);
    void MaquinaEstadosInner();
    void passMayEnd();
    void endLoop();
    void shutDown();
    // Runs one step of the loop; a failure it lets out ends the loop.
    void guarded(const std::function<void()> &step);
    void loopFailed(int number, const QString &text);

    // A library call of the current pass; its answer runs on the window's thread, with the
    // pass kept open until then.
    template<typename Result>
    void job(std::function<Result(const EasyInner &)> work, std::function<void(std::optional<Result>)> answer);
    // A call or wait of the pass ended: its next step runs, then the pass may end.
    void stepEnded(const std::function<void()> &next);
    // A call answering the library's byte; a call past its bound answers Failed.
    void call(std::function<quint8(const EasyInner &)> work, std::function<void(quint8 result)> answer);
    static constexpr quint8 Failed = 0xFF;

    // The rules every state shares.
    void status(const QString &suffix);
    void succeeded(EstadoInner next);
    void countFailure();
    void retryRule(quint8 result, EstadoInner next);
    bool passed(const QDateTime &since, int seconds) const;
    void pingAfterSilence();
    void testaConexaoInner(std::function<void(quint8 result)> answer);
    void ConsultaModeloInner(std::function<void()> next);

    // ReceberDadosOnLine; answers nullptr when nothing was read.
    void receberDadosOnLine(std::function<void(const EasyInner::DadosOnLine *dados)> answer);
    // Prepares the library's configuration; the work runs in a call, before EnviarConfiguracoes.
    std::function<void(const EasyInner &)> ConfiguraInner(bool online);
    void ConfiguraLeitoresPadrao();
    void showOnDisplay(const QString &text);
    void shortBeep();
    void after(int ms, std::function<void()> next);

    // The states.
    void PASSO_ESTADO_CONECTAR();
    void PASSO_ESTADO_ENVIAR_CONFIGURACOES_OFFLINE();
    void PASSO_ESTADO_COLETAR_BILHETES();
    void PASSO_ESTADO_ENVIAR_CONFIGURACOES_ONLINE();
    void PASSO_ESTADO_ENVIAR_DATA_HORA();
    void PASSO_ESTADO_ENVIAR_MENSAGEM_PADRAO();
    void PASSO_ESTADO_ENVIAR_MENSAGEM_ACESSO_NEGADO();
    void PASSO_ESTADO_CONFIGURAR_ENTRADAS_ONLINE();
    void PASSO_ESTADO_POLLING();
    void defaultRelease(); // PASSO_LIBERA_GIRO_CATRACA with no text
    std::function<quint8(const EasyInner &)> releaseWork(const QString &texto32) const;
    // The release's answer moves the Inner to the turn wait, or counts a failure.
    void releaseAnswered(quint8 result);
    void PASSO_ESTADO_AGUARDA_GIRO_CATRACA();
    void PASSO_ESTADO_PING_ONLINE();
    void PASSO_ESTADO_RECONECTAR();
    void PASSO_ESTADO_AGUARDA_TEMPO_MENSAGEM();
    void PASSO_ESTADO_DEFINICAO_TECLADO();
    void PASSO_ESTADO_AGUARDA_DEFINICAO_TECLADO();
    void PASSO_ESTADO_ENVIAR_MENSAGEM_URNA();
    void PASSO_ESTADO_MONITORA_GIRO_URNA();
    void PASSO_ESTADO_ENVIAR_MENSAGENS_OFFLINE();
    void PASSO_ESTADO_CONFIGURAR_MUDANCA_ONLINE_OFFLINE();
    void PASSO_ESTADO_ENVIAR_HORARIOS();
    void PASSO_ESTADO_ENVIAR_LISTA_ACESSO();

    // Polling's card: refused, denied, or handed over to the decision.
    void cardRead(const EasyInner::DadosOnLine &dados);
    void handOver(const CardRead &card);
    void denyOnDisplay(const std::array<QString, 2> &lines);
    void releaseFailedOnDisplay();
    void pollingFailed(int number, const QString &text);
    void trapPolling(const std::function<void()> &work);

    // The tickets of the Inner's offline operation.
    void ColetaBilhetesInnerAcesso();
    void collectTicket();
    void writeTicket(const EasyInner::Bilhete &bilhete);
    void traceLine(const QString &line);
    bool ContaTentativasTeclado();

    Parts m_parts;
    handoff::DeviceHandOff m_handOff;
    Timing m_timing;
    MakerLibrary m_library;
    std::shared_ptr<const EasyInner> m_easyInner;
    RegistroInner m_inner;
    QString m_sentidoLiberacao; // "H", "AH" or "BI"
    QTimer m_passTimer;
    QTimer m_timerPool;
    bool m_pararInner = false;
    bool m_loopRunning = false;
    bool m_passRunning = false;
    int m_stepsOut = 0; // calls and waits of the pass not answered yet
    bool m_offlineRequested = false;
    int m_contadorAguardaGiro = 0;        // ContadorAguardaGiro: passes of the turn wait
    std::array<QString, 2> m_denialLines; // what state 6 shows
    bool m_releaseFailed = false;         // for the card being handed over
    int m_keyboardAttempts = 0;           // failures of state 14 in a row
};

template<typename Result>
void TopdataDriver::job(std::function<Result(const EasyInner &)> work,
                        std::function<void(std::optional<Result>)> answer)
{
    ++m_stepsOut;
    m_library.run<Result>([inner = m_easyInner, work = std::move(work)] { return work(*inner); },
                          [this, answer = std::move(answer)](std::optional<Result> result) {
                              stepEnded([&] { answer(std::move(result)); });
                          });
}

} // namespace turnstiles
