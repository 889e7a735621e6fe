#pragma once

#include <QAbstractSocket>
#include <functional>

namespace core {

class Screen;

// A device socket as the periodic tick watches it: its state in Winsock's numbers.
class WatchedSocket
{
public:
    enum WinsockState : int { Closed = 0, Listening = 2, Connecting = 6, Connected = 7, Closing = 8, Error = 9 };

    virtual ~WatchedSocket() = default;
    virtual int winsockState() const = 0;
    // A listener found closed, closing or failed: closes it and listens again.
    virtual void listenAgain() {}

    // A Qt socket's state in Winsock's numbers (a host look-up counts as connecting).
    static int winsockState(QAbstractSocket::SocketState state);
};

// Timer3's tick, in its fixed order: the Intelbras socket's mark, the Control iD push
// listener's mark and its restart when it dropped, the Toletus socket's mark, one step of the
// LED banner, the poll of the PASSO terminals. A part not registered is skipped. The marks go
// to their own label (Screen::Label::Sockets), so lblFlag keeps the free-access mark. Each
// step runs on its own: a failure is logged and the next step runs.
class DeviceTick
{
public:
    explicit DeviceTick(Screen &screen) : m_screen(screen) {}

    void watchIntelbras(const WatchedSocket *socket) { m_intelbras = socket; }
    // The Control iD push listener (TcpSockControl): marked, and restarted when it dropped.
    void watchControlIdListener(WatchedSocket *listener) { m_controlId = listener; }
    void watchToletus(const WatchedSocket *socket) { m_toletus = socket; }
    void setBannerStep(std::function<void()> step) { m_banner = std::move(step); }
    void setPassoPoll(std::function<void()> poll) { m_passo = std::move(poll); }

    void Timer3_Timer();

private:
    void markIntelbras();
    void checkControlIdListener();
    void markToletus();
    void setMark(const QString &mark);

    Screen &m_screen;
    const WatchedSocket *m_intelbras = nullptr;
    WatchedSocket *m_controlId = nullptr;
    const WatchedSocket *m_toletus = nullptr;
    std::function<void()> m_banner;
    std::function<void()> m_passo;
};

} // namespace core
