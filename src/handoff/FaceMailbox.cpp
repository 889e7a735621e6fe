#include "handoff/FaceMailbox.h"

#include "core/settings/ConfigStore.h"
#include "core/log/ErrorLog.h"
#include "core/Screen.h"
#include "core/settings/SettingsArea.h"
#include "core/database/SharedDatabase.h"
#include "core/TextHelpers.h"
#include "handoff/PinBox.h"

#include <QScopeGuard>
#include <QScopedValueRollback>

namespace handoff {

FaceMailbox::FaceMailbox(PinBox &pinBox, ReleaseContext &context, core::Screen &screen,
                         const core::SharedDatabase &database)
    : m_pinBox(pinBox)
    , m_context(context)
    , m_screen(screen)
    , m_database(database)
{
}

void FaceMailbox::TimerFace_Timer()
{
    // The decision yields; a tick inside it must not take the same face a second time.
    if (m_ticking)
        return;
    const QScopedValueRollback ticking(m_ticking, true);
    core::trapErrors(QStringLiteral("TimerFace_Timer"), [this] {
        const QString value = core::GetSetting(Application, Section, Key);
        if (value.isEmpty())
            return;
        if (isPersonCode(value)) {
            // A face that comes while another person is decided stays in the mailbox,
            // unanswered; a later tick takes it once that decision has ended.
            if (m_pinBox.deciding())
                return;
            const QString facesIni = m_database.PastaBancoDados() + FacesFile;
            if (core::LeIni(FacesSection, value, facesIni) == QLatin1String("SIM"))
                handOverRegistered(value);
            else
                m_screen.MostraMensagem(QStringLiteral("Reconhecimento facial sem registro\r\n") + value);
        }
        // Over the value read only: a face the program left meanwhile waits for the next tick.
        core::SaveSettingIfUnchanged(Application, Section, Key, value, Ready);
    });
}

bool FaceMailbox::isPersonCode(const QString &value)
{
    return value.size() == 6 && core::isDigitsOnly(value.mid(1));
}

void FaceMailbox::handOverRegistered(const QString &codigoPessoa)
{
    m_context.setMensagemSystemTech({QStringLiteral("RECONHECIMENTO"), QStringLiteral("FACIAL"), QString(), QString()});
    m_context.setLiberacaoBio(true);
    const auto bioDone = qScopeGuard([this] { m_context.setLiberacaoBio(false); });
    m_pinBox.handOver(codigoPessoa);
}

} // namespace handoff
