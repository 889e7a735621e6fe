#include "handoff/RawInputLog.h"

#include "core/Clock.h"
#include "core/ConfigStore.h"
#include "core/IniFile.h"

namespace handoff {

void RawInputLog::write(const QString &text) const
{
    const core::IniFile log(core::programFile(m_fileName));
    log.setValue(Section, log.freeKey(Section, core::Clock::now().toString(QStringLiteral("yyMMddHHmmss"))), text);
}

} // namespace handoff
