#pragma once

#include "support/PseudoTerminal.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace testing_support {

// A serial device that goes away and comes back, as a USB adapter pulled and plugged again: a
// fixed path (a link in a folder of its own) to a pseudo-terminal. Once it vanished, a port
// still open on it answers EIO and the path names nothing; when it comes back the path names a
// new pseudo-terminal.
class VanishingPort
{
public:
    VanishingPort();

    // The device path the station is given; empty when no pseudo-terminal could be made.
    QString path() const { return m_path; }
    void vanish();
    // False when no new pseudo-terminal could be linked.
    bool comeBack();
    // The device's side of the line, while it is there.
    const PseudoTerminal *terminal() const { return m_terminal.get(); }

private:
    QTemporaryDir m_folder;
    QString m_path;
    std::unique_ptr<PseudoTerminal> m_terminal;
};

} // namespace testing_support
