#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <string>

namespace scenarios {

// The runner's end of the control channel of the Inner library's stand-in that the second
// station loaded (tests/fakes/topdata/InnerControl.h): commands appended to one file, what
// reached the Inner read line by line from another.
class InnerChannel
{
public:
    // Makes the folder afresh; throws std::runtime_error.
    explicit InnerChannel(const QString &folder);

    QString folder() const { return m_folder; }
    // A card the Inner reads; an empty field is what the Inner reads at the turn.
    void read(const QByteArray &cartao);
    void drop(bool dropped);
    // The journal's whole lines written since the last call.
    QStringList take();

private:
    void command(const std::string &line);

    QString m_folder;
    qint64 m_journalRead = 0;
    QByteArray m_pending; // the start of a line still being written
};

} // namespace scenarios
