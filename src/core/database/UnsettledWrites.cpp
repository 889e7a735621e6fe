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
#include <cerrno>
#include <chrono>
#include <map>
#include <optional>
#include <utility>

namespace core {

namespace {

const QString Procedure = QStringLiteral("UnsettledWrites");
const QString Stem = QStringLiteral("desfazer-pendente");
const QString Extension = QStringLiteral(".jsonl");
// The file as earlier versions kept it: one JSON document, replaced whole at each change. Read
// at the start, its take-backs go into the file of lines, then it goes.
const QString WholeExtension = QStringLiteral(".json");
// Beside the file while a take-back is kept only in memory: a start that finds it says that
// what the station held may be lost. An empty file, which a full disk mostly still makes.
const QString HeldMarker = QStringLiteral(".memoria");
const QString DatabaseField = QStringLiteral("database");
const QString TakeBacksField = QStringLiteral("takeBacks");
const QString IdField = QStringLiteral("id");
const QString TakeBackField = QStringLiteral("takeBack");
const QString DoneField = QStringLiteral("done");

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

QByteArray line(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

DiskSync *handedSync = nullptr; // a test's

// Syncs the files and removes them: a file that holds only a take-back kept ahead mostly holds
// nothing again, and needs no sync, by the time its sync is due; removals close together share
// one sync of their folder.
DiskSync &heldSync()
{
    if (handedSync)
        return *handedSync;
    // What a failed removal logs with is made first, so that it outlives the thread at the end.
    [[maybe_unused]] static const qint64 logMade = errorLinesLogged();
    static DiskSync sync({}, std::chrono::milliseconds(UnsettledWrites::AheadSyncHoldMs));
    return sync;
}

DiskSync::RemovalFailed loggedRemoval(const QString &path)
{
    return [path](const QString &reason) {
        logError(Procedure, QStringLiteral("%1 não pôde ser removido (%2): esvaziado").arg(path, reason));
    };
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

// The record a file holds for a take-back kept; nullopt when a value cannot be written.
std::optional<QJsonObject> recordOf(const Kept &kept)
{
    TakeBack onDisk = kept.takeBack;
    // One that may be going in now is decided by its evidence after a kill.
    onDisk.takenBackUnanswered = onDisk.takenBackUnanswered || (onDisk.committed && kept.inFlight);
    onDisk.committed = onDisk.committed && !kept.inFlight;
    return onDisk.toJson();
}

// The take-backs of one database, as its file holds them: a line {"id": n, "takeBack": {...}}
// for each one kept or changed (a later line of the same id replaces the earlier), {"done": n}
// once it went; the file is emptied in place once nothing in it is left, and goes at the close.
// Each change is appended, with the system when write() returns, and synced by the disk's
// thread: nothing waits for the disk.
class KeptFile
{
public:
    KeptFile(QString path, QString database) : m_path(std::move(path)), m_database(std::move(database)) { read(); }

    std::vector<Kept> &kept() { return m_kept; }
    const QString &path() const { return m_path; }
    quint64 nextKey() { return m_nextKey++; }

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

    enum class Told { Always, OnceHeld };
    // Brings the file in line with what is kept now. False when it would not take it: what it
    // lacks is then kept only in memory, logged with what is kept (a retry's failure only when
    // it is the first), and marked beside the file, until a later write takes it.
    bool write(Told told = Told::Always)
    {
        if (m_unreadable) {
            logError(Procedure,
                     QStringLiteral("%1 não pôde ser lido e não é gravado: gravações a desfazer mantidas só na memória: %2")
                         .arg(m_path, whats()));
            m_written = false;
            return false;
        }
        QByteArray lines;
        std::map<quint64, QJsonObject> inFile;
        for (const Kept &kept : m_kept) {
            const std::optional<QJsonObject> record = recordOf(kept);
            if (!record)
                continue; // logged when it was kept
            inFile.emplace(kept.key, *record);
            const auto found = m_inFile.find(kept.key);
            if (found == m_inFile.end() || found->second != *record)
                lines += line({{IdField, qint64(kept.key)}, {TakeBackField, *record}});
        }
        for (const auto &[key, record] : m_inFile) {
            if (!inFile.contains(key))
                lines += line({{DoneField, qint64(key)}});
        }
        QString error;
        const bool done = lines.isEmpty() || (inFile.empty() && emptyInPlace()) || append(lines, &error);
        if (!done) {
            if (m_written || told == Told::Always)
                logError(Procedure, QStringLiteral("Gravações a desfazer mantidas só na memória (%1: %2): %3")
                                        .arg(m_path, error, whats()));
            m_written = false;
            if (!m_kept.empty())
                markHeld();
            return false;
        }
        m_inFile = std::move(inFile);
        if (!m_written && told == Told::OnceHeld)
            logError(Procedure, QStringLiteral("Gravações a desfazer mantidas só na memória gravadas agora em %1")
                                    .arg(m_path),
                     ErrorNumber::None);
        m_written = true;
        unmarkHeld();
        for (const QString &adopted : std::exchange(m_adopted, {}))
            heldSync().removeLater(adopted, loggedRemoval(adopted), true);
        return true;
    }
    bool written() const { return m_written; }
    bool unreadable() const { return m_unreadable; }

    // Takes over the take-backs of a file of the same database under another name or in the
    // whole form earlier versions wrote; that file goes once they are in this one.
    void adopt(const QString &otherPath)
    {
        if (otherPath == m_path || (!QFileInfo::exists(otherPath) && !QFileInfo(otherPath).isSymLink()))
            return;
        KeptFile other(otherPath, m_database);
        if (other.m_unreadable)
            return; // named already; left as it is
        for (Kept &kept : other.m_kept)
            m_kept.push_back({std::move(kept.takeBack), nextKey(), false});
        // One put aside is no longer there: a removal asked for its name would take whatever
        // stands there by its turn.
        if (QFileInfo::exists(otherPath))
            m_adopted.append(otherPath);
        write();
    }

    // The station ends: what the file would not take is tried once more; a file emptied, with
    // nothing left, goes on the disk's thread. False when the file lacks some of what is kept.
    bool close()
    {
        if (!m_written && !m_unreadable)
            write(Told::OnceHeld);
        const QFileInfo info(m_path);
        if (m_written && m_kept.empty() && info.isFile() && info.size() == 0)
            heldSync().removeLater(m_path, loggedRemoval(m_path), true);
        return m_written || m_kept.empty();
    }

private:
    bool wholeForm() const { return m_path.endsWith(WholeExtension); }

    // Appends lines whole or not at all: what a refused write left at the end is cut back off,
    // and a line a failed cut left half written is closed before them.
    bool append(QByteArray lines, QString *error)
    {
        heldSync().keep(m_path); // its removal still waiting is called off
        const bool created = !QFileInfo::exists(m_path);
        QFile file(m_path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
            *error = file.errorString();
            return false;
        }
        const qint64 before = file.size();
        if (before == 0)
            lines.prepend(line({{DatabaseField, m_database}})); // for whoever finds it
        else if (m_endsMidLine)
            lines.prepend('\n');
        if (file.write(lines) != lines.size()) {
            *error = qt_error_string(errno);
            m_endsMidLine = m_endsMidLine || !file.resize(before);
            return false;
        }
        m_endsMidLine = false;
        heldSync().later(m_path, created);
        return true;
    }

    // Nothing kept: the file says so at once, emptied in place, so that a station killed now
    // runs nothing of it again. False when it could not be emptied (its lines then say it).
    bool emptyInPlace()
    {
        if (!QFileInfo::exists(m_path))
            return true;
        if (!QFile::resize(m_path, 0))
            return false;
        m_endsMidLine = false;
        heldSync().later(m_path, false);
        return true;
    }

    QString heldMarker() const { return m_path + HeldMarker; }
    // Markers this run asked the disk's thread to remove: one still there is not an earlier run's.
    static QSet<QString> &markersGoing()
    {
        static QSet<QString> going;
        return going;
    }
    void markHeld()
    {
        if (m_marked)
            return;
        QFile marker(heldMarker());
        m_marked = marker.open(QIODevice::WriteOnly | QIODevice::Append);
        if (m_marked) {
            markersGoing().remove(heldMarker());
            FileReplacement::sharedSync().later(heldMarker(), true);
        }
    }
    void unmarkHeld()
    {
        if (!std::exchange(m_marked, false))
            return;
        markersGoing().insert(heldMarker());
        FileReplacement::sharedSync().removeLater(heldMarker(), loggedRemoval(heldMarker()), true);
    }

    // A marker an earlier run left: what it held only in memory when it stopped was lost.
    void readHeldMarker()
    {
        const QFileInfo marker(heldMarker());
        if (!marker.exists() || markersGoing().contains(heldMarker()))
            return;
        notice(QStringLiteral("Gravações a desfazer mantidas só na memória desde %1 perdidas quando a estação parou (%2 "
                              "não pôde ser gravado): decisões que terminaram em erro podem ter mantido suas gravações; "
                              "veja o log de erros")
                   .arg(marker.lastModified().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")), m_path));
        m_marked = true;
        unmarkHeld();
    }

    void read()
    {
        if (!wholeForm())
            readHeldMarker();
        const QFileInfo info(m_path);
        if (!info.exists() && !info.isSymLink())
            return;
        QFile file(m_path);
        if (info.isDir() || !file.open(QIODevice::ReadOnly)) {
            keepAside(info.isDir() ? QStringLiteral("é uma pasta") : file.errorString());
            return;
        }
        const QByteArray content = file.readAll();
        file.close();
        const int unreadable = wholeForm() ? readWhole(content) : readLines(content);
        if (unreadable > 0)
            keepAside(QStringLiteral("danificado"));
    }

    // The number of records that could not be read.
    int readWhole(const QByteArray &content)
    {
        QJsonParseError parsed{};
        const QJsonDocument read = QJsonDocument::fromJson(content, &parsed);
        int unreadable = parsed.error == QJsonParseError::NoError && read.isObject() ? 0 : 1;
        for (const QJsonValue &record : read.object().value(TakeBacksField).toArray()) {
            if (std::optional<TakeBack> takeBack = TakeBack::fromJson(record.toObject()))
                m_kept.push_back({std::move(*takeBack), nextKey(), false});
            else
                ++unreadable;
        }
        return unreadable;
    }

    int readLines(const QByteArray &content)
    {
        m_endsMidLine = !content.isEmpty() && !content.endsWith('\n');
        int unreadable = 0;
        for (const QByteArray &text : content.split('\n')) {
            if (text.trimmed().isEmpty())
                continue;
            QJsonParseError parsed{};
            const QJsonObject object = QJsonDocument::fromJson(text, &parsed).object();
            const qint64 key = object.value(object.contains(DoneField) ? DoneField : IdField).toInteger();
            const QJsonObject record = object.value(TakeBackField).toObject();
            std::optional<TakeBack> takeBack = TakeBack::fromJson(record);
            if (parsed.error == QJsonParseError::NoError && object.contains(DoneField) && key > 0) {
                m_inFile.erase(quint64(key));
                erase(quint64(key));
            } else if (parsed.error == QJsonParseError::NoError && object.contains(IdField) && key > 0 && takeBack) {
                m_inFile[quint64(key)] = record;
                if (Kept *kept = find(quint64(key)))
                    kept->takeBack = std::move(*takeBack);
                else
                    m_kept.push_back({std::move(*takeBack), quint64(key), false});
                m_nextKey = std::max(m_nextKey, quint64(key) + 1);
            } else if (parsed.error != QJsonParseError::NoError || !object.contains(DatabaseField)) {
                ++unreadable;
            }
        }
        return unreadable;
    }

    // An unreadable file is kept for whoever looks into it, under a name of its own; what could
    // be read of it is written anew (a whole form's by the file that adopts it).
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
        m_inFile.clear();
        m_endsMidLine = false;
        if (!m_kept.empty() && !wholeForm())
            write();
    }

    QString m_path;
    QString m_database; // as the file records it, for whoever finds it
    std::vector<Kept> m_kept;
    std::map<quint64, QJsonObject> m_inFile; // by key, the records the file holds and that are not done
    quint64 m_nextKey = 1;
    bool m_endsMidLine = false; // the file's last line may be half written
    QStringList m_adopted;      // files whose take-backs are kept here, to go once this file holds them
    bool m_marked = false;      // the marker of take-backs kept only in memory is there
    bool m_unreadable = false;  // exists but can neither be read nor put aside: never written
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
        // The same database's file in the whole form, and as named before by the server's address
        // as typed.
        QStringList names = {stationFileName(Stem, openDatabase(), WholeExtension)};
        if (Database::engine() == Database::Engine::MariaDB)
            names << stationFileName(Stem, Database::place(), Extension)
                  << stationFileName(Stem, Database::place(), WholeExtension);
        for (const QString &name : names)
            found->second.adopt(QDir(Database::folder()).filePath(name));
    }
    return found->second;
}

// False when the file refused a write: its own timer tries it again until it takes it.
bool written(bool done)
{
    QTimer &timer = UnsettledWrites::writeRetryTimer();
    if (!done && !timer.isActive())
        timer.start();
    return done;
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
    file.kept().push_back({std::move(takeBack), file.nextKey(), false});
    written(file.write());
    scheduleRetry();
}

quint64 UnsettledWrites::keepAhead(TakeBack takeBack)
{
    KeptFile &file = openFile();
    const quint64 key = file.nextKey();
    file.kept().push_back({std::move(takeBack), key, true});
    // The commit leaves even when the file refused it: held in memory, it is written as soon as
    // the file takes it, and only a station killed before that loses it (its next start says
    // so), where waiting for the disk would refuse every writing decision while it is full.
    written(file.write());
    return key;
}

void UnsettledWrites::settleAhead(quint64 key, bool answerLost)
{
    KeptFile &file = openFile();
    if (answerLost) {
        if (Kept *kept = file.find(key))
            kept->inFlight = false; // in the file already, as one its evidence decides
    } else {
        file.erase(key);
    }
    written(file.write());
    scheduleRetry();
}

void UnsettledWrites::runNow(TakeBack takeBack, const QString &procedure)
{
    KeptFile &file = openFile();
    const quint64 key = file.nextKey();
    file.kept().push_back({std::move(takeBack), key, true});
    written(file.write());
    TakeBack running = file.find(key)->takeBack;
    const bool done = runOne(running, procedure) == Run::Done;
    if (Kept *kept = file.find(key)) {
        kept->takeBack = std::move(running);
        kept->inFlight = false;
    }
    if (done)
        file.erase(key);
    written(file.write());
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
    if (committed && !written(file.write()) && QFileInfo::exists(file.path())) {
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
    written(file.write());
    scheduleRetry();
}

bool UnsettledWrites::empty()
{
    if (!Database::isOpen())
        return true;
    return openFile().kept().empty();
}

void UnsettledWrites::writeHeld()
{
    bool held = false;
    for (auto &[path, file] : files()) {
        if (!file.written() && !file.unreadable())
            held = !file.write(KeptFile::Told::OnceHeld) || held;
    }
    if (!held)
        writeRetryTimer().stop();
}

void UnsettledWrites::close()
{
    for (auto &[path, file] : files()) {
        if (file.close())
            continue;
        logError(Procedure,
                 QStringLiteral("Gravações a desfazer perdidas ao fechar, sem arquivo %1: %2").arg(path, file.whats()));
    }
    files().clear();
    notices().clear();
    retryTimer().stop();
    writeRetryTimer().stop();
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

QTimer &UnsettledWrites::writeRetryTimer()
{
    static QTimer *timer = nullptr;
    if (!timer) {
        timer = new QTimer;
        timer->setObjectName(QStringLiteral("TimerGravarDesfazer"));
        timer->setInterval(WriteRetryIntervalMs);
        QObject::connect(timer, &QTimer::timeout, timer, &UnsettledWrites::writeHeld);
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
    QStringList others = databases;
    if (Database::engine() == Database::Engine::MariaDB)
        others.append(Database::place());
    for (const QString &database : std::as_const(others)) {
        known.insert(stationFileName(Stem, database, Extension));
        known.insert(stationFileName(Stem, database, WholeExtension));
    }
    const QString stationPrefix = stationFileName(Stem, {}, {});
    const QRegularExpression ownName(QStringLiteral("^%1(-[0-9a-f]{8})?(%2|%3)$")
                                         .arg(QRegularExpression::escape(stationPrefix),
                                              QRegularExpression::escape(Extension),
                                              QRegularExpression::escape(WholeExtension)));
    const QDir folder(Database::folder());
    for (const QString &name : folder.entryList({stationPrefix + QLatin1Char('*')},
                                                QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QString path = folder.filePath(name);
        const QFileInfo info(path);
        if (known.contains(name) || !ownName.match(name).hasMatch() || (info.isFile() && info.size() == 0))
            continue; // an empty file holds nothing
        QFile file(path);
        QString database;
        if (file.open(QIODevice::ReadOnly)) {
            // The whole form's document, or the first line of the lines.
            const QByteArray content = file.readAll();
            QJsonObject head = QJsonDocument::fromJson(content).object();
            if (head.isEmpty())
                head = QJsonDocument::fromJson(content.left(content.indexOf('\n'))).object();
            database = head.value(DatabaseField).toString();
        }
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
