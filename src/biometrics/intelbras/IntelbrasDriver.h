#pragma once

#include "biometrics/intelbras/IntelbrasCommands.h"
#include "devices/Device.h"
#include "handoff/DeviceHandOff.h"

#include <QByteArray>
#include <QPointer>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>
#include <optional>

class QLabel;
class QWidget;

namespace core {
class Screen;
}
namespace handoff {
class PinBox;
}

namespace biometrics::intelbras {

struct EventPost;
class PostArrival;

// The start delay, the pause before listening again after the port failed, how long a
// connection may take to bring its whole post, and how many connections are read at once.
struct IntelbrasBounds
{
    int startMs = 1000;
    int retryMs = 5000;
    int postMs = 5000;
    CommandBounds commands;
    int connections = 16;
};

// PicIntelbras with its LblStatusIntelbras, shown until the controller first comes.
struct IntelbrasPanel
{
    QWidget *frame = nullptr;
    QLabel *status = nullptr;
    std::function<void()> showFaceToolbar; // Picture3, shown as the controller starts
};

// The Intelbras facial controller (WinsockIntelBras): the station listens on its local port
// for the controller's access events, from the controller's address only, each connection read
// on its own so that one that stalls holds up no other; it finds the person the controller reports and decides her once
// the read handler has returned, answering the controller online with "auth" true (from the release) or false; a post
// that comes while a decision runs or waits is refused at once. A release with no online request waiting opens the door
// by command.

class IntelbrasDriver : public devices::Device
{
    Q_OBJECT
public:
    using Bounds = IntelbrasBounds;

    // What the driver takes of the station.
    struct Parts
    {
        handoff::PinBox &pinBox;
        core::Screen &screen;
        IntelbrasPanel panel = {};
    };

    explicit IntelbrasDriver(Parts parts, Bounds bounds = {});
    ~IntelbrasDriver() override;

    // Reads the controller's address, the local port and the login; listens after
    // TimerIntelbras's one tick.
    void start() override;
    // A port in place of the setting's; tests take a free one with 0.
    void listenOn(std::optional<quint16> port) { m_listenPort = port; }
    void stop() override;
    // Answers the waiting online request, or opens the door.
    void release(const devices::ReleaseRequest &request) override;

    void RespondeIntelbrasOnline(bool autorizado, const QString &mensagem);

    // The listener as the periodic tick reads it, in Winsock numbers: 0 closed, 2 listening,
    // 7 connected to the controller, 8 closing, 9 in error.
    int winsockState() const;
    std::optional<SocketMark> markSocket() override { return SocketMark{winsockState()}; }
    // The port listened on (listenOn(0) takes a free one).
    quint16 serverPort() const { return m_server.serverPort(); }

    IntelbrasCommands &commands() { return m_commands; }
    QTimer &timerIntelbras() { return m_timerIntelbras; }
    QTimer &retryTimer() { return m_retryTimer; }
    // The bound of each connection whose post is still coming, in the order they came.
    QList<QTimer *> postBounds() const;

private:
    // The first tick: the panel shows and the listener starts.
    void TimerIntelbras_Timer();
    void listen();
    void listenFailed(const QString &reason);
    void WinsockIntelBras_ConnectionRequest(); // a connection offered to the listener
    bool fromController(const QTcpSocket &socket);
    void WinsockIntelBras_DataArrival(PostArrival *arrival); // bytes of a post arrived
    void WinsockIntelBras_Error(PostArrival *arrival);       // a connection failed or was closed
    void postTimedOut(PostArrival *arrival);
    void handlePost(const QPointer<QTcpSocket> &connection, const QString &text);
    void showEvent(const EventPost &post);
    void decideLater(const QPointer<QTcpSocket> &connection, const EventPost &post);
    void decide(const EventPost &post);
    void sendAnswer(const QString &doc);
    void answerAndClose(QTcpSocket *connection, const QString &doc);
    void endArrival(PostArrival *arrival);
    void forget(PostArrival *arrival);
    static void closeConnection(QTcpSocket *connection);
    void hidePanel();
    void setTempo(const QString &text);

    handoff::PinBox &m_pinBox;
    core::Screen &m_screen;
    QPointer<QWidget> m_panel;
    QPointer<QLabel> m_panelStatus;
    std::function<void()> m_showFaceToolbar;
    Bounds m_bounds;
    IntelbrasCommands m_commands;
    handoff::DeviceHandOff m_handOff;
    QTcpServer m_server;
    QList<PostArrival *> m_arrivals;  // the connections taken, until their post is whole
    QPointer<QTcpSocket> m_answering; // the connection of the post being answered
    QTimer m_timerIntelbras;
    QTimer m_retryTimer;
    QSet<QString> m_foreignPeersLogged;
    std::optional<quint16> m_listenPort;
    QString m_address;
    QString m_port;
    QString m_user;
    QString m_password;        // kept in memory only; never shown or logged
    bool m_aguardando = false; // AguardandoIntelbras: a post waits for its decision's answer
    bool m_listenFailed = false;
    bool m_stopped = true;
};

} // namespace biometrics::intelbras
