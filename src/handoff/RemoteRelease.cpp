/*
 * Turns remote requests into releases. A poll finds the request file or the settings value "1",
 * queues the request in the access turn through PolledRequests, marks it taken, and then runs the
 * manual release, recording history only when a turnstile was reached. UDP datagrams are first
 * filtered by sender, then read into a release command and/or a face command, each handed to the
 * owner's callbacks. A request file that cannot be deleted is released once and then ignored until
 * it disappears.
 */
#include "handoff/RemoteRelease.h"

#include "core/AccessTurn.h"
#include "core/Screen.h"
#include "core/Windows1252.h"
#include "core/log/ErrorLog.h"
#include "core/settings/ConfigStore.h"
#include "core/settings/SettingKeys.h"
#include "core/settings/SettingsArea.h"
#include "decision/DecisionTexts.h"
#include "handoff/HistoryRecord.h"
#include "handoff/ManualRelease.h"
#include "handoff/ReleaseContext.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <algorithm>

namespace handoff {

namespace {

QHostAddress withoutIpv6Mapping(const QHostAddress &address)
{
    bool isIpv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIpv4);
    return isIpv4 ? QHostAddress(ipv4) : address;
}

} // namespace

RemoteRelease::RemoteRelease(ManualRelease &release, ReleaseContext &context, core::Screen &screen,
                             HistoryRecord &history, core::AccessTurn &turn, Commands commands)
    : m_release(release)
    , m_context(context)
    , m_screen(screen)
    , m_history(history)
    , m_turn(turn)
    , m_commands(std::move(commands))
    , m_requests(&turn)
{
}

void RemoteRelease::TimerAbrir_Timer()
{
    // The poll yields while it deletes the file; a tick arriving meanwhile must not take the same
    // request again.
    if (m_ticking)
        return;
    // Restored to false when the tick returns, also when it throws, so later ticks can run again.
    const QScopedValueRollback ticking(m_ticking, true);

    // Both are taken: a "1" pending beside the file is consumed by the same release.
    const bool fromFile = requestFileFound();
    const bool signalled =
        core::GetSetting(SignalApplication, SignalSection, SignalKey) == QLatin1String("1");
    if (!fromFile && !signalled)
        return;
    // The first callback marks the request taken and reports whether it counts; the second
    // releases only on true.
    m_requests.found(
        [this, fromFile, signalled](core::TakingListener &listener, std::function<void(bool)> taken) {
            if (fromFile)
                deleteRequestFile();
            // A file alone counts as taken even when its deletion failed, so it still releases
            // once.
            if (!signalled) {
                taken(true);
                return;
            }
            core::takeSetting(SignalApplication, SignalSection, SignalKey, QStringLiteral("1"), QStringLiteral("0"),
                              listener, [fromFile, taken = std::move(taken)](bool signalTaken) {
                                  // With both sources, the file alone is enough; with the value
                                  // alone, the release happens only if the "0" was written over
                                  // the "1".
                                  taken(fromFile || signalTaken);
                              });
        },
        [this](bool taken) {
            if (taken)
                release();
        });
}

// The request's turn: the release, recorded when it reached a turnstile.
void RemoteRelease::release()
{
    // Held until release() returns, covering the message, the release and the history row.
    const core::AccessTurn::Hold held = m_turn.hold();
    core::trapErrors(QStringLiteral("TimerAbrir_Timer"), QStringLiteral("message"), [this] {
        m_screen.MostraMensagem(QStringLiteral("LIBERAÇÃO REMOTA"));
        // Lets the message paint before the release, which may wait for its turnstiles.
        QCoreApplication::processEvents();
    });
    // The row records a release that reached a turnstile; one that reached none is logged and
    // shown by the dispatch and told here.
    bool released = false;
    // Each step has its own trap, so a failing message does not stop the release, and a release
    // that throws leaves released false and shows the not-released message.
    core::trapErrors(QStringLiteral("TimerAbrir_Timer"), QStringLiteral("release"),
                     [&] { released = m_release.releaseRemotely(); });
    if (released)
        core::trapErrors(QStringLiteral("TimerAbrir_Timer"), QStringLiteral("history"),
                         [this] { m_history.GravaHistorico(QStringLiteral("Acesso LIVRE"), {}, {}, {}); });
    else
        core::trapErrors(QStringLiteral("TimerAbrir_Timer"), QStringLiteral("message"),
                         [this] { m_screen.MostraMensagem(decision::CatracaNaoLiberada); });
    // Focus goes back to the PIN box whichever way the release went.
    m_context.focusPinBox();
}

