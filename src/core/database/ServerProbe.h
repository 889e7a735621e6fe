#pragma once

#include <QObject>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <functional>

namespace core {

// Finds out, without the caller's thread waiting for it, when a database server that was lost
// is back: each try is a whole login, run on the probe's own thread, and only a login that
// succeeds counts as an answer. A try that fails, or is not over within TryLimitMs, fails, and
// the next comes PauseMs later, until one succeeds or stop() is called. A try still running when
// it is given up or stopped ends on the probe's thread and counts for nothing; the probe's end
// waits for it.
class ServerProbe : public QObject
{
    Q_OBJECT
public:
    static constexpr int TryLimitMs = 10000;
    // One try: runs on the probe's thread, true when the login succeeded.
    using Login = std::function<bool()>;

    explicit ServerProbe(int pauseMs, QObject *parent = nullptr);
    ~ServerProbe() override;
    ServerProbe(const ServerProbe &) = delete;
    ServerProbe &operator=(const ServerProbe &) = delete;

    // Tries login now (or after a pause), and again after every failed try.
    void watch(Login login, bool afterPause = false);
    void stop();
    bool watching() const { return m_watching; }

    // The bound of a try and the pause before the next (tests fire them).
    QTimer &tryLimit() { return m_tryLimit; }
    QTimer &pause() { return m_pause; }

signals:
    void answered();

private:
    void tryNow();
    void tryFailed();
    void tryEnded(quint64 attempt, bool loggedIn);

    QThread m_thread;
    QObject m_worker; // lives on m_thread: the tries run through it
    QTimer m_tryLimit;
    QTimer m_pause;
    Login m_login;
    std::atomic<quint64> m_attempt = 0; // the try whose end counts; read by the probe's thread
    bool m_watching = false;
};

} // namespace core
