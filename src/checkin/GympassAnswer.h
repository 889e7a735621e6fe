#pragma once

#include <QString>

namespace checkin {

// What the station makes of a Gympass answer text.
struct GympassAnswer
{
    bool accepted = false;
    QString summary; // one line: status, descriptions, message, person, transaction
    QString info;    // InfoGymPass: "{" id "} ", then each code and " - " description

    // The answer is flattened (quotes and braces gone, "," as ":", brackets gone) and read as
    // "key:value" pieces; a "code" whose value, trimmed, is "0" accepts, and so does a text
    // saying the check-in was already validated or used today. A key in the last piece, with
    // nothing after it, throws decision::DecisionFailure.
    static GympassAnswer read(const QString &answer, const QString &id);
};

} // namespace checkin
