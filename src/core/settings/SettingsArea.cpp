#include "core/settings/SettingsArea.h"

#include "core/log/ErrorLog.h"
#include "core/settings/KeyValueStore.h"
#include "core/settings/SettingsWriter.h"
#include "core/settings/UnsavedSettings.h"

#include <QDir>
#include <QMetaObject>
#include <QStandardPaths>

#include <memory>
#include <mutex>
#include <optional>

namespace core {

struct TakingListener::Shared
{
    std::mutex mutex;
    QObject *owner = nullptr;

    // Under the lock, so that the listener cannot go away while the outcome is posted to it.
    void tell(std::function<void()> outcome)
    {
        const std::lock_guard lock(mutex);
        if (owner)
            QMetaObject::invokeMethod(owner, std::move(outcome), Qt::QueuedConnection);
    }
};

namespace {

QString settingsAreaSection(const QString &application, const QString &section)
{
    return application + QLatin1Char('\\') + section;
}

// A value as a conditional write compares it: a missing or unreadable one reads as "".
QString textOf(const KeyValueStore::Lookup &lookup)
{
    return lookup.status == KeyValueStore::Status::Found ? lookup.value : QString();
}

// What the station reads for a value: the one it meant, while its file does not have it yet. A
// value held when the read began and let go before it ended may be missing from what was read:
// the file is read again, now that it has it.
KeyValueStore::Lookup lookUp(const QString &file, const QString &section, const QString &name)
{
    UnsavedSettings &unsaved = UnsavedSettings::instance();
    for (;;) {
        const bool heldBefore = unsaved.value(file, section, name).has_value();
        const KeyValueStore::Lookup inFile = KeyValueStore(file).value(section, name);
        if (const std::optional<QString> meant = unsaved.value(file, section, name, textOf(inFile)))
            return {KeyValueStore::Status::Found, *meant};
        if (!heldBefore)
            return inFile;
    }
}

// What a conditional write tells once the writer has tried it: whether its value went in or is
// held as written (false: another program's value came first). Told on the writer's thread, or on
// the caller's when it ends before the writer.
using Told = std::function<void(bool written)>;

// Asks the settings writer for the write, unless the value already reads so; with expected,
// only while it reads that. The writer writes a value with expected only while the file holds it
// or, under a value the station meant that the file refused, what the file held then: so a value
// another program writes meanwhile is kept. A failure is logged under procedure's name, and the
// value held as meant over what the file then holds.
bool write(const QString &file, const QString &section, const QString &name, const QString &text,
           const QString &procedure, const std::optional<QString> &expected = std::nullopt, const Told &told = {})
{
    const auto tell = [&told](bool written) {
        if (told)
            told(written);
        return written;
    };
    if (const QString refused = KeyValueStore::refusedName(file, section, name); !refused.isEmpty()) {
        logError(procedure, refused);
        return tell(false);
    }
    const KeyValueStore::Lookup now = lookUp(file, section, name);
    if (expected && textOf(now) != *expected)
        return tell(false);
    if (now.status == KeyValueStore::Status::Found && now.value == text)
        return tell(true);
    const std::uint64_t asked =
        UnsavedSettings::instance().ask(UnsavedSettings::Kind::Store, file, section, name, text);
    SettingsWriter::instance().add([=] {
        UnsavedSettings &unsaved = UnsavedSettings::instance();
        unsaved.begin(file, section, name, asked);
        KeyValueStore store(file);
        const bool written =
            expected ? store.replaceText(section, name, unsaved.over(file, section, name).value_or(*expected), text)
                     : store.setText(section, name, text);
        if (written || store.errorString().isEmpty()) {
            unsaved.settle(file, section, name, asked); // written, or another program's value came first
        } else {
            unsaved.refuse(file, section, name, asked, store.errorString(), textOf(store.value(section, name)));
            logError(procedure, store.errorString());
        }
        if (told)
            told(written || !store.errorString().isEmpty());
    });
    return true;
}

// The outcome of a taking, told to the listener's thread.
Told tellListener(TakingListener &listener, std::function<void(bool taken)> taken)
{
    return [shared = listener.shared(), taken = std::move(taken)](bool written) {
        shared->tell([taken, written] { taken(written); });
    };
}

} // namespace

TakingListener::TakingListener(QObject *parent) : QObject(parent), m_shared(std::make_shared<Shared>())
{
    m_shared->owner = this;
}

TakingListener::~TakingListener()
{
    const std::lock_guard lock(m_shared->mutex);
    m_shared->owner = nullptr;
}

QString registryFolder()
{
    const QString fromEnvironment = qEnvironmentVariable("CONTROLE_ACESSO_REGISTRO");
    if (!fromEnvironment.isEmpty())
        return QDir(fromEnvironment).absolutePath();
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("controle-acesso"));
}

