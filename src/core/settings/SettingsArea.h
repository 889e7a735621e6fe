#pragma once

#include <QString>
#include <QtGlobal>

#include <future>

namespace core {

// The current user's registry keys and per-application settings through which the station
// and its companion programs exchange small values. Both live as KeyValueStore files in
// registryFolder(), which companion programs of the same user read and write too:
//   "registro.ini"   the registry of the current user: section = subkey, entry = value name;
//   "aplicativos.ini" the settings area: section = application "\" section, entry = key.
// Every read reads the file, so a companion's change is seen at the next read. Writes return at
// once: the settings writer (SettingsWriter) makes them in order, and meanwhile a read gives the
// value written. A write the file refuses (a read-only folder, a full disk) is logged, and its
// value still reads as written, and is written again (writeUnsavedSettings()), until another
// program writes another value there.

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
// and empty. Only the current user's root exists; false when the root or a name is refused (the
// error log says why).
bool GravaRegistro(quint32 root, const QString &subkey, const QString &valueName, const QString &data);

// The settings area: a value by application, section and key; defaultValue when missing.
QString GetSetting(const QString &application, const QString &section, const QString &key,
                   const QString &defaultValue = {});
// Writes one value of the settings area; false when a name is refused (the error log says why).
bool SaveSetting(const QString &application, const QString &section, const QString &key, const QString &value);
// Writes value only while the setting still reads as `expected` (as GetSetting without a
// default gives it): false at once when it reads otherwise. The writer writes it only while the
// file still holds `expected`, checked and written in one locked step, so a value another program
// writes meanwhile is kept. When given, outcome becomes ready once the writer has tried: false
// when another program's value came first, true when the value went in or is held as written.
bool SaveSettingIfUnchanged(const QString &application, const QString &section, const QString &key,
                            const QString &expected, const QString &value, std::shared_future<bool> *outcome = nullptr);

} // namespace core
