/*
 * Runs the runner's side of a file-based channel. Commands are appended one line each to a
 * commands file in a folder that construction empties. A journal file in the same folder is read
 * piece by piece: m_journalRead marks the bytes already consumed, and m_pending holds an
 * unfinished last line.
 */
#include "InnerChannel.h"

#include "fakes/topdata/InnerControl.h"

#include <QDir>
#include <QFile>
#include <stdexcept>

namespace scenarios {

using fakes::InnerControl;

InnerChannel::InnerChannel(const QString &folder) : m_folder(QDir(folder).absolutePath())
{
    // Anything left from an earlier run is removed first, so the journal starts at offset zero.
    QDir dir(m_folder);
    if ((dir.exists() && !dir.removeRecursively()) || !dir.mkpath(QStringLiteral(".")))
        throw std::runtime_error("cannot make " + m_folder.toStdString());
}

void InnerChannel::read(const QByteArray &cartao)
{
    command(InnerControl::readCommand({.cartao = cartao.toStdString()}));
}

void InnerChannel::drop(bool dropped)
{
    command(InnerControl::dropCommand(dropped));
}

void InnerChannel::command(const std::string &line)
{
    QFile commands(m_folder + QLatin1Char('/') + QLatin1String(InnerControl::CommandsFile));
    if (!commands.open(QIODevice::WriteOnly | QIODevice::Append)
        || commands.write(QByteArray::fromStdString(line + '\n')) < 0)
        throw std::runtime_error("cannot write " + commands.fileName().toStdString());
}

QStringList InnerChannel::take()
{
    QFile journal(m_folder + QLatin1Char('/') + QLatin1String(InnerControl::JournalFile));
    if (!journal.open(QIODevice::ReadOnly) || journal.size() <= m_journalRead)
        return {};
    journal.seek(m_journalRead);
    const QByteArray bytes = m_pending + journal.readAll();
    m_journalRead = journal.pos();
    // A chunk "a\nb" yields ["a"] and keeps "b" for the next call. With no newline, lastIndexOf
    // gives -1, end is 0 and all the bytes wait.
    const qsizetype end = bytes.lastIndexOf('\n') + 1;
    m_pending = bytes.mid(end);
    return QString::fromLatin1(bytes.left(end)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace scenarios
