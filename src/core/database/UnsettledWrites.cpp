#include "core/database/UnsettledWrites.h"

#include "core/Clock.h"
#include "core/database/JournalFile.h"
#include "core/log/ErrorLog.h"
#include "core/files/DiskSync.h"
#include "core/files/FileReplacement.h"
#include "core/files/StationFileName.h"
#include "core/files/StationFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QSet>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <utility>

namespace core {

namespace {

const QString Procedure = QStringLiteral("UnsettledWrites");
const QString Stem = QStringLiteral("desfazer-pendente");
const QString Extension = QStringLiteral(".json");
const QString DatabaseField = QStringLiteral("database");
const QString TakeBacksField = QStringLiteral("takeBacks");

QStringList &notices()
{
    static QStringList lines;
    return lines;
}

// Logged, and shown on the status line when the start-up reads the file.
void notice(const QString &line)
{
    logError(Procedure, line);
    notices().append(line);
}

QByteArray document(const QString &database, const QJsonArray &records)
{
    return QJsonDocument(QJsonObject{{DatabaseField, database}, {TakeBacksField, records}}).toJson();
}

DiskSync *handedSync = nullptr; // a test's

// Syncs a file that holds only a take-back kept ahead, and removes the files: its answer mostly
// comes, and the file goes, before its sync is due; removals close together share one sync of
// their folder.
DiskSync &heldSync()
{
    if (handedSync)
        return *handedSync;
    // What a failed removal logs with is made first, so that it outlives the thread at the end.
    [[maybe_unused]] static const qint64 logMade = errorLinesLogged();
    static DiskSync sync({}, std::chrono::milliseconds(UnsettledWrites::AheadSyncHoldMs));
    return sync;
}

// Writes bytes over the file at path from its start, blanks after them up to its length: its
// length, its blocks and its name stay, so nothing waits for the disk, and a reader finds the
// new text whole (blanks end a JSON document). True when done or when nothing is there; error
// says why not.
bool overwriteInPlace(const QString &path, QByteArray bytes, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly | QIODevice::Unbuffered)) {
        *error = file.errorString();
        return !QFileInfo::exists(path);
    }
    bytes.append(QByteArray(std::max<qint64>(0, file.size() - bytes.size()), ' '));
    if (file.write(bytes) == bytes.size())
        return true;
    *error = file.errorString();
    return false;
}

// One take-back kept.
struct Kept
{
    TakeBack takeBack;
    quint64 key = 0;
    // The transaction whose writes it takes back is on its way (kept ahead of its commit), or
    // its own is: it is on disk as one its evidence decides, and settle() leaves it alone.
    bool inFlight = false;
};

// The take-backs of one database, as its file holds them.
class KeptFile
{
public:
    KeptFile(QString path, QString database) : m_path(std::move(path)), m_database(std::move(database)) { read(); }

    std::vector<Kept> &kept() { return m_kept; }
    const QString &path() const { return m_path; }

    Kept *find(quint64 key)
    {
        const auto found =
            std::find_if(m_kept.begin(), m_kept.end(), [key](const Kept &kept) { return kept.key == key; });
        return found == m_kept.end() ? nullptr : &*found;
    }
    void erase(quint64 key)
    {
        std::erase_if(m_kept, [key](const Kept &kept) { return kept.key == key; });
    }

    // What the take-backs kept take back, for the log.
    QString whats() const
    {
        QStringList whats;
        for (const Kept &kept : m_kept)
            whats.append(kept.takeBack.what());
        return whats.join(QStringLiteral("; "));
    }

    // Replaces the file with what is kept now (removes it when nothing is), made durable by sync;
    // false, logged with what is kept, when it could not.
    bool write(DiskSync &sync = FileReplacement::sharedSync())
    {
        if (m_unreadable) {
            logError(Procedure,
                     QStringLiteral("%1 não pôde ser lido e não é gravado: gravações a desfazer mantidas só na memória: %2")
                         .arg(m_path, whats()));
            m_written = false;
            return false;
        }
        if (m_kept.empty()) {
            m_written = clear();
            return m_written;
        }
        QJsonArray records;
        for (const Kept &kept : m_kept) {
            TakeBack onDisk = kept.takeBack;
            // One that may be going in now is decided by its evidence after a kill.
            onDisk.takenBackUnanswered = onDisk.takenBackUnanswered || (onDisk.committed && kept.inFlight);
            onDisk.committed = onDisk.committed && !kept.inFlight;
            if (const std::optional<QJsonObject> record = onDisk.toJson())
                records.append(*record);
        }
        heldSync().keep(m_path); // its removal still waiting is called off
        FileReplacement file(m_path, sync);
        m_written = file.write(document(m_database, records));
        if (!m_written)
            logError(Procedure, QStringLiteral("Gravações a desfazer mantidas só na memória (%1: %2): %3")
                                    .arg(m_path, file.errorString(), whats()));
        return m_written;
    }
    bool written() const { return m_written; }

