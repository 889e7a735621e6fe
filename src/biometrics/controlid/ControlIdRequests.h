#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace biometrics::controlid {

// The HTTP requests the station posts to a Control iD terminal, as plain values.

inline const QString LoginPage = QStringLiteral("/login.fcgi");
inline const QString CreatePage = QStringLiteral("/create_objects.fcgi?session=");
inline const QString ConfigurationPage = QStringLiteral("/set_configuration.fcgi?session=");
inline const QString TimePage = QStringLiteral("/set_system_time.fcgi?session=");
inline const QString ActionsPage = QStringLiteral("/execute_actions.fcgi?session=");
inline const QString EnrolPage = QStringLiteral("/remote_enroll.fcgi?session=");
inline const QString DestroyPage = QStringLiteral("/destroy_objects.fcgi?session=");

struct TerminalRequest
{
    QString page; // the page; a page ending in "?session=" gets the session behind it
    QString body;

    bool operator==(const TerminalRequest &) const = default;
};

// The URL of a request to the terminal at address ("host" or "host:port").
QString requestUrl(const QString &address, const QString &page, const QString &session);

QString loginBody(const QString &user, const QString &password);
// The session a login answer hands out: a JSON object with a non-empty text "session".
std::optional<QString> sessionOf(const QByteArray &answer);
// The device id a creation answer gives: the first number of its "ids".
std::optional<qint64> createdIdOf(const QByteArray &answer);

// The "Node Server" device that makes the PC the terminal's online server.
QString nodeServerBody(const QString &pcAddress, const QString &port);

// What a terminal's set-up after the creation of its "Node Server" depends on.
struct SetupPlan
{
    bool second = false;            // the separate collector
    std::optional<qint64> deviceId; // nothing: the creation failed, no online settings
    bool stationIdentifies = false; // the main terminal neither identifies nor extracts
    QString operationMode;          // "Tipo de bloqueio"; empty: not sent
    QDateTime now;
};

// The online settings (when there is a device id), the operation mode, the password mode and
// the clock, in the order they are sent.
QList<TerminalRequest> setupRequests(const SetupPlan &plan);
QString clockBody(const QDateTime &now);

// The release action a "Comando de liberação" value chooses; the second terminal's own value
// chooses only from "1" to "4" and keeps the main terminal's body otherwise.
QString releaseBody(const QString &command);
QString secondReleaseBody(const QString &secondCommand, const QString &mainBody);

// A person on the terminal: a user named and registered by her code; the enrolment of her
// fingerprint ("biometry") or, for any other kind, her face; her deletion by name.
QString createUserBody(const QString &code);
QString enrolBody(const QString &kind, qint64 userId, const QString &name);
QString destroyUserBody(const QString &code);
// The users a deletion answer says it removed: its number "changes".
std::optional<qint64> changesOf(const QByteArray &answer);

} // namespace biometrics::controlid
