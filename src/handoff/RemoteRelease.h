#pragma once

#include "handoff/PolledRequests.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

class QHostAddress;

namespace core {
class AccessTurn;
class Screen;
} // namespace core

namespace handoff {

class HistoryRecord;
class ManualRelease;
class ReleaseContext;

// Releases asked for by other programs and stations, without an identification:
//   - "liberacao.ini" dropped into the program folder, or the value "1" in the settings area
//     (TREVALLINOR\LIBERA\LIBERA), both polled every second by TimerAbrir;
//   - a UDP command datagram: "LIB..." releases as the toolbar button does, a text holding
//     "|FACE|" is a face command.
class RemoteRelease
{
public:
    static inline const QString RequestFileName = QStringLiteral("liberacao.ini");
    static inline const QString SignalApplication = QStringLiteral("TREVALLINOR");
    static inline const QString SignalSection = QStringLiteral("LIBERA");
    static inline const QString SignalKey = QStringLiteral("LIBERA");
    static constexpr int DeleteAttempts = 10;
    static constexpr int MaxRefusedSendersLogged = 64;

    // What the UDP commands run, provided by the main window and the face-command work.
    struct Commands
    {
        std::function<void()> manualRelease; // "LIB": as the toolbar's button 1
        std::function<void(const QString &comando)> ExecutaComandoFacial;
    };

    RemoteRelease(ManualRelease &release, ReleaseContext &context, core::Screen &screen, HistoryRecord &history,
                  core::AccessTurn &turn, Commands commands);

    // The poll of the release file and the settings value; one release per request, also when
    // the request cannot be marked as taken (file not deleted, value not reset). A request found
    // takes its place in the access turn at once, behind what waits there already: the file is
    // deleted then, the value's "0" is written then (only over the "1" read), and the release
    // runs in its turn once that "0" is in its file. A "1" another program wrote over before
    // releases nothing.
    void TimerAbrir_Timer();
    // One datagram of the command listener.
    void tcpSockAbre_DataArrival(const QByteArray &datagram, const QHostAddress &sender);

    // What a command datagram asks for, each on its own: a text beginning with "LIB" a
    // release; a text holding "|FACE|" a face command, the whole text.
    struct UdpCommand
    {
        bool release = false;
        std::optional<QString> faceCommand;
    };
    static UdpCommand readCommand(const QByteArray &datagram);

    // Commands come from this PC or from an address listed in "IPs autorizados para comandos UDP".
    static bool senderAllowed(const QHostAddress &sender);

private:
    bool requestFileFound();
    void deleteRequestFile();
    void release();
    void logRefusedSender(const QString &address);

    ManualRelease &m_release;
    ReleaseContext &m_context;
    core::Screen &m_screen;
    HistoryRecord &m_history;
    core::AccessTurn &m_turn;
    Commands m_commands;
    PolledRequests m_requests;
    bool m_ticking = false;
    // A request file that could not be deleted: already released once, ignored until it is gone.
    bool m_requestFileStuck = false;
    QSet<QString> m_refusedSenders;
};

} // namespace handoff