    // Takes over the take-backs of a file of the same database under another name (written
    // before files were named after the database as it names itself); the file goes once they
    // are in this one.
    void adopt(const QString &otherPath)
    {
        if (otherPath == m_path || !QFileInfo::exists(otherPath))
            return;
        KeptFile other(otherPath, m_database);
        if (other.m_kept.empty())
            return;
        for (Kept &kept : other.m_kept)
            m_kept.push_back({std::move(kept.takeBack), nextKey(), false});
        other.m_kept.clear();
        if (write())
            other.write();
    }

    static quint64 nextKey()
    {
        static quint64 last = 0;
        return ++last;
    }

private:
    // Nothing kept: the file says so at once, in place, so that a station killed before it is
    // gone runs nothing of it again; it goes on the disk's thread, after the syncs asked before,
    // and its folder is synced after. Where it cannot go (a folder that may not be written), it
    // stays emptied, and the log says so. False when it could not be emptied.
    bool clear()
    {
        const QFileInfo info(m_path);
        if (!info.exists() && !info.isSymLink())
            return true; // nothing to empty or remove
        QString notEmptied;
        const bool emptied = overwriteInPlace(m_path, document(m_database, {}), &notEmptied);
        heldSync().removeLater(
            m_path,
            [path = m_path, emptied, notEmptied](const QString &reason) {
                if (emptied)
                    logError(Procedure, QStringLiteral("%1 não pôde ser removido (%2): esvaziado").arg(path, reason));
                else
                    logError(Procedure, QStringLiteral("%1 não pôde ser removido (%2) nem esvaziado (%3)")
                                            .arg(path, reason, notEmptied));
            },
            true);
        return emptied;
    }

    void read()
    {
        const QFileInfo info(m_path);
        if (!info.exists() && !info.isSymLink())
            return;
        QFile file(m_path);
        if (info.isDir() || !file.open(QIODevice::ReadOnly)) {
            keepAside(info.isDir() ? QStringLiteral("é uma pasta") : file.errorString());
            return;
        }
        QJsonParseError parsed{};
        const QJsonDocument read = QJsonDocument::fromJson(file.readAll(), &parsed);
        file.close();
        int unreadable = parsed.error == QJsonParseError::NoError && read.isObject() ? 0 : 1;
        for (const QJsonValue &record : read.object().value(TakeBacksField).toArray()) {
            if (std::optional<TakeBack> takeBack = TakeBack::fromJson(record.toObject()))
                m_kept.push_back({std::move(*takeBack), nextKey(), false});
            else
                ++unreadable;
        }
        if (unreadable > 0)
            keepAside(QStringLiteral("danificado"));
    }

    // An unreadable file is kept for whoever looks into it, under a name of its own; what could
    // be read of it is written anew.
    void keepAside(const QString &why)
    {
        const QString aside =
            m_path + QStringLiteral(".ilegivel-") + Clock::now().toString(QStringLiteral("yyyyMMddHHmmss"));
        if (!QFile::rename(m_path, aside)) {
            m_unreadable = true;
            notice(QStringLiteral("%1 não pôde ser lido (%2) nem posto de lado").arg(m_path, why));
            return;
        }
        notice(QStringLiteral("%1 não pôde ser lido (%2): guardado como %3; %4 gravação(ões) a desfazer lida(s)")
                   .arg(m_path, why, aside)
                   .arg(m_kept.size()));
        if (!m_kept.empty())
            write();
    }

    QString m_path;
    QString m_database; // as the file records it, for whoever finds it
    std::vector<Kept> m_kept;
    bool m_unreadable = false; // exists but can neither be read nor put aside: never written
    bool m_written = true;
};

// By file, those read or kept so far.
std::map<QString, KeptFile> &files()
{
    static std::map<QString, KeptFile> kept = [] {
        Database::whenReopened(&UnsettledWrites::settle);
        return std::map<QString, KeptFile>();
    }();
    return kept;
}

// The database the open one's file belongs to, as its name and content record it.
QString openDatabase()
{
    return Database::engine() == Database::Engine::MariaDB ? Database::identity() : QString();
}

KeptFile &openFile()
{
    const QString path = UnsettledWrites::filePath();
    auto found = files().find(path);
    if (found == files().end()) {
        found = files().emplace(path, KeptFile(path, openDatabase())).first;
        // The same database's file as named before by the server's address as typed.
        if (Database::engine() == Database::Engine::MariaDB)
            found->second.adopt(QDir(Database::folder()).filePath(stationFileName(Stem, Database::place(), Extension)));
    }
    return found->second;
}

