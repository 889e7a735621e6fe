#include "core/database/MemberClaims.h"

#include "core/database/Database.h"
#include "core/log/ErrorLog.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTimer>

#include <functional>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace core {

namespace {

const QString ClaimsProcedure = QStringLiteral("MemberClaims");

QSet<qint64> heldClaims; // the claims this station holds
bool claimsRetakenOnReopen = false;

// The data folder's lock file, open once: its locks belong to this open file and go with it.
struct ClaimsLockFile
{
    QString path;
    int fd = -1;
};
ClaimsLockFile claimsLockFile;

void closeLockFile()
{
    if (claimsLockFile.fd >= 0)
        ::close(claimsLockFile.fd);
    claimsLockFile = {};
}

} // namespace

// The database as 8 hex digits of its identity: the name stays within the 64 characters a server
// allows a lock's name.
QString MemberClaims::serverLockName(qint64 codigo)
{
    const QByteArray database =
        QCryptographicHash::hash(Database::identity().toUtf8(), QCryptographicHash::Sha1).toHex().left(8);
    return QStringLiteral("controle-acesso parceiro %1 %2").arg(QString::fromLatin1(database)).arg(codigo);
}

namespace {

const QString TakingOnServer = QStringLiteral("GET_LOCK(?, 0)");

// GET_LOCK's answer: 1 taken, 0 held by another session, Null an error of the server.
MemberClaims::Outcome serverAnswer(qint64 codigo, const QVariant &taken)
{
    if (taken.isNull())
        throw DatabaseError(QStringLiteral("o servidor não deu a trava %1").arg(MemberClaims::serverLockName(codigo)));
    return taken.toInt() == 1 ? MemberClaims::Outcome::Held : MemberClaims::Outcome::HeldElsewhere;
}

MemberClaims::Outcome takeOnServer(qint64 codigo)
{
    return serverAnswer(codigo,
                        queryValue(QStringLiteral("SELECT ") + TakingOnServer, {MemberClaims::serverLockName(codigo)}));
}

// The key of a claim's release waiting for the next statement.
QString releaseKey(qint64 codigo)
{
    return QStringLiteral("MemberClaims %1").arg(codigo);
}

// What this station knows of a claim without asking: held here already, or let go with a statement
// that has not gone yet (it then stays held, at no cost).
std::optional<MemberClaims::Outcome> knownHere(qint64 codigo)
{
    if (heldClaims.contains(codigo))
        return MemberClaims::Outcome::HeldElsewhere;
    if (withdrawFromNextStatement(releaseKey(codigo))) {
        heldClaims.insert(codigo);
        return MemberClaims::Outcome::Held;
    }
    return std::nullopt;
}

bool onServer()
{
    return Database::engine() == Database::Engine::MariaDB;
}

// Locks or unlocks the member's byte of the lock file, without waiting.
bool setByteLock(qint64 codigo, short type)
{
    struct flock lock;
    std::memset(&lock, 0, sizeof lock);
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = off_t(codigo);
    lock.l_len = 1;
    return ::fcntl(claimsLockFile.fd, F_OFD_SETLK, &lock) == 0;
}

MemberClaims::Outcome takeOnFile(qint64 codigo)
{
    const QString path = QDir(Database::folder()).filePath(QString::fromLatin1(MemberClaims::LockFileName));
    if (claimsLockFile.path != path) {
        closeLockFile();
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0)
            throw DatabaseError(QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        claimsLockFile = {path, fd};
    }
    if (setByteLock(codigo, F_WRLCK))
        return MemberClaims::Outcome::Held;
    if (errno == EAGAIN || errno == EACCES)
        return MemberClaims::Outcome::HeldElsewhere;
    throw DatabaseError(QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
}

// A replaced server connection starts a session without the old one's locks: each claim still
// heldClaims is taken again, and one another station took meanwhile is no longer heldClaims here.
void retakeOnNewSession()
{
    const QSet<qint64> claims = heldClaims;
    for (const qint64 codigo : claims) {
        bool taken = false;
        trapErrors(ClaimsProcedure, [&] { taken = takeOnServer(codigo) == MemberClaims::Outcome::Held; });
        if (!taken) {
            heldClaims.remove(codigo);
            logError(ClaimsProcedure, QStringLiteral("reserva do aluno %1 entre estações perdida com a conexão").arg(codigo),
                     ErrorNumber::None);
        }
    }
}

} // namespace

namespace {

// Notes what taking a claim gave, or logs why it could not be taken.
MemberClaims::Outcome noted(qint64 codigo, const std::function<MemberClaims::Outcome()> &taking)
{
    try {
        const MemberClaims::Outcome outcome = taking();
        if (outcome == MemberClaims::Outcome::Held) {
            heldClaims.insert(codigo);
            if (onServer() && !std::exchange(claimsRetakenOnReopen, true))
                Database::whenReopened(retakeOnNewSession);
        }
        return outcome;
    } catch (const DatabaseError &error) {
        logError(ClaimsProcedure,
                 QStringLiteral("aluno %1 sem reserva entre estações: %2").arg(codigo).arg(error.description()),
                 error.number());
        return MemberClaims::Outcome::Unguarded;
    }
}

} // namespace

MemberClaims::Outcome MemberClaims::take(qint64 codigo)
{
    if (const std::optional<Outcome> known = knownHere(codigo))
        return *known;
    return noted(codigo, [codigo] { return onServer() ? takeOnServer(codigo) : takeOnFile(codigo); });
}

std::optional<MemberClaims::ServerTaking> MemberClaims::takingOnServer(qint64 codigo)
{
    if (!onServer() || heldClaims.contains(codigo) || waitsForNextStatement(releaseKey(codigo)))
        return std::nullopt;
    return ServerTaking{TakingOnServer, serverLockName(codigo)};
}

MemberClaims::Outcome MemberClaims::takenBy(qint64 codigo, const QVariant &answer)
{
    return noted(codigo, [&] { return serverAnswer(codigo, answer); });
}

void MemberClaims::release(qint64 codigo)
{
    releaseWithNextStatement(codigo);
    sendLetGoSoon();
}

void MemberClaims::releaseWithNextStatement(qint64 codigo)
{
    if (!heldClaims.remove(codigo))
        return;
    if (!onServer()) {
        if (claimsLockFile.fd >= 0 && !setByteLock(codigo, F_UNLCK))
            logError(ClaimsProcedure,
                     QStringLiteral("reserva do aluno %1 não desfeita: %2")
                         .arg(codigo)
                         .arg(QString::fromLocal8Bit(std::strerror(errno))),
                     ErrorNumber::None);
        return;
    }
    // A session lost meanwhile took its lock with it.
    if (!Database::serverLost())
        sendWithNextStatement(releaseKey(codigo), QStringLiteral("DO RELEASE_LOCK(?)"), {serverLockName(codigo)});
}

namespace {

void sendLetGo()
{
    if (onServer() && Database::isOpen())
        sendWaitingStatements();
}

} // namespace

void MemberClaims::sendLetGoSoon()
{
    static bool due = false;
    if (std::exchange(due, true))
        return;
    QTimer::singleShot(0, [] {
        due = false;
        sendLetGo();
    });
}

bool MemberClaims::holds(qint64 codigo)
{
    return heldClaims.contains(codigo);
}

void MemberClaims::releaseAll()
{
    heldClaims.clear();
    closeLockFile();
}

} // namespace core
