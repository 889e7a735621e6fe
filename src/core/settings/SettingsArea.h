#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <future>
#include <memory>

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

// Hears, on its own thread (the window's), what became of the takings asked for through it: the
// settings writer tells it without that thread waiting for the disk. What is told once it is gone
// is dropped.
class TakingListener : public QObject
{
public:
    explicit TakingListener(QObject *parent = nullptr);
    ~TakingListener() override;
    TakingListener(const TakingListener &) = delete;
    TakingListener &operator=(const TakingListener &) = delete;

    struct Shared;
    const std::shared_ptr<Shared> &shared() const { return m_shared; }

private:
    std::shared_ptr<Shared> m_shared;
};

// Takes a request another program left in a value (a mailbox): the settings writer resets it to
// `reset` only while its file still holds `expected`, checked and written in one locked step, so
// a value another program writes meanwhile is kept; until then the value reads as reset. Then
// taken runs on the listener's thread: true once the reset is in the file, or held as written
// while the file refuses it (the error log says why); false when the value no longer reads as
// expected or another program's value came first: nothing was taken.
void takeSetting(const QString &application, const QString &section, const QString &key, const QString &expected,
                 const QString &reset, TakingListener &listener, std::function<void(bool taken)> taken);
void takeRegistryValue(const QString &subkey, const QString &valueName, const QString &expected,
                       const QString &reset, TakingListener &listener, std::function<void(bool taken)> taken);

} // namespace core
