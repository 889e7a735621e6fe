/*
 * Runs partner POSTs through a folder under the program folder. Each call claims the folder,
 * deletes the previous request, answer and log files, writes the request, posts it, then writes
 * the answer (when one arrived) and a log. The bytes of each file written are also kept in
 * m_lastCall, so has() and the readers serve the last call from memory, not from disk. Reading a
 * file the last call did not write throws. TotalPass results come from that log and answer.
 */
#include "checkin/PartnerFolder.h"

#include "core/TextHelpers.h"
#include "core/files/FileReplacement.h"
#include "core/log/ErrorLog.h"
#include "core/settings/ConfigStore.h"
#include "decision/DecisionFailure.h"

#include <QCoreApplication>
#include <QFile>
#include <QSet>

namespace checkin {

namespace {

constexpr int FileNotFound = 53;
constexpr int FileAccessError = 75;
using core::CrLf;

// The folders whose call is waiting for its answer.
QSet<QString> &busyFolders()
{
    // One set for the whole process, keyed by path, so separate PartnerFolder objects with the
    // same name share claims.
    static QSet<QString> folders;
    return folders;
}

// Holds a folder for one call.
class FolderClaim
{
public:
    // Needed because post waits in a local event loop, where another call on the same folder could
    // start; that second call throws instead.
    explicit FolderClaim(const QString &path) : m_path(path)
    {
        if (busyFolders().contains(path)) {
            const QString text = QStringLiteral("Pasta %1 em uso por outra chamada").arg(path);
            core::logError(QStringLiteral("ExecutaEAguarda"), text, FileAccessError);
            throw decision::DecisionFailure(FileAccessError, text);
        }
        busyFolders().insert(path);
    }
    // Releases the path on every exit from call, exceptions included.
    ~FolderClaim() { busyFolders().remove(m_path); }
    FolderClaim(const FolderClaim &) = delete;
    FolderClaim &operator=(const FolderClaim &) = delete;

private:
    QString m_path;
};

QString lastLine(const QString &log)
{
    // Blank lines are skipped, including the empty piece after a trailing CrLf.
    const QStringList lines = log.split(CrLf, Qt::SkipEmptyParts);
    return lines.isEmpty() ? QString() : lines.last();
}

// The answer as one text: no brackets, braces, line breaks or quotes; each ":" set apart by
// blanks and each "," a line break.
QString flattenedAnswer(QString answer)
{
    for (const QString &gone : {QStringLiteral("["), QStringLiteral("]"), QStringLiteral("{"), QStringLiteral("}")})
        answer.remove(gone);
    // Example: {"message":"x","code":1} becomes "message : x", CrLf, "code : 1".
    answer.replace(QLatin1Char(':'), QStringLiteral(" : "));
    answer.remove(QLatin1Char('\r'));
    answer.remove(QLatin1Char('\n'));
    answer.remove(QLatin1Char('"'));
    answer.replace(QLatin1Char(','), CrLf);
    return answer;
}

} // namespace

PartnerFolder::PartnerFolder(const QString &name) : m_name(name)
{
}

QString PartnerFolder::path() const
{
    return core::programFile(m_name) + QLatin1Char('/');
}

bool PartnerFolder::has(const QString &name) const
{
    return m_lastCall.contains(name);
}

HttpAnswer PartnerFolder::call(HttpsClient &client, const QUrl &url, const Headers &headers, const QString &body)
{
    const FolderClaim claim(path());
    // Cleared first, so has() afterwards lists only this call's files.
    m_lastCall.clear();
    for (const QString &name : {RequestFile, AnswerFile, LogFile})
        remove(name);
    QCoreApplication::processEvents();

    // The same bytes, body plus CrLf, go both to the request file and to the partner.
    const QByteArray request = (body + CrLf).toUtf8();
    write(RequestFile, request);
    const HttpAnswer answer = client.post(url, headers, request);
    QString log = QStringLiteral("POST ") + url.toString(QUrl::RemoveUserInfo) + CrLf;
    if (answer.answered) {
        write(AnswerFile, answer.body);
        log += HttpsClient::statusLine(answer.status) + CrLf;
    } else {
        log += QStringLiteral("Erro: ") + answer.failure + CrLf;
    }
    write(LogFile, log.toUtf8());
    return answer;
}

QString PartnerFolder::LeArquivoResultado() const
{
    return readLines(LogFile);
}

QString PartnerFolder::LeArquivoRetornoLog() const
{
    return readLines(AnswerFile);
}

QString PartnerFolder::LeRetornoTotalPass() const
{
    return totalPassResult(LeArquivoResultado(), has(AnswerFile) ? LeArquivoRetornoLog() : QString());
}

QString PartnerFolder::totalPassResult(const QString &log, const QString &answer)
{
    // Any 204 in the log gives "OK", whatever the answer says.
    if (log.toUpper().contains(QLatin1String("204 NO CONTENT")))
        return QStringLiteral("OK");
    if (answer.isEmpty())
        return lastLine(log);
    const QString flat = flattenedAnswer(answer);
    // The search is case-sensitive. Example: "message : token inválido" gives "Erro: token
    // inválido".
    const qsizetype message = flat.indexOf(QLatin1String("message"));
    if (message < 0)
        return flat;
    // "message" and the " : " after it
    return QStringLiteral("Erro: ") + flat.mid(message + 10);
}

QString PartnerFolder::readLines(const QString &name) const
{
    // Example: the answer file after a post that got no answer.
    if (!has(name))
        throw decision::DecisionFailure(FileNotFound, QStringLiteral("Arquivo não encontrado: ") + name);
    return nonBlankLines(m_lastCall.value(name));
}

QString PartnerFolder::nonBlankLines(const QByteArray &bytes)
{
    QString text;
    // Splits on '\n' and trims each line, which also drops '\r'; lines are rejoined with CrLf, and
    // an empty input gives an empty text.
    for (const QString &line : QString::fromUtf8(bytes).split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            text += trimmed + CrLf;
    }
    return text;
}

// A last call's file that stays is logged: the call goes on from what it holds in memory.
void PartnerFolder::remove(const QString &name) const
{
    QFile existing(file(name));
    if (existing.exists() && !existing.remove())
        core::logError(QStringLiteral("ExecutaEAguarda"),
                       QStringLiteral("Erro de acesso ao arquivo %1: %2").arg(existing.fileName(), existing.errorString()),
                       FileAccessError);
}

// The call goes on from what it holds: a file the disk refused is logged, and its text is read
// from memory all the same.
void PartnerFolder::write(const QString &name, const QByteArray &bytes)
{
    m_lastCall.insert(name, bytes);
    core::FileReplacement output(file(name));
    if (!output.write(bytes))
        core::logError(QStringLiteral("ExecutaEAguarda"),
                       QStringLiteral("Erro de acesso ao arquivo %1").arg(output.errorString()), FileAccessError);
}

} // namespace checkin
