#pragma once

#include "biometrics/controlid/ControlIdPushListener.h"
#include "biometrics/controlid/ControlIdTerminal.h"
#include "devices/Device.h"

#include <QImage>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

namespace core {
class Screen;
class SharedDatabase;
struct StationState;
} // namespace core
namespace handoff {
class PinBox;
}

namespace biometrics {

class EngineState;
class FingerprintControl;

namespace controlid {
class ControlIdTerminals;
}

// The Control iD terminals' push server: the main terminal and, when configured, a second one
// (a separate collector) each post keep-alives, identifications and fingerprint images to a
// port of their own. Identifications are handed over and answered by their outcome: the release
// answers event 7 on the terminals' connections, a refusal gets event 6 with the screen message,
// nobody found event 3. Only the configured terminal's address is heard on each port.
class ControlIdDriver : public devices::Device, private controlid::PushOwner
{
    Q_OBJECT
public:
    static constexpr quint16 DefaultPort = 3001;
    static constexpr quint16 DefaultSecondPort = 3002;

    enum class Terminal { Main, Second };

    struct Parts
    {
        handoff::PinBox &pinBox;
        core::Screen &screen;
        FingerprintControl &control;
        EngineState &engine;
        std::function<void(const QImage &)> showPicture; // PictureBioControlID and Img, ImgFundo shown
        std::function<void()> showFacePanel;             // Picture3
        std::function<void()> enableDeleteFace;          // the face toolbar's button 2
        const core::StationState &station;               // the PC's address
        core::SharedDatabase &database;                  // switched per identification
    };

    // How long things may take; tests shorten them.
    struct Bounds
    {
        int requestMs = 5000;   // a request complete from its first byte
        int mainImageMs = 4000; // the terminal gives up at 5 s
        int secondImageMs = 2000;
        int terminalRequestMs = 5000; // each request to a terminal's HTTP pages
        int relistenMs = 5000;        // the pause before a refused main port is tried again
    };

    explicit ControlIdDriver(Parts parts);
    ~ControlIdDriver() override;

    // The listening ports, from their settings unless given.
    struct Ports
    {
        quint16 main = DefaultPort;
        quint16 second = DefaultSecondPort;
    };
    // The ports the settings name, each its default when its setting is not a port number;
    // complaints (when given) gets a line for each port in use whose setting holds something else.
    static Ports configuredPorts(QStringList *complaints = nullptr);
    // Ports in place of the settings'; tests take free ones with 0.
    void listenOn(std::optional<Ports> ports) { m_ports = ports; }

    // Shows FormControlID and logs each terminal's address and port while it listens on the
    // main terminal's port and, with a second terminal configured, on the second one's.
    void start() override;
    void stop() override;
    void release(const devices::ReleaseRequest &request) override;

    // The terminal's socket as the station numbers socket states: 0 closed, 2 listening,
    // 7 connected, 8 closing, 9 error.
    int socketState(Terminal terminal) const;
    quint16 port(Terminal terminal) const;

    // The main terminal's socket, as the periodic tick marks it, and its listener reopened
    // when the tick finds it closed or closing; the next mark shows beside it. A port that was
    // refused is tried again on its own pause (relistenTimer()), not at every tick.
    std::optional<SocketMark> markSocket() override;
    int winsockState() const { return socketState(Terminal::Main); }
    QTimer &relistenTimer() { return m_relisten; }

    // The terminals' HTTP side, which the face toolbar's enrolment uses too.
    controlid::ControlIdTerminals &terminals() { return *m_terminals; }

    void setBounds(const Bounds &bounds);
    const Bounds &bounds() const { return m_bounds; }

private:
    void listenAgain();
    struct ImageWait;

    controlid::PushListener::Parts listenerParts();
    bool busy() const override;
    void decisionStarts() override;
    // The bitmap goes to the engine; its result (or the bound) ends the wait.
    void identifyImage(controlid::PushListener &listener, QPointer<controlid::PushConnection> connection,
                       const QString &bitmap) override;
    int requestBoundMs() const override;
    void imageIdentified(const QString &retorno, const QString &result);

    Parts m_parts;
    Bounds m_bounds;
    std::optional<Ports> m_ports;
    std::unique_ptr<controlid::PushListener> m_main;
    std::unique_ptr<controlid::PushListener> m_second;
    std::unique_ptr<ImageWait> m_imageWait;
    std::unique_ptr<controlid::ControlIdTerminals> m_terminals;
    QTimer m_relisten;
    bool m_respostaEnviada = false; // RespostaEnviadaControlID
};

} // namespace biometrics
