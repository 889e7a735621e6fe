#pragma once

#include "checkin/HttpsClient.h"

#include <QByteArray>
#include <QHash>
#include <QString>

namespace checkin {

// A partner's folder in the program folder ("GymPass", "TotalPass") and the three files of
// its last call: "registro.json" (the request body and CR LF, UTF-8), "retorno.log" (the
// answer body as received, error answers too) and "result.txt" (the call's own log: "POST "
// and the URL, then the answer's status line or "Erro: " and why there was none).
// One call at a time per folder: a second call while one waits is refused and logged.
// A refused call throws decision::DecisionFailure. The files are the call's record: one the disk
// refuses, or a last call's file that cannot be removed, is logged, and the readers take the last
// call's texts as it wrote them, so a full disk or a read-only folder changes no check-in.
class PartnerFolder
{
public:
    static inline const QString RequestFile = QStringLiteral("registro.json");
    static inline const QString AnswerFile = QStringLiteral("retorno.log");
    static inline const QString LogFile = QStringLiteral("result.txt");

    // name: the folder's name inside the program folder.
    explicit PartnerFolder(const QString &name);

    QString path() const; // ends with "/"
    QString file(const QString &name) const { return path() + name; }
    // Whether the last call wrote the file (kept in memory when the disk refused it).
    bool has(const QString &name) const;

    // One call: the last call's files deleted, the body written, the request posted with
    // the body as written, the answer and the log written. Returns what came back.
    HttpAnswer call(HttpsClient &client, const QUrl &url, const Headers &headers, const QString &body);

    // LeArquivoResultado, LeArquivoRetornoLog: every line that is not blank, trimmed, each
    // followed by CR LF. Read as UTF-8, invalid bytes as replacement characters.
    QString LeArquivoResultado() const;
    QString LeArquivoRetornoLog() const;
    // LeRetornoTotalPass: "OK" for an answer without content, "Erro: " and the answer's
    // message, the flattened answer, or the last line of the log. Call it only when the log
    // exists.
    QString LeRetornoTotalPass() const;

    // The text of a file as those readers give it: every line that is not blank, trimmed, each
    // followed by CR LF.
    static QString nonBlankLines(const QByteArray &bytes);
    // LeRetornoTotalPass of a log and an answer as read ("" for an answer that is not there).
    static QString totalPassResult(const QString &log, const QString &answer);

private:
    QString readLines(const QString &name) const;
    void remove(const QString &name) const;
    void write(const QString &name, const QByteArray &bytes);

    QString m_name;
    QHash<QString, QByteArray> m_lastCall; // file name -> what the last call wrote
};

} // namespace checkin
