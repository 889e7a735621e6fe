#include "core/database/UnsettledWrites.h"

#include "core/Clock.h"
#include "core/settings/ConfigStore.h"
#include "core/log/ErrorLog.h"
#include "core/files/FileReplacement.h"
#include "core/files/StationFileName.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <map>
#include <utility>

namespace core {

namespace {

const QString Procedure = QStringLiteral("UnsettledWrites");
const QString Stem = QStringLiteral("desfazer-pendente");
const QString Extension = QStringLiteral(".json");

// The take-backs of one database, as its file holds them.
class KeptFile
{
public:
    explicit KeptFile(QString path) : m_path(std::move(path)) { read(); }

    std::vector<TakeBack> &takeBacks() { return m_takeBacks; }
    const QString &path() const { return m_path; }

    // Replaces the file with what is kept now (removes it when nothing is); false, logged, when
    // it could not.
    bool write()
    {
        if (m_unreadable) {
            logError(Procedure,
                     QStringLiteral("%1 não pôde ser lido e não é gravado: gravações a desfazer mantidas só na memória")
                         .arg(m_path));
            return false;
        }
        if (m_takeBacks.empty()) {
            m_written = !QFile::exists(m_path) || QFile::remove(m_path);
            return m_written;
        }
        QJsonArray records;
        for (const TakeBack &takeBack : m_takeBacks) {
            if (const std::optional<QJsonObject> record = takeBack.toJson())
                records.append(*record);
        }
        FileReplacement file(m_path);
        m_written = file.write(QJsonDocument(QJsonObject{{QStringLiteral("takeBacks"), records}}).toJson());
        if (!m_written)
            logError(Procedure, QStringLiteral("Gravações a desfazer mantidas só na memória: ") + file.errorString());
        return m_written;
    }
    bool written() const { return m_written; }

private:
    void read()
    {
        QFile file(m_path);
        if (!file.exists())
            return;
        if (!file.open(QIODevice::ReadOnly)) {
            m_unreadable = true;
            logError(Procedure, QStringLiteral("%1 não pôde ser lido: %2").arg(m_path, file.errorString()));
            return;
        }
        QJsonParseError parsed{};
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parsed);
        file.close();
        int unreadable = parsed.error == QJsonParseError::NoError && document.isObject() ? 0 : 1;
        for (const QJsonValue &record : document.object().value(QStringLiteral("takeBacks")).toArray()) {
            if (std::optional<TakeBack> takeBack = TakeBack::fromJson(record.toObject()))
                m_takeBacks.push_back(std::move(*takeBack));
            else
                ++unreadable;
        }
        if (unreadable > 0)
            keepAside();
    }

    // An unreadable file is kept for whoever looks into it, under a name of its own; what could
    // be read of it is written anew.
    void keepAside()
    {
        const QString aside =
            m_path + QStringLiteral(".ilegivel-") + Clock::now().toString(QStringLiteral("yyyyMMddHHmmss"));
        if (!QFile::rename(m_path, aside)) {
            m_unreadable = true;
            logError(Procedure, QStringLiteral("%1 está danificado e não pôde ser posto de lado").arg(m_path));
            return;
        }
        logError(Procedure, QStringLiteral("%1 está danificado: guardado como %2; %3 gravação(ões) a desfazer lida(s)")
                                .arg(m_path, aside)
                                .arg(m_takeBacks.size()));
        if (!m_takeBacks.empty())
            write();
    }

    QString m_path;
    std::vector<TakeBack> m_takeBacks;
    bool m_unreadable = false; // exists but cannot be read: never written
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

KeptFile &openFile()
{
    const QString path = UnsettledWrites::filePath();
    auto found = files().find(path);
    if (found == files().end())
        found = files().emplace(path, KeptFile(path)).first;
    return found->second;
}

// Runs one take-back; false when it stays for the next time.
bool settleOne(TakeBack &takeBack)
{
    try {
        if (runTakeBack(takeBack, Procedure) == TakeBackOutcome::TakenBack && !takeBack.committed)
            logError(Procedure,
                     QStringLiteral("Gravações sem resposta do servidor estavam no banco de dados e foram desfeitas"),
                     ErrorNumber::None);
        return true;
    } catch (const DatabaseError &error) {
        if (error.connectionLost() || error.lockConflict() || ++takeBack.refusals < UnsettledWrites::MaxRefusals)
            return false;
        logError(Procedure,
                 QStringLiteral("Gravações não puderam ser desfeitas (%1): %2").arg(error.description(), takeBack.what()),
                 error.number());
        return true;
    }
}

} // namespace

QString UnsettledWrites::filePath()
{
    // Asked before every decision: named again only when the database or the station changes.
    static QStringList namedFor;
    static QString path;
    const QStringList place = {Database::folder(),
                               Database::engine() == Database::Engine::MariaDB ? Database::place() : QString(),
                               programFolder()};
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
    file.takeBacks().push_back(std::move(takeBack));
    file.write();
}

void UnsettledWrites::settle()
{
    if (!Database::isOpen() || Database::serverLost())
        return;
    KeptFile &file = openFile();
    std::vector<TakeBack> &takeBacks = file.takeBacks();
    if (takeBacks.empty())
        return;
    bool changed = false;
    for (auto takeBack = takeBacks.begin(); takeBack != takeBacks.end();) {
        const int refusals = takeBack->refusals;
        if (settleOne(*takeBack)) {
            takeBack = takeBacks.erase(takeBack);
            changed = true;
            continue;
        }
        changed = changed || takeBack->refusals != refusals;
        if (Database::serverLost())
            break;
        ++takeBack;
    }
    if (changed || !file.written())
        file.write();
}

bool UnsettledWrites::empty()
{
    if (!Database::isOpen())
        return true;
    return openFile().takeBacks().empty();
}

void UnsettledWrites::close()
{
    for (auto &[path, file] : files()) {
        if (file.written() || file.takeBacks().empty())
            continue;
        QStringList whats;
        for (const TakeBack &takeBack : file.takeBacks())
            whats.append(takeBack.what());
        logError(Procedure, QStringLiteral("Gravações a desfazer perdidas ao fechar, sem arquivo %1: %2")
                                .arg(path, whats.join(QStringLiteral("; "))));
    }
    files().clear();
}

} // namespace core
