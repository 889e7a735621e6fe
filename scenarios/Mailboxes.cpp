/*
 * Sets up, in the station's folder, the files through which the station hears from its companion
 * programs, and plays those programs' part. It leaves a face code in the settings area and a card
 * number in the registry, and asks for a release through the release companion's settings file. It
 * also reads back whether the station took each value. The constructor must run before the station
 * starts so that the registry variable reaches it.
 */
#include "Mailboxes.h"

#include "core/settings/KeyValueStore.h"
#include "core/settings/SettingKeys.h"
#include "core/settings/SettingsArea.h"
#include "core/Windows1252.h"
#include "handoff/CardProgramMailbox.h"
#include "handoff/FaceMailbox.h"
#include "handoff/RemoteRelease.h"

#include <QDir>
#include <QFile>
#include <stdexcept>

namespace scenarios {

namespace {

using handoff::CardProgramMailbox;
using handoff::FaceMailbox;
using handoff::RemoteRelease;

QString releaseSection()
{
    // The section the release companion writes under: its application and section names joined by
    // a backslash.
    return RemoteRelease::SignalApplication + QLatin1Char('\\') + RemoteRelease::SignalSection;
}

const QString CardProgram = QStringLiteral("cartao.sh");
const QString FaceProgram = QStringLiteral("Quiveltor.exe");

// Throws when the file cannot be opened or written. Permissions are set only after closing, and
// only when some were given.
void writeFile(const QString &path, const QByteArray &bytes, QFile::Permissions permissions = {})
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) < 0)
        throw std::runtime_error("cannot write " + path.toStdString());
    file.close();
    if (permissions)
        file.setPermissions(permissions);
}

} // namespace

Mailboxes::Mailboxes(const DayFolder &folder) : m_folder(folder.path())
{
    const QString registry = m_folder + QStringLiteral("/registro");
    if (!QDir().mkpath(registry) || !QDir().mkpath(m_folder + QStringLiteral("/face")))
        throw std::runtime_error("cannot make the registry folder in " + m_folder.toStdString());
    // Set in this process's environment, so the station started from it afterwards inherits the
    // registry folder.
    qputenv("CONTROLE_ACESSO_REGISTRO", registry.toUtf8());
    const QFile::Permissions runnable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    // Each program is a shell script that exits with status 0 at once, runnable by its owner
    // alone.
    writeFile(m_folder + QLatin1Char('/') + CardProgram, "#!/bin/sh\nexit 0\n", runnable);
    writeFile(m_folder + QStringLiteral("/face/") + FaceProgram, "#!/bin/sh\nexit 0\n", runnable);
}

DayFolder::Settings Mailboxes::settings() const
{
    namespace key = core::key;
    return {{key::CardProgram.name(), m_folder + QLatin1Char('/') + CardProgram},
            {key::FaceProgramFolder.name(), m_folder + QStringLiteral("/face/")}};
}

void Mailboxes::registerFaces(const QStringList &personCodes) const
{
    // Uses CRLF line ends and Windows-1252 bytes. The dados folder is not made here, so it must
    // already exist or writeFile throws.
    QString text = QLatin1Char('[') + FaceMailbox::FacesSection + QStringLiteral("]\r\n");
    for (const QString &code : personCodes)
        text += code + QStringLiteral("=SIM\r\n");
    writeFile(m_folder + QStringLiteral("/dados/") + FaceMailbox::FacesFile, core::toWindows1252(text));
}

void Mailboxes::leaveFace(const QString &value) const
{
    core::SaveSetting(FaceMailbox::Application, FaceMailbox::Section, FaceMailbox::Key, value);
}

void Mailboxes::leaveCard(const QString &value) const
{
    core::GravaRegistro(core::RegistryCurrentUser, CardProgramMailbox::CardSubkey, CardProgramMailbox::CardValue,
                        value);
}

bool Mailboxes::askRelease(QString *error) const
{
    core::KeyValueStore store(core::settingsAreaFile());
    // error is written only when setText fails, and must then point to a string.
    if (store.setText(releaseSection(), RemoteRelease::SignalKey, QStringLiteral("1")))
        return true;
    *error = store.errorString();
    return false;
}

QString Mailboxes::releaseRequest() const
{
    return core::KeyValueStore(core::settingsAreaFile()).value(releaseSection(), RemoteRelease::SignalKey).value;
}

bool Mailboxes::faceTaken() const
{
    const QString value = core::GetSetting(FaceMailbox::Application, FaceMailbox::Section, FaceMailbox::Key);
    // An empty mailbox counts as taken, as does the ready value.
    return value.isEmpty() || value == FaceMailbox::Ready;
}

bool Mailboxes::cardTaken() const
{
    return core::LeRegistro(CardProgramMailbox::CardSubkey, CardProgramMailbox::CardValue).isEmpty();
}

} // namespace scenarios
