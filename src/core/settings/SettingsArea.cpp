#include "core/settings/SettingsArea.h"

#include "core/log/ErrorLog.h"
#include "core/settings/KeyValueStore.h"

#include <QDir>
#include <QStandardPaths>

namespace core {

namespace {

QString settingsAreaSection(const QString &application, const QString &section)
{
    return application + QLatin1Char('\\') + section;
}

bool write(const QString &file, const QString &section, const QString &name, const QString &text,
           const QString &procedure)
{
    KeyValueStore store(file);
    if (store.setText(section, name, text))
        return true;
    logError(procedure, store.errorString());
    return false;
}

} // namespace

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
    const KeyValueStore::Lookup found = KeyValueStore(registryFile()).value(subkey, valueName);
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
    const KeyValueStore::Lookup found =
        KeyValueStore(settingsAreaFile()).value(settingsAreaSection(application, section), key);
    return found.status == KeyValueStore::Status::Found ? found.value : defaultValue;
}

bool SaveSetting(const QString &application, const QString &section, const QString &key, const QString &value)
{
    return write(settingsAreaFile(), settingsAreaSection(application, section), key, value,
                 QStringLiteral("SaveSetting"));
}

bool SaveSettingIfUnchanged(const QString &application, const QString &section, const QString &key,
                            const QString &expected, const QString &value)
{
    KeyValueStore store(settingsAreaFile());
    if (store.replaceText(settingsAreaSection(application, section), key, expected, value))
        return true;
    if (!store.errorString().isEmpty())
        logError(QStringLiteral("SaveSetting"), store.errorString());
    return false;
}

} // namespace core
