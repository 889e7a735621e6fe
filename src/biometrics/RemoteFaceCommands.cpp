#include "biometrics/RemoteFaceCommands.h"

#include "biometrics/ReaderControl.h"
#include "biometrics/TerminalEnrolment.h"
#include "core/Clock.h"
#include "core/log/ErrorLog.h"
#include "core/Screen.h"
#include "core/settings/SettingsArea.h"

namespace biometrics {

namespace {

const QString Procedure = QStringLiteral("ExecutaComandoFacial");

} // namespace

RemoteFaceCommands::RemoteFaceCommands(core::Screen &screen, TerminalEnrolment &enrolment,
                                       std::function<bool()> facePanelShown)
    : m_screen(screen)
    , m_enrolment(enrolment)
    , m_facePanelShown(std::move(facePanelShown))
{
    // Queued: the next command starts once the operation that ended has unwound.
    connect(&m_enrolment, &TerminalEnrolment::finished, this, &RemoteFaceCommands::runWaiting, Qt::QueuedConnection);
}

// The same command within one second is taken once, and its repeats write nothing.
void RemoteFaceCommands::ExecutaComandoFacial(const QString &comando)
{
    emptyMailbox();
    const QDateTime now = core::Clock::now();
    const QString stamp = now.toString(QStringLiteral("yyyyMMdd")) + comando + now.toString(QStringLiteral("HHmmss"));
    if (stamp == m_ultimoComandoFacial)
        return;
    m_ultimoComandoFacial = stamp;
    if (m_waiting.size() >= MaxWaiting) {
        core::logError(
            Procedure,
            QStringLiteral("%1 comandos faciais já aguardam: comando recusado: %2").arg(MaxWaiting).arg(comando));
        return;
    }
    m_waiting.enqueue(comando);
    runWaiting();
}

// The mailbox is emptied whichever road the command came by, so each command is taken once.
// One already empty is not written again; a command another program writes meanwhile stays.
void RemoteFaceCommands::emptyMailbox()
{
    using Mailbox = ReaderControl::CaixaComandoFacial;
    const QString waiting = core::GetSetting(Mailbox::Application, Mailbox::Section, Mailbox::Key);
    if (!waiting.isEmpty())
        core::SaveSettingIfUnchanged(Mailbox::Application, Mailbox::Section, Mailbox::Key, waiting, {});
}

void RemoteFaceCommands::runWaiting()
{
    while (!m_enrolment.busy() && !m_waiting.isEmpty())
        run(m_waiting.dequeue());
}

void RemoteFaceCommands::run(const QString &comando)
{
    if (m_facePanelShown && !m_facePanelShown()) {
        m_screen.MostraMensagem(QStringLiteral("COMANDO DISPONÍVEL SOMENTE PARA ACESSO FACIAL CONTROLID OU INTELBRAS"));
        return;
    }
    const QStringList fields = comando.split(QLatin1Char('|'));
    if (fields.size() != 4) {
        m_screen.MostraMensagem(QStringLiteral("COMANDO: ") + comando);
        return;
    }
    const EnrolmentTarget person{fields.at(2), fields.at(3)};
    const QString verb = fields.at(0).toUpper();
    if (verb == QLatin1String("EXCLUIR"))
        m_enrolment.ExcluirFace(person);
    else if (verb == QLatin1String("CADASTRAR"))
        m_enrolment.CadastrarDigitalFace(person);
}

} // namespace biometrics
