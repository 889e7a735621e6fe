#pragma once

#include "biometrics/EnrolmentTarget.h"
#include "biometrics/controlid/ControlIdClient.h"

#include <functional>

namespace core {
class Screen;
}

namespace biometrics::controlid {

class ControlIdSession;

// A person enrolled on, or deleted from, the main Control iD terminal with the session it
// holds: a user named and registered by her code, then the terminal asked to capture her
// fingerprint or face; or every user of her code removed. The outcome shows on the screen and
// done follows the last answer (or the failure, which is logged too).
class ControlIdEnrolment
{
public:
    using Done = std::function<void()>;

    explicit ControlIdEnrolment(core::Screen &screen, int timeLimitMs = ControlIdClient::TimeLimitMs);

    // secondTerminal: the capture request's log line goes to the second terminal's box.
    void enrol(const ControlIdSession &main, bool secondTerminal, const EnrolmentTarget &person, Done done);
    void remove(const ControlIdSession &main, const EnrolmentTarget &person, Done done);

    // "biometry", or the face for any other setting.
    static QString enrolmentKind();
    // The message's lines after its title: the database a code "X<n>..." names, then the
    // person.
    static QString personLines(const EnrolmentTarget &person);

private:
    void requestCapture(const QString &address, const QString &session, qint64 userId, bool secondTerminal,
                        const EnrolmentTarget &person, const Done &done);
    void failed(const QString &procedure, const QString &address, const ControlIdClient::Outcome &outcome,
                const Done &done);
    void showAnswer(const QByteArray &answer);
    void log(int box, const QString &text);

    core::Screen &m_screen;
    ControlIdClient m_client;
};

} // namespace biometrics::controlid
