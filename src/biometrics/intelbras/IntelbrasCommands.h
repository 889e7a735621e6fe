#pragma once

#include "biometrics/EnrolmentTarget.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

namespace core {
class Screen;
}

namespace biometrics::intelbras {

// How long each command may take.
struct CommandBounds
{
    int commandMs = 10000;
    int captureMs = 15000;
};

// The commands the station sends the Intelbras controller's CGI interface: HTTP GETs to its
// address, with the user and password of the settings given when the controller asks for them
// (Basic or Digest). Every command runs in the background within its bound; its outcome shows
// on the status line, the screen message and the traffic log. The password is never shown.
class IntelbrasCommands : public QObject
{
    Q_OBJECT
public:
    struct Settings
    {
        QString address;  // IpIntelbras
        QString user;     // UsuarioIntelbras
        QString password; // SenhaIntelbras
    };

    explicit IntelbrasCommands(core::Screen &screen, CommandBounds bounds = {}, QObject *parent = nullptr);
    ~IntelbrasCommands() override;

    void configure(const Settings &settings) { m_settings = settings; }

    // What became of a door command, filled in when it ends.
    struct DoorCommand
    {
        bool ended = false;
        bool opened = false;    // the controller answered with success and its "OK"
        QString failure;        // why it did not, as the status line names it
        int abortedAfterMs = 0; // aborted unanswered at this bound
        QPointer<QNetworkReply> reply;
    };

    // Opens the controller's door; the status line tells how the command ended.
    std::shared_ptr<DoorCommand> LiberaIntelbras();
    // An unanswered door command is aborted, its connection closed: it ends failed.
    void abort(DoorCommand &door, int afterMs);
    // Whether the controller lists the user id; done gets the answer.
    void UsuarioExisteIntelbras(const QString &userId, std::function<void(bool)> done);
    // Enrols the person on the controller: the card record under her IdIntelbras, unless the
    // controller knows the id already, then the face capture. A recorded card stores the id in
    // the person's controle, where the listener looks for it.
    void CadastraFaceIntelbras(const EnrolmentTarget &person);

signals:
    // The door command or an enrolment has ended, whatever its outcome.
    void finished();
    // An enrolment has ended (finished() follows).
    void enrolmentFinished();

private:
    // What a command got back: answered once the controller sent an HTTP answer.
    struct Answer
    {
        bool answered = false;
        int status = 0; // the answer's HTTP status
        QString text;   // the answer's text
        QString log;    // how the exchange went, for the traffic log when the text lacks its mark
    };
    using Done = std::function<void(const Answer &)>;

    QNetworkReply *run(const QByteArray &command, int timeoutMs, Done done);
    void giveCredentials(QNetworkReply *reply, QAuthenticator *authenticator);
    void recordCard(const QString &codigoPessoa, const QString &userId, const QString &nome);
    void captureFace(const QString &userId);
    void endEnrolment();
    void storeControle(const QString &codigoPessoa, const QString &userId);
    void trace(const QString &text);
    void show(const QString &text);
    void status(const QString &text);

    core::Screen &m_screen;
    CommandBounds m_bounds;
    Settings m_settings;
    QNetworkAccessManager m_network;
};

} // namespace biometrics::intelbras