bool RemoteRelease::requestFileFound()
{
    if (!QFileInfo::exists(core::programFile(RequestFileName))) {
        // The file is gone, so the stuck mark is cleared and a file dropped later is taken again.
        m_requestFileStuck = false;
        return false;
    }
    // A file left over from a failed delete reads as not found, so it does not release on every
    // tick.
    return !m_requestFileStuck;
}

void RemoteRelease::deleteRequestFile()
{
    const QString path = core::programFile(RequestFileName);
    m_screen.MostraMensagem(QStringLiteral("LIBERAÇÃO REMOTA RECEBIDA, AGUARDE"));
    // Up to 10 tries, stopping as soon as the file is gone; events are processed between tries so
    // whatever holds the file can let go.
    for (int attempt = 0; attempt < DeleteAttempts && QFileInfo::exists(path); ++attempt) {
        if (attempt > 0)
            QCoreApplication::processEvents();
        QFile::remove(path);
    }
    if (QFileInfo::exists(path)) {
        m_requestFileStuck = true;
        core::logError(QStringLiteral("TimerAbrir_Timer"),
                       QStringLiteral("Não foi possível apagar %1: liberado uma vez, o arquivo será ignorado "
                                      "até ser removido")
                           .arg(path));
    }
}

void RemoteRelease::tcpSockAbre_DataArrival(const QByteArray &datagram, const QHostAddress &sender)
{
    core::trapErrors(QStringLiteral("tcpSockAbre_DataArrival"), [&] {
        if (!senderAllowed(sender)) {
            logRefusedSender(withoutIpv6Mapping(sender).toString());
            return;
        }
        const UdpCommand command = readCommand(datagram);
        // One datagram can carry both commands: "LIB|FACE|..." runs the manual release and then
        // the face command with the whole text. Each runs only when its callback was provided.
        if (command.release && m_commands.manualRelease)
            m_commands.manualRelease();
        if (command.faceCommand && m_commands.ExecutaComandoFacial)
            m_commands.ExecutaComandoFacial(*command.faceCommand);
    });
}

RemoteRelease::UdpCommand RemoteRelease::readCommand(const QByteArray &datagram)
{
    const QString text = core::fromWindows1252(datagram);
    UdpCommand command;
    // Case-sensitive prefix: "LIBERA" releases, "xLIB" does not.
    command.release = text.startsWith(QLatin1String("LIB"));
    if (text.contains(QLatin1String("|FACE|")))
        command.faceCommand = text;
    return command;
}

void RemoteRelease::logRefusedSender(const QString &address)
{
    // Once per address, so a flood of datagrams cannot flood the error log.
    if (m_refusedSenders.contains(address) || m_refusedSenders.size() >= MaxRefusedSendersLogged)
        return;
    m_refusedSenders.insert(address);
    core::logError(QStringLiteral("tcpSockAbre_DataArrival"),
                   QStringLiteral("comando de %1 ignorado: endereço não autorizado").arg(address));
}

bool RemoteRelease::senderAllowed(const QHostAddress &sender)
{
    const QHostAddress address = withoutIpv6Mapping(sender);
    // This PC is always accepted, whatever the list holds.
    if (address.isLoopback())
        return true;
    static const QRegularExpression separators(QStringLiteral("[;,\\s]+"));
    const QStringList allowed = core::key::AllowedCommandSenders.value().split(separators, Qt::SkipEmptyParts);
    return std::any_of(allowed.cbegin(), allowed.cend(), [&](const QString &entry) {
        const QHostAddress allowedAddress(entry);
        // An entry that is not an address (a host name, a typo) parses as null and matches
        // nothing; tolerant conversion lets an IPv4 entry match its IPv6-mapped form.
        return !allowedAddress.isNull() && allowedAddress.isEqual(address, QHostAddress::TolerantConversion);
    });
}

} // namespace handoff
