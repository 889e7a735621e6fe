#pragma once

#include "DayFolder.h"

#include <QString>
#include <QStringList>

namespace scenarios {

// The companion programs as the station sees them: the face program leaves the person code it
// recognised in the settings area, the card program a card number in the registry, and the
// station polls both. The day's registry and settings area live in the station's folder; the
// programs the station starts at start-up are stand-ins that end at once.
class Mailboxes
{
public:
    // Makes the registry folder and the programs in the station's folder; throws
    // std::runtime_error. The station started afterwards inherits the registry folder.
    explicit Mailboxes(const DayFolder &folder);

    DayFolder::Settings settings() const;
    // The faces the face program knows: "Faces.ini" of the data folder.
    void registerFaces(const QStringList &personCodes) const;

    void leaveFace(const QString &value) const;
    void leaveCard(const QString &value) const;
    // The release companion asks for a release: "1" in its settings file, written under the file's
    // lock as another program writes it, whatever the value was. False (with the reason) when it
    // could not be written.
    bool askRelease(QString *error) const;
    // The companion's value as its file holds it.
    QString releaseRequest() const;
    // The station took what was left before: the face program was answered "PRONTO" (or the
    // mailbox is still empty), the card was emptied. The programs leave nothing before.
    bool faceTaken() const;
    bool cardTaken() const;

private:
    QString m_folder;
};

} // namespace scenarios
