#pragma once

#include <QString>

#include <functional>

namespace core {

// The program folder: where "acesso.ini", the error log and the per-event files live.
// It is the executable's folder unless CONTROLE_ACESSO_DIR names another.
QString programFolder();
void setProgramFolder(const QString &folder);
QString programFile(const QString &name); // programFolder() joined with name

// Where a write the station could not make is shown, besides the error log: the station sets
// its status line; none by default. Called on the thread of the failed write. withdraw takes a
// text shown so off where it still stands, once what failed has been written after all.
using WriteFailureShown = std::function<void(const QString &text)>;
void setWriteFailureShown(WriteFailureShown show, WriteFailureShown withdraw = {});
void showWriteFailure(const QString &text);
void withdrawWriteFailure(const QString &text);

// A path text taken from settings or data: trimmed, case kept, "\" becomes "/".
QString localPath(const QString &windowsPath);
// A file named by data (a photo name from the database) inside folder; "" when the name is
// empty, "." or "..", or holds a separator ("/" or "\"), or when there is no folder.
QString fileInFolder(const QString &folder, const QString &name);

} // namespace core
