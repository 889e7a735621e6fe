#pragma once

#include "core/files/StationFolder.h"

#include <QString>

#include <chrono>

namespace core {

inline const QString GeneralSection = QStringLiteral("Geral");

// Reads one key of "acesso.ini" (file empty) or of the INI file at the given path.
// At most 399 characters; "{app.path}" and "{APP.PATH}" become the program folder;
// upper-cased unless keepCase. A missing file, section or key reads "".
QString LeIni(const QString &section, const QString &key, const QString &file = {}, bool keepCase = false);
// Writes one key, creating file, section and key as needed, and returns at once: the settings
// writer's thread makes the write, and LeIni reads the value meanwhile. A write that fails is
// logged (the error log where it can be written, and standard error) and shown
// (showWriteFailure()); the value is held in memory, read by LeIni in place of the file's, until
// writeUnsavedSettings() gets it into the file.
void GravaIni(const QString &section, const QString &key, const QString &value, const QString &file = {});
// Asks the settings writer to write the values their files refused (GravaIni's, the registry's
// and the settings area's); once every one is written, the failure is taken off the status line
// (withdrawWriteFailure()). The station calls it every UnsavedSettingsRetryMs.
inline constexpr int UnsavedSettingsRetryMs = 2000;
void writeUnsavedSettings();
// Waits until every settings write asked for so far has been tried, at most bound; false when
// some are still waiting.
bool flushSettings(std::chrono::milliseconds bound = std::chrono::minutes(2));
// The program's end: a last try, and the writes still waiting made for at most bound; then those
// not started are dropped (SettingsWriter::close()) and an error-log line names each key whose
// value is not in its file, and each whose write was still under way (the file may have it).
inline constexpr std::chrono::seconds SettingsEndWait(5);
void endUnsavedSettings(std::chrono::milliseconds bound = SettingsEndWait);

} // namespace core
