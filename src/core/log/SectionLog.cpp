#include "core/log/SectionLog.h"

#include "core/files/IniLines.h"
#include "core/Windows1252.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QSet>
#include <algorithm>
#include <mutex>

namespace core {

namespace {

bool appendBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    const bool written =
        file.open(QIODevice::WriteOnly | QIODevice::Append) && file.write(bytes) == bytes.size() && file.flush();
    if (!written)
        qWarning().noquote() << "log: cannot write" << path << file.errorString();
    return written;
}

} // namespace

// What this process knows of a log file since it last read it.
struct SectionLog::FileState
{
    bool known = false;
    bool appended = false; // the section ends the file: lines go at its end
    EncodedText::Encoding encoding = EncodedText::Encoding::Windows1252;
    QString eol;
    QString head;            // written before the next line: a line end, the section's header
    qsizetype entries = 0;   // in the section
    qsizetype compactAt = 0; // entries at which the oldest move out
    QSet<QString> keys;      // case-folded, of the section when the file was read
    QString lastStamp;
    int lastCount = 0; // keys given to lastStamp since
};

SectionLog::SectionLog(QString path, QString section, qsizetype keep, IniFile::MoveOut moveOut)
    : m_path(std::move(path))
    , m_section(std::move(section))
    , m_keep(keep)
    , m_moveOut(std::move(moveOut))
{
}

bool SectionLog::append(const QString &stamp, const QString &value) const
{
    static std::mutex mutex;
    static QHash<QString, FileState> files;
    const std::lock_guard lock(mutex);
    FileState &file = files[m_path + QLatin1Char('\n') + m_section];
    if (!file.known && !learn(file))
        return false;
    if (!file.appended) // edited in place, the bound kept by each write
        return IniFile(m_path).appendBounded(m_section, {{stamp, value}}, m_keep, m_moveOut);
    const QString line = IniFile::oneLine(freeKey(file, stamp)) + QLatin1Char('=') + IniFile::oneLine(value);
    const EncodedText text{file.head + line + file.eol, file.encoding, false};
    if (!appendBytes(m_path, text.encode())) {
        file.known = false;
        return false;
    }
    file.head.clear();
    if (++file.entries >= file.compactAt)
        return compact(file);
    return true;
}

// Reads the file once: where its section stands, its encoding and its keys. False when a file
// that exists cannot be read: it is not written.
bool SectionLog::learn(FileState &file) const
{
    const std::optional<EncodedText> read = EncodedText::read(m_path, EncodedText::Encoding::Windows1252);
    if (!read && QFileInfo::exists(m_path)) {
        qWarning().noquote() << "log: cannot read" << m_path << "- not written";
        return false;
    }
    const QString text = read ? read->text : QString();
    const QList<ini::Line> lines = ini::splitLines(text);
    const ini::Place place = ini::locate(lines, m_section, {});
    file.known = true;
    file.appended = place.header < 0 || place.end == lines.size();
    file.encoding = read ? read->encoding : EncodedText::Encoding::Windows1252;
    file.eol = text.contains(QLatin1String("\r\n")) || text.isEmpty() ? QStringLiteral("\r\n") : QStringLiteral("\n");
    file.head = text.isEmpty() || text.endsWith(QLatin1Char('\n')) ? QString() : file.eol;
    file.entries = 0;
    file.compactAt = 2 * m_keep;
    file.keys.clear();
    if (place.header < 0) {
        file.head += QLatin1Char('[') + IniFile::oneLine(m_section) + QLatin1Char(']') + file.eol;
        return true;
    }
    for (qsizetype i = place.header + 1; i < place.end; ++i) {
        if (const auto name = ini::entryName(lines[i].text)) {
            file.keys.insert(name->toCaseFolded());
            ++file.entries;
        }
    }
    // A file whose oldest entries could not move out tries again `keep` lines later.
    file.compactAt = std::max(2 * m_keep, file.entries + m_keep);
    return true;
}

// The stamp, or the first of stamp + " #2", " #3"... that neither this process gave nor the
// file held when it was read.
QString SectionLog::freeKey(FileState &file, const QString &stamp) const
{
    if (stamp != file.lastStamp) {
        file.lastStamp = stamp;
        file.lastCount = 0;
    }
    for (;;) {
        ++file.lastCount;
        const QString key = file.lastCount == 1 ? stamp : stamp + QStringLiteral(" #%1").arg(file.lastCount);
        if (!file.keys.contains(key.toCaseFolded()))
            return key;
    }
}

// The oldest entries beyond `keep` leave the file in one write; what the file then holds is
// read again at the next line.
bool SectionLog::compact(FileState &file) const
{
    file.known = false;
    return IniFile(m_path).appendBounded(m_section, {}, m_keep, m_moveOut);
}

bool appendToFiles(const QStringList &lines, const std::function<QString(const QString &line)> &fileOf)
{
    QMap<QString, QByteArray> byFile;
    for (const QString &line : lines)
        byFile[fileOf(line)] += toWindows1252(line + QStringLiteral("\r\n"));
    bool kept = true;
    for (auto file = byFile.cbegin(); file != byFile.cend(); ++file)
        kept &= appendBytes(file.key(), *file);
    return kept;
}

} // namespace core
