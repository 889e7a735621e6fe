#pragma once

#include <QString>

namespace checkin {

// What the station makes of a Gympass answer text.
struct GympassAnswer
{
    bool accepted = false;
    QString summary; // one line: status, descriptions, message, person, transaction
    QString info;    // InfoGymPass: "{" id "} ", then each code and " - " description

    // The answer of HTTP status `status`. One JSON document is flattened (quotes and braces
    // gone, "," as ":", brackets gone) and read as "key:value" pieces; a "code" whose value,
    // trimmed, is "0" accepts under a success status, and a text saying the check-in was already
    // validated or used today accepts under any. A key in the last piece, with nothing after it,
    // throws decision::DecisionFailure. Refused, the summary always says why: an answer that is
    // no JSON document, or has no "code", gets the status line and that (then what it said).
    static GympassAnswer read(const QString &answer, const QString &id, int status);
};

} // namespace checkin
