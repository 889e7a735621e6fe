#pragma once

#include <QString>

namespace checkin {

// Where the remote check-in store is and how to log in, from the "Geral" keys.
struct CheckinServer
{
    QString driver; // an ODBC driver name or the path of its library
    QString server;
    QString port;
    QString database;
    QString user;
    QString password;

    // Every key read with its case kept; a missing key takes its default (the server has none).
    static CheckinServer read();

    // DRIVER=...;SERVER=...;PORT=...;DATABASE=...;UID=...;PWD=... with every value in braces,
    // "}" doubled, so no value can add options of its own. Holds the password: never shown.
    QString connectionString() const;

    // The text with every occurrence of the password masked.
    QString masked(const QString &text) const;
};

} // namespace checkin