QString registryFile()
{
    return QDir(registryFolder()).filePath(QStringLiteral("registro.ini"));
}

QString settingsAreaFile()
{
    return QDir(registryFolder()).filePath(QStringLiteral("aplicativos.ini"));
}

int LeValorRegistro(const QString &subkey, const QString &valueName, QString &value)
{
    const KeyValueStore::Lookup found = lookUp(registryFile(), subkey, valueName);
    switch (found.status) {
    case KeyValueStore::Status::Found:
        value = found.value;
        return RegistryValueRead;
    case KeyValueStore::Status::Missing:
        return RegistryValueMissing;
    case KeyValueStore::Status::Unreadable:
        break;
    }
    return RegistryValueUnreadable;
}

QString LeRegistro(const QString &subkey, const QString &valueName)
{
    QString value;
    LeValorRegistro(subkey, valueName, value);
    return value;
}

bool GravaRegistro(quint32 root, const QString &subkey, const QString &valueName, const QString &data)
{
    if (root != RegistryCurrentUser) {
        logError(QStringLiteral("GravaRegistro"),
                 QStringLiteral("raiz de registro desconhecida 0x%1 para %2").arg(root, 0, 16).arg(subkey));
        return false;
    }
    return write(registryFile(), subkey, valueName, data, QStringLiteral("GravaRegistro"));
}

QString GetSetting(const QString &application, const QString &section, const QString &key, const QString &defaultValue)
{
    const KeyValueStore::Lookup found = lookUp(settingsAreaFile(), settingsAreaSection(application, section), key);
    return found.status == KeyValueStore::Status::Found ? found.value : defaultValue;
}

bool SaveSetting(const QString &application, const QString &section, const QString &key, const QString &value)
{
    return write(settingsAreaFile(), settingsAreaSection(application, section), key, value,
                 QStringLiteral("SaveSetting"));
}

bool SaveSettingIfUnchanged(const QString &application, const QString &section, const QString &key,
                            const QString &expected, const QString &value, std::shared_future<bool> *outcome)
{
    const auto tried = std::make_shared<std::promise<bool>>();
    if (outcome)
        *outcome = tried->get_future().share();
    return write(settingsAreaFile(), settingsAreaSection(application, section), key, value,
                 QStringLiteral("SaveSetting"), expected, [tried](bool written) { tried->set_value(written); });
}

void takeSetting(const QString &application, const QString &section, const QString &key, const QString &expected,
                 const QString &reset, TakingListener &listener, std::function<void(bool taken)> taken)
{
    write(settingsAreaFile(), settingsAreaSection(application, section), key, reset, QStringLiteral("SaveSetting"),
          expected, tellListener(listener, std::move(taken)));
}

void takeRegistryValue(const QString &subkey, const QString &valueName, const QString &expected,
                       const QString &reset, TakingListener &listener, std::function<void(bool taken)> taken)
{
    write(registryFile(), subkey, valueName, reset, QStringLiteral("GravaRegistro"), expected,
          tellListener(listener, std::move(taken)));
}

} // namespace core