enum class Run {
    Done,   // ran, or was given up and logged
    Stays,  // for the next time
    Locked, // for the next time: another connection holds what it needs
};

Run runOne(TakeBack &takeBack, const QString &procedure)
{
    try {
        const TakeBackOutcome outcome = runTakeBack(takeBack, procedure);
        if (outcome == TakeBackOutcome::TakenBack && !takeBack.committed)
            logError(procedure,
                     QStringLiteral("Gravações sem resposta do servidor estavam no banco de dados e foram desfeitas: %1")
                         .arg(takeBack.what()),
                     ErrorNumber::None);
        else if (outcome == TakeBackOutcome::NeverWentIn && takeBack.takenBackUnanswered)
            logError(procedure,
                     QStringLiteral("Gravações foram desfeitas por uma reversão que ficou sem resposta do servidor: %1")
                         .arg(takeBack.what()),
                     ErrorNumber::None);
        return Run::Done;
    } catch (const DatabaseError &error) {
        if (error.connectionLost()) {
            // Its own commit may have gone in: from now on its evidence decides.
            takeBack.takenBackUnanswered = takeBack.takenBackUnanswered || takeBack.committed;
            takeBack.committed = false;
            return Run::Stays;
        }
        if (error.lockConflict())
            return Run::Locked;
        if (++takeBack.refusals < UnsettledWrites::MaxRefusals)
            return Run::Stays;
        logError(procedure,
                 QStringLiteral("Gravações não puderam ser desfeitas (%1): %2").arg(error.description(), takeBack.what()),
                 error.number());
        return Run::Done;
    }
}

// The retry runs while take-backs of the open database wait.
void scheduleRetry()
{
    QTimer &timer = UnsettledWrites::retryTimer();
    bool waiting = false;
    if (Database::isOpen()) {
        const std::vector<Kept> &kept = openFile().kept();
        waiting = std::any_of(kept.cbegin(), kept.cend(), [](const Kept &k) { return !k.inFlight; });
    }
    if (!waiting)
        timer.stop();
    else if (!timer.isActive())
        timer.start();
}

bool settling = false;

} // namespace

QString UnsettledWrites::filePath()
{
    // Asked before every decision: named again only when the database or the station changes.
    static QStringList namedFor;
    static QString path;
    const QStringList place = {Database::folder(), openDatabase(), programFolder()};
    if (place != namedFor) {
        namedFor = place;
        path = QDir(place.at(0)).filePath(stationFileName(Stem, place.at(1), Extension));
    }
    return path;
}

void UnsettledWrites::keep(TakeBack takeBack)
{
    if (!takeBack.toJson())
        logError(Procedure, QStringLiteral("Gravações a desfazer com um valor que não se grava em arquivo, mantidas só na "
                                           "memória: ")
                                + takeBack.what());
    KeptFile &file = openFile();
    file.kept().push_back({std::move(takeBack), KeptFile::nextKey(), false});
    file.write();
    scheduleRetry();
}

quint64 UnsettledWrites::keepAhead(TakeBack takeBack)
{
    KeptFile &file = openFile();
    const quint64 key = KeptFile::nextKey();
    const bool alone = file.kept().empty();
    file.kept().push_back({std::move(takeBack), key, true});
    file.write(alone ? heldSync() : FileReplacement::sharedSync());
    return key;
}

void UnsettledWrites::settleAhead(quint64 key, bool answerLost)
{
    KeptFile &file = openFile();
    if (answerLost) {
        if (Kept *kept = file.find(key)) {
            kept->inFlight = false; // in the file already, as one its evidence decides
            FileReplacement::sharedSync().later(file.path(), true);
        }
    } else {
        file.erase(key);
        file.write();
    }
    scheduleRetry();
}

void UnsettledWrites::runNow(TakeBack takeBack, const QString &procedure)
{
    KeptFile &file = openFile();
    const quint64 key = KeptFile::nextKey();
    file.kept().push_back({std::move(takeBack), key, true});
    file.write();
    TakeBack running = file.find(key)->takeBack;
    const bool done = runOne(running, procedure) == Run::Done;
    if (Kept *kept = file.find(key)) {
        kept->takeBack = std::move(running);
        kept->inFlight = false;
    }
    if (done)
        file.erase(key);
    file.write();
    scheduleRetry();
}

