#pragma once

#include <QString>
#include <QtGlobal>

namespace core {

// The current user's registry keys and per-application settings through which the station
// and its companion programs exchange small values. Both live as KeyValueStore files in
// registryFolder(), which companion programs of the same user read and write too:
//   "registro.ini"   the registry of the current user: section = subkey, entry = value name;
//   "aplicativos.ini" the settings area: section = application "\" section, entry = key.
// Every read reads the file, so a companion's change is seen at the next read.

// CONTROLE_ACESSO_REGISTRO when set, else "controle-acesso" in the user's config folder.
QString registryFolder();
QString registryFile();
QString settingsAreaFile();

// The root that callers of GravaRegistro pass: the current user, as on Windows.
inline constexpr quint32 RegistryCurrentUser = 0x80000001;

// Status codes of LeValorRegistro.
inline constexpr int RegistryValueRead = 0;
inline constexpr int RegistryValueMissing = 2;     // no such subkey or value
inline constexpr int RegistryValueUnreadable = -1; // neither a text nor a 32-bit number

// Reads a value of a subkey of the current user into value: a text exactly as written, a
// number as its decimal digits. On any status but RegistryValueRead value stays untouched.
int LeValorRegistro(const QString &subkey, const QString &valueName, QString &value);
// The value as text; "" when the subkey or the value is missing or unreadable.
QString LeRegistro(const QString &subkey, const QString &valueName);
// Writes data as a text value, creating the subkey when missing; "" leaves the value present
// and empty. Only the current user's root exists; false when not written (the error log says why).
bool GravaRegistro(quint32 root, const QString &subkey, const QString &valueName, const QString &data);

// The settings area: a value by application, section and key; defaultValue when missing.
QString GetSetting(const QString &application, const QString &section, const QString &key,
                   const QString &defaultValue = {});
// Writes one value of the settings area; false when not written (the error log says why).
bool SaveSetting(const QString &application, const QString &section, const QString &key, const QString &value);
// Writes value only while the setting still reads as `expected` (as GetSetting without a
// default gives it), checked and written in one locked step; true when written. A failure is
// logged.
bool SaveSettingIfUnchanged(const QString &application, const QString &section, const QString &key,
                            const QString &expected, const QString &value);

} // namespace core
