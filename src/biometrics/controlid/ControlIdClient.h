#pragma once

#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <functional>

namespace biometrics::controlid {

struct TerminalRequest;

// Posts requests to the Control iD terminals' HTTP interface: the JSON body in Windows-1252
// with its one header, each within a time limit, in the background. The callback gets the
// answer's bytes, or the error when no answer came; it is not called once the client is gone
// or its pending requests were dropped.
class ControlIdClient : public QObject
{
public:
    static constexpr int TimeLimitMs = 5000;

    struct Outcome
    {
        bool answered = false;
        int status = 0; // the answer's HTTP status
        QByteArray answer;
        int errorNumber = 0; // the network error's number
        QString error;       // without the URL, which holds the session
    };
    using Done = std::function<void(const Outcome &)>;

    explicit ControlIdClient(int timeLimitMs = TimeLimitMs, QObject *parent = nullptr);
    ~ControlIdClient() override;

    void post(const QString &address, const TerminalRequest &request, const QString &session, Done done);
    // Drops every pending request without calling back.
    void dropPending();
    // Aborts every pending request, its connection closed: each calls back unanswered.
    void abortPending();

private:
    int m_timeLimitMs;
    QNetworkAccessManager m_network;
};

} // namespace biometrics::controlid