void UnsettledWrites::settle()
{
    if (settling || !Database::isOpen() || Database::serverLost())
        return;
    const QScopedValueRollback nested(settling, true);
    KeptFile &file = openFile();
    std::vector<quint64> due;
    bool committed = false;
    for (Kept &kept : file.kept()) {
        if (kept.inFlight)
            continue;
        due.push_back(kept.key);
        kept.inFlight = true;
        committed = committed || kept.takeBack.committed;
    }
    if (due.empty()) {
        scheduleRetry();
        return;
    }
    // Each is on disk as one that may have run before it runs: a station killed meanwhile, or a
    // file that cannot record it ran, leaves it to its evidence. While the file may still hold
    // one as not run, that one waits.
    if (committed && !file.write() && QFileInfo::exists(file.path())) {
        std::erase_if(due, [&file](quint64 key) {
            Kept *kept = file.find(key);
            if (!kept->takeBack.committed)
                return false;
            kept->inFlight = false;
            return true;
        });
    }
    try {
        const BriefLockWait briefly(TryLockWaitMs);
        // Those after one that met another's locks would meet them too: they wait with it.
        for (const quint64 key : due) {
            if (Database::serverLost())
                break;
            TakeBack running = file.find(key)->takeBack;
            const Run run = runOne(running, Procedure);
            Kept *kept = file.find(key);
            kept->takeBack = std::move(running);
            kept->inFlight = false;
            if (run == Run::Done)
                file.erase(key);
            else if (run == Run::Locked)
                break;
        }
    } catch (const DatabaseError &) {
        // The lock wait could not be set (logged with its statement): they stay.
    }
    for (const quint64 key : due) {
        if (Kept *kept = file.find(key))
            kept->inFlight = false;
    }
    file.write();
    scheduleRetry();
}

bool UnsettledWrites::empty()
{
    if (!Database::isOpen())
        return true;
    return openFile().kept().empty();
}

void UnsettledWrites::close()
{
    for (auto &[path, file] : files()) {
        if (file.written() || file.kept().empty())
            continue;
        logError(Procedure,
                 QStringLiteral("Gravações a desfazer perdidas ao fechar, sem arquivo %1: %2").arg(path, file.whats()));
    }
    files().clear();
    notices().clear();
    retryTimer().stop();
}

QTimer &UnsettledWrites::retryTimer()
{
    // Made on first use, with the application's event loop; ended with the application.
    static QTimer *timer = nullptr;
    if (!timer) {
        timer = new QTimer;
        timer->setObjectName(QStringLiteral("TimerDesfazer"));
        timer->setInterval(RetryIntervalMs);
        QObject::connect(timer, &QTimer::timeout, timer, &UnsettledWrites::settle);
        qAddPostRoutine([] { delete std::exchange(timer, nullptr); });
    }
    return *timer;
}

void UnsettledWrites::reportOtherFiles(const QStringList &databases)
{
    if (!Database::isOpen())
        return;
    // The open database's, by both of its names (one named by the address is taken over).
    QSet<QString> known = {QFileInfo(openFile().path()).fileName()};
    if (Database::engine() == Database::Engine::MariaDB)
        known.insert(stationFileName(Stem, Database::place(), Extension));
    for (const QString &database : databases)
        known.insert(stationFileName(Stem, database, Extension));
    const QString stationPrefix = stationFileName(Stem, {}, {});
    const QRegularExpression ownName(QStringLiteral("^%1(-[0-9a-f]{8})?%2$")
                                         .arg(QRegularExpression::escape(stationPrefix),
                                              QRegularExpression::escape(Extension)));
    const QDir folder(Database::folder());
    for (const QString &name : folder.entryList({stationPrefix + QLatin1Char('*')},
                                                QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (known.contains(name) || !ownName.match(name).hasMatch())
            continue;
        const QString path = folder.filePath(name);
        QFile file(path);
        QString database;
        if (file.open(QIODevice::ReadOnly))
            database = QJsonDocument::fromJson(file.readAll()).object().value(DatabaseField).toString();
        notice(QStringLiteral("Gravações a desfazer de um banco de dados que esta estação não abre, não executadas: %1%2")
                   .arg(path, database.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(database)));
    }
}

void UnsettledWrites::setDiskSync(DiskSync *sync)
{
    handedSync = sync;
}

void UnsettledWrites::endDisk()
{
    endJournalSync(heldSync(), Procedure, QStringLiteral("a gravação no disco das gravações a desfazer"));
}

QStringList UnsettledWrites::takeNotices()
{
    return std::exchange(notices(), {});
}

TakeBackAhead::TakeBackAhead(TakeBack takeBack) : m_takeBack(std::move(takeBack))
{
    if (!m_takeBack.empty() && Database::engine() == Database::Engine::MariaDB)
        m_key = UnsettledWrites::keepAhead(m_takeBack);
}

TakeBackAhead::~TakeBackAhead()
{
    if (!m_ended && m_key != 0)
        UnsettledWrites::settleAhead(m_key, false);
}

void TakeBackAhead::answerLost()
{
    m_ended = true;
    if (m_key != 0)
        UnsettledWrites::settleAhead(m_key, true);
    else if (!m_takeBack.empty())
        UnsettledWrites::keep(m_takeBack);
}

} // namespace core
