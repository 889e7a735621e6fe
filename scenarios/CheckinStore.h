#pragma once

#include "DayFolder.h"

#include "support/MariaDbServer.h"
#include "support/TcpRelay.h"

#include <memory>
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
    // The server, which the group's data centre shares behind a relay of its own.
    const testing_support::MariaDbServer &server() const { return *m_server; }
    void goAway() { m_relay->goAway(); }
    bool comeBack() { return m_relay->comeBack(); }
    // Connections the station opened through the relay so far.
    int connections() const { return m_relay->connections(); }

private:
    QString m_folder;
    std::optional<testing_support::MariaDbServer> m_server;
    std::unique_ptr<testing_support::TcpRelay> m_relay;
};

} // namespace scenarios
