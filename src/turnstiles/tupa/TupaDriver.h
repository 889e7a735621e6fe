#pragma once

#include "devices/Device.h"
#include "turnstiles/MakerLibrary.h"
#include "turnstiles/tupa/Comunicador.h"

#include <QTimer>
#include <memory>
#include <optional>

namespace core {
class Screen;
}
namespace handoff {
class PinBox;
class ReleaseContext;
} // namespace handoff

namespace turnstiles {

// The Tupã turnstile through its component Comunicador, on the file "Arquivo do componente
// Comunicador TUPA" names. TimerTupa creates the component, adds device "0001" and connects it
// with the configured password, again every 2 s while the device refuses. An access request's
// number is looked up and handed over; a request is answered exactly once: the release (from
// the release dispatch), the denial, or "Nao encontrado". Every call runs off the window's
// thread with a bound; the component's events are handled on the window's thread.
class TupaDriver : public devices::Device
{
    Q_OBJECT
public:
    static inline const QString DefaultLibrary = QStringLiteral("libComunicador.so"); // in the program folder
    static inline const QString DeviceNumber = QStringLiteral("0001");
    static constexpr int Release = 3; // RespondeSolicitacao's operations
    static constexpr int Deny = 0;

    struct Timing
    {
        int timerTupaMs = 500;                      // TimerTupa: start-up and reconnection
        int retryMs = 2000;                         // after a refused connection
        int boundMs = MakerLibrary::DefaultBoundMs; // of every call
        int closeWaitMs = 1000;                     // the component's release at shutdown
    };
    struct Parts
    {
        core::Screen &screen;
        handoff::PinBox &pinBox;
        handoff::ReleaseContext &context; // MensagemCatraca
    };

    explicit TupaDriver(Parts parts);
    TupaDriver(Parts parts, Timing timing);
    ~TupaDriver() override;

    void start() override;
    void stop() override;
    // The release answer to the pending request or, for a manual release, LiberaManual; both
    // on device IndiceCatracaTupa with the two display lines.
    void release(const devices::ReleaseRequest &request) override;

    // IndiceCatracaTupa: the device's index in the component's list; negative = not found.
    int indiceCatracaTupa() const { return m_indice; }
    QTimer &timerTupa() { return m_timerTupa; }

signals:
    // A connection attempt ended, connected or not.
    void attemptEnded();

private:
    struct Attempt
    {
        int adiciona = 0;
        int indice = -1;
        int conecta = -1;
    };

    // One connection attempt: the component is made again and connects.
    void TimerTupa_Timer();
    void connectDevice();
    void connectionAnswered(std::optional<Attempt> attempt);
    // The component's events: a badge asks for access, the turnstile disconnected, a failure.
    void com_OnSolicitarAcesso(const QString &numeroCracha);
    void com_OnDesconecta();
    void com_OnExcecao(const QString &classeExcecao, const QString &msgExcecao);
    void answerRequest(QString n);
    QString findPerson(QString &n) const;
    void denialAnswer();
    void answer(int operacao, const QString &linha1, const QString &linha2);
    void status(const QString &text);

    Parts m_parts;
    Timing m_timing;
    MakerLibrary m_library;
    std::shared_ptr<const Comunicador> m_comunicador;
    // The main object `com`, touched on the worker only.
    std::shared_ptr<void *> m_com = std::make_shared<void *>(nullptr);
    std::shared_ptr<ComunicadorEvents> m_events;
    QTimer m_timerTupa;
    QTimer m_retry;
    int m_indice = -1; // IndiceCatracaTupa
    bool m_stopped = true;
};

} // namespace turnstiles
