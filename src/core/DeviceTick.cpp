/*
 * Runs the device timer's tick. Each step is wrapped so that an exception is logged under
 * "Timer3_Timer" with the step's name, and the remaining steps still run. The three socket steps
 * share one label and overwrite it in turn. The Toletus step appends its state to a numeric
 * Control iD mark. WatchedSocket::winsockState maps Qt socket states onto the Winsock numbers that
 * the label shows.
 */
#include "core/DeviceTick.h"

#include "core/ErrorLog.h"
#include "core/Screen.h"

namespace core {

namespace {

const QString Procedure = QStringLiteral("Timer3_Timer");

// Runs one step; its failure goes to the error log and the tick goes on.
template<typename Step>
void guarded(const char *step, Step &&work)
{
    try {
        work();
    } catch (const std::exception &failure) {
        logError(Procedure, QStringLiteral("%1: %2").arg(QLatin1String(step), QString::fromLocal8Bit(failure.what())));
    } catch (...) {
        logError(Procedure, QLatin1String(step));
    }
}

} // namespace

int WatchedSocket::winsockState(QAbstractSocket::SocketState state)
{
    switch (state) {
    case QAbstractSocket::UnconnectedState:
        return Closed;
    case QAbstractSocket::HostLookupState:
    case QAbstractSocket::ConnectingState:
        return Connecting;
    case QAbstractSocket::ConnectedState:
        return Connected;
    case QAbstractSocket::BoundState:
        return 1; // open, not connected
    case QAbstractSocket::ListeningState:
        return Listening;
    case QAbstractSocket::ClosingState:
        return Closing;
    }
    // Reached only for a state value outside the listed ones.
    return Error;
}

void DeviceTick::Timer3_Timer()
{
    guarded("Intelbras", [this] { markIntelbras(); });
    guarded("Control iD", [this] { checkControlIdListener(); });
    guarded("Toletus", [this] { markToletus(); });
    if (m_banner)
        guarded("DrawNeon", m_banner);
    if (m_passo)
        guarded("PASSO", m_passo);
}

void DeviceTick::markIntelbras()
{
    if (m_intelbras)
        setMark(QString::number(m_intelbras->winsockState()));
}

void DeviceTick::checkControlIdListener()
{
    if (!m_controlId)
        return;
    const int state = m_controlId->winsockState();
    setMark(QString::number(state));
    // Only these three states restart the listener; one that is listening, connecting or connected
    // is left alone.
    if (state == WatchedSocket::Error || state == WatchedSocket::Closing || state == WatchedSocket::Closed)
        m_controlId->listenAgain();
}

// With the Control iD listener marked first, both show: "2·7".
void DeviceTick::markToletus()
{
    if (!m_toletus)
        return;
    QString prefix;
    if (m_controlId) {
        bool numeric = false;
        // The label holds the mark just written by the Control iD step, unless that step threw.
        // Non-numeric text gives no prefix.
        const QString current = m_screen.label(Screen::Label::Sockets);
        current.toInt(&numeric);
        if (numeric)
            prefix = current + QChar(0x00B7);
    }
    setMark(prefix + QString::number(m_toletus->winsockState()));
}

void DeviceTick::setMark(const QString &mark)
{
    m_screen.setLabel(Screen::Label::Sockets, mark);
}

} // namespace core
