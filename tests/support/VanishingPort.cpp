/*
 * Points a fixed link, ttyCatraca in a temporary folder, at a newly made pseudo-terminal; vanish
 * deletes both, and comeBack remakes them.
 */
#include "support/VanishingPort.h"

#include <QFile>

namespace testing_support {

VanishingPort::VanishingPort()
{
    if (m_folder.isValid() && comeBack())
        m_path = m_folder.filePath(QStringLiteral("ttyCatraca"));
}

void VanishingPort::vanish()
{
    m_terminal.reset();
    QFile::remove(m_folder.filePath(QStringLiteral("ttyCatraca")));
}

bool VanishingPort::comeBack()
{
    // QFile::link refuses a name that already exists, so the old link must go first.
    vanish();
    m_terminal = std::make_unique<PseudoTerminal>();
    return !m_terminal->path().isEmpty()
           && QFile::link(m_terminal->path(), m_folder.filePath(QStringLiteral("ttyCatraca")));
}

} // namespace testing_support
