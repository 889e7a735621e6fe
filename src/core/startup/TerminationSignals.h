#pragma once

#include <QObject>

#include <csignal>
#include <memory>

class QSocketNotifier;

namespace core {

// SIGTERM (the PC shutting down, a log-out), SIGHUP (the terminal closed) and SIGINT (Ctrl+C in
// the terminal that started it) reach the event loop as received() instead of killing the process: the handler only
// writes the signal's number to a socket pair, which a notifier reads on the thread that made this. While one lives the
// signals are taken; its end gives them back to the handlers there were before.
class TerminationSignals : public QObject
{
    Q_OBJECT
public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals &) = delete;
    TerminationSignals &operator=(const TerminationSignals &) = delete;

signals:
    void received(int signalNumber);

private:
    void readSignals();

    int m_pair[2] = {-1, -1}; // [0] read here, [1] written by the handler
    int m_previousWriter = -1;
    struct sigaction m_previousTerm = {};
    struct sigaction m_previousHup = {};
    struct sigaction m_previousInt = {};
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace core
