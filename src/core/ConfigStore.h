#pragma once

#include <QString>

#include <functional>

namespace core {

// The program folder: where "acesso.ini", the error log and the per-event files live.
// It is the executable's folder unless CONTROLE_ACESSO_DIR names another.
QString programFolder();
void setProgramFolder(const QString &folder);
QString programFile(const QString &name); // programFolder() joined with name

inline const QString GeneralSection = QStringLiteral("Geral");

// Reads one key of "acesso.ini" (file empty) or of the INI file at the given path.
// At most 399 characters; "{app.path}" and "{APP.PATH}" become the program folder;
// upper-cased unless keepCase. A missing file, section or key reads "".
QString LeIni(const QString &section, const QString &key, const QString &file = {}, bool keepCase = false);
// Writes one key, creating file, section and key as needed. A write that fails is logged (the
// error log where it can be written, and standard error) and shown (showWriteFailure()).
void GravaIni(const QString &section, const QString &key, const QString &value, const QString &file = {});

// Where a write the station could not make is shown, besides the error log: the station sets
// its status line; none by default. Called on the thread of the failed write.
using WriteFailureShown = std::function<void(const QString &text)>;
void setWriteFailureShown(WriteFailureShown show);
void showWriteFailure(const QString &text);

// A path text taken from settings or data: trimmed, case kept, "\" becomes "/".
QString localPath(const QString &windowsPath);
// A file named by data (a photo name from the database) inside folder; "" when the name is
// empty, "." or "..", or holds a separator ("/" or "\"), or when there is no folder.
QString fileInFolder(const QString &folder, const QString &name);

} // namespace core
