#pragma once

#include "DayFolder.h"

#include "support/MariaDbServer.h"

#include <QTcpServer>
#include <optional>

namespace scenarios {

// The remote check-in store that the decision asks about each member's bookings of today: a
// MariaDB server of its own (the tests' server, with the check-in tables of the day's suffix),
// which the station reaches through a relay of the runner's on a port that stays the same, so
// the store can go away (every connection cut, nothing listening) and come back.
class CheckinStore
{
public:
    static inline const QString Suffix = QStringLiteral("dia");

    // Starts the server in folder; throws std::runtime_error.
    explicit CheckinStore(const QString &folder);
    ~CheckinStore();
    CheckinStore(const CheckinStore &) = delete;
    CheckinStore &operator=(const CheckinStore &) = delete;

    DayFolder::Settings settings() const;
    void goAway();
    bool comeBack();
    // Connections the station opened through the relay so far.
    int connections() const { return m_connections; }

private:
    void relay();

    QString m_folder;
    std::optional<testing_support::MariaDbServer> m_server;
    QTcpServer m_relay;
    quint16 m_port = 0;
    int m_connections = 0;
};

} // namespace scenarios
