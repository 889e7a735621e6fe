/*
 * Keeps, for each person code, whether that person is inside, in an INI file named after the given
 * day. Each call reads or writes that file directly through LeIni and GravaIni.
 */
#include "handoff/ParityFile.h"

#include "core/Clock.h"
#include "core/settings/ConfigStore.h"

namespace handoff {

namespace {

const QString Inside = QStringLiteral("SIM");

} // namespace

ParityFile::ParityFile(const QDate &day)
    : m_path(core::programFile(QStringLiteral("paridade_") + day.toString(QStringLiteral("ddMMyyyy"))
                               + QStringLiteral(".ini")))
{
}

ParityFile ParityFile::today()
{
    return ParityFile(core::Clock::today());
}

bool ParityFile::isInside(const QString &personCode) const
{
    return core::LeIni(Section, personCode, m_path) == Inside;
}

void ParityFile::setInside(const QString &personCode, bool inside) const
{
    // Leaving writes an empty value rather than removing the key, and an empty value never equals
    // "SIM".
    core::GravaIni(Section, personCode, inside ? Inside : QString(), m_path);
}

} // namespace handoff
