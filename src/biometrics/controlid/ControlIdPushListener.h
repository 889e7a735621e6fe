#pragma once

#include "biometrics/controlid/ControlIdFrames.h"
#include "biometrics/controlid/ControlIdTerminal.h"
#include "handoff/DeviceHandOff.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QScopedValueRollback>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <exception>
#include <functional>
#include <optional>

namespace core {
class Screen;
class SettingKey;
class SharedDatabase;
} // namespace core
namespace handoff {
class PinBox;
class ReleaseTarget;
} // namespace handoff

namespace biometrics::controlid {

// One terminal's connection, with the request being read from it.
class PushConnection : public QObject
{
public:
    PushConnection(QTcpSocket *accepted, QObject *parent);

    bool open() const { return socket->state() == QAbstractSocket::ConnectedState; }
    // Closes the connection; it goes once no request of its own is being handled, as a
    // decision can run nested inside one.
    void discard();
    void handled();

    QTcpSocket *socket;
    int handling = 0;
    bool discarded = false;
    // An identification of this connection waits for its answer: answers go in the order of
    // their requests, so the requests after it wait on the socket.
    bool awaitingAnswer = false;
    // A newer connection of the terminal took its place: it answers the request it holds and
    // refuses the identifications still to come, then closes at the request bound.
    bool replaced = false;
    RequestReader reader;
    QTimer deadline;
};

class PushListener;

// What a listener asks of the driver that owns it.
class PushOwner
{
public:
    // An identification or a terminal image is under way: a new one is refused.
    virtual bool busy() const = 0;
    // A code goes to the decision (RespostaEnviadaControlID is cleared).
    virtual void decisionStarts() = 0;
    // The bitmap written from a terminal's image goes to the engine; the owner answers.
    virtual void identifyImage(PushListener &listener, QPointer<PushConnection> connection, const QString &bitmap) = 0;
    // How long a request may take from its first byte.
    virtual int requestBoundMs() const = 0;

protected:
    ~PushOwner() = default;
};

// One terminal's listening port and its connection: a new connection replaces the one before,
// and only the configured terminal's address is heard. Requests are cut from the stream by
// their header and Content-Length or chunks; keep-alives and other pages are answered at once,
// an identification is handed over and answered by its outcome, an image goes to the owner.
// Every answer goes on the connection of the request it answers, never on another.
class PushListener : public QObject
{
public:
    // Members identified in FACE enrolment mode, for the face program.
    static inline const QString FacesFile = QStringLiteral("Faces.ini");

    struct Parts
    {
        PushOwner &owner;
        const handoff::ReleaseTarget *source; // the hand-off's source of the identifications
        handoff::PinBox &pinBox;
        core::Screen &screen;
        core::SharedDatabase &database;                  // switched per identification
        std::function<void(const QImage &)> showPicture; // PictureBioControlID
        std::function<void()> showFacePanel;             // Picture3
    };

    PushListener(Parts parts, const TerminalProfile &profile, const core::SettingKey &addressKey);
    ~PushListener() override;

    // False when the port is refused; a refusal is logged when it is not the one logged before.
    bool listen(quint16 port);
    bool relisten() { return listen(m_port); }
    bool failed() const { return m_failed; }
    void close();

    // The socket as the station numbers socket states: 0 closed, 2 listening, 7 connected,
    // 8 closing, 9 error.
    int socketState() const;
    quint16 port() const;
    const TerminalProfile &profile() const { return m_profile; }

    // An answer on the connection its request came on; a connection gone meanwhile says so on
    // the screen and in the error log (what: the answer, for the log).
    // False when the connection was gone.
    bool answer(const QPointer<PushConnection> &connection, const QByteArray &bytes, const QString &what);
    // While the guard lives, the request that came on connection awaits its outcome: a release
    // answers it.
    using OutcomeFor = std::optional<QPointer<PushConnection>>;
    [[nodiscard]] QScopedValueRollback<OutcomeFor> awaitOutcome(const QPointer<PushConnection> &connection)
    {
        return QScopedValueRollback<OutcomeFor>(m_outcomeFor, connection);
    }
    bool awaitingOutcome() const { return m_outcomeFor.has_value(); }
    // The release's answer, to the request whose outcome it is: a terminal with none waiting
    // has nothing to answer. The connection it was written on; none when nothing was written.
    QPointer<PushConnection> answerRelease(const QString &text);
    // The screen message as the terminal's display shows it.
    void answerScreenMessage(const QPointer<PushConnection> &connection);
    // The decision on code; a refusal is answered with the screen message, a release has
    // answered event 7 itself.
    void handOver(const QPointer<PushConnection> &connection, const QString &code);

    void ApagaImagens();

private:
    bool answerEvent(const QPointer<PushConnection> &connection, int event, const QString &text);
    // A request with its time, between two lines of stars, in front of the log box.
    void trace(const QString &text);
    void logLine(const QString &text);

    // Takes the server's new connections: the configured terminal's replaces the one before.
    void ConnectionRequest();
    bool allowed(const QHostAddress &peer);
    void accept(QTcpSocket *socket);
    void replace(PushConnection *connection);
    // A request still incomplete at its bound is dropped with its connection; a replaced
    // connection closes at its bound once nothing of it waits for an answer.
    void boundPassed(PushConnection *connection);
    // A socket error other than the terminal closing: shown and logged.
    void Error(PushConnection *connection, QAbstractSocket::SocketError error);
    // Reads what arrived and handles every complete request, in order; a request that breaks
    // the framing closes the connection.
    void DataArrival(PushConnection *connection);
    void failure(const std::exception &error);
    void handle(const QPointer<PushConnection> &connection, const QByteArray &request);
    void decideLater(const QPointer<PushConnection> &connection, const QString &text);
    QString fieldsText(const QString &format, const IdentificationFields &fields) const;
    void showFields(const QString &status, const QString &trace, const IdentificationFields &fields);
    void identify(const QPointer<PushConnection> &connection, const QString &text);
    void markFace(const QString &codigoPessoa);
    // The denial, and why in the error log.
    void refuse(const QPointer<PushConnection> &connection, const QString &why);
    void notFound(const QPointer<PushConnection> &connection, const IdentificationFields &fields);
    void receiveImage(const QPointer<PushConnection> &connection, const QByteArray &request);
    bool writeFile(const QString &path, const QByteArray &bytes);

    Parts m_parts;
    const TerminalProfile &m_profile;
    const core::SettingKey &m_addressKey;
    QTcpServer m_server;
    QPointer<PushConnection> m_connection;
    OutcomeFor m_outcomeFor;
    handoff::DeviceHandOff m_handOff;
    quint16 m_port = 0;
    bool m_failed = false;
    QString m_refusal; // why the port was refused, as logged
    QString m_lastRefused;
};

} // namespace biometrics::controlid
