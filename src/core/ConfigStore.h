#pragma once

#include <QString>

namespace core {

// The program folder: where "acesso.ini", the error log and the per-event files live.
// It is the executable's folder unless CONTROLE_ACESSO_DIR names another.
QString programFolder();
void setProgramFolder(const QString &folder);
QString programFile(const QString &name);  // programFolder() joined with name

inline const QString GeneralSection = QStringLiteral("Geral");

// Reads one key of "acesso.ini" (file empty) or of the INI file at the given path.
// At most 399 characters; "{app.path}" and "{APP.PATH}" become the program folder;
// upper-cased unless keepCase. A missing file, section or key reads "".
QString LeIni(const QString &section, const QString &key, const QString &file = {}, bool keepCase = false);
// Writes one key, creating file, section and key as needed. Reports nothing.
void GravaIni(const QString &section, const QString &key, const QString &value, const QString &file = {});

// Yes/no keys of "Geral": on only when the value reads "SIM".
bool settingOn(const QString &key);
// The two keys that are on unless they read "NÃO" (blanks and case ignored).
bool settingOnUnlessNao(const QString &key);
// A folder value of "Geral": case kept, either separator accepted, ending with "/".
// Empty when the key is empty.
QString folderSetting(const QString &key);
// Same for any path text taken from settings or data (keeps case, "\" becomes "/").
QString localPath(const QString &windowsPath);
// A file named by data (a photo name from the database) inside folder; "" when the name is
// empty, "." or "..", or holds a separator ("/" or "\"), or when there is no folder.
QString fileInFolder(const QString &folder, const QString &name);
// A whole number setting; fallback when the value is not a whole number.
int intSetting(const QString &key, int fallback);

} // namespace core
