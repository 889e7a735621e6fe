/*
 * Runs one enrolment or deletion at a time: begin sets the busy flag and emits busyChanged, and
 * every path through enrol or remove ends in end(), either at once or from the device's completion
 * signal or callback, which clears the flag and emits finished. enrol tries the configured devices
 * in a fixed order: systemTech, then intelbras, then the controlId main terminal, which needs a
 * session. A cancelled target is replaced by the person picked in the dialog from askForPerson,
 * and cancelling there too ends the operation with nothing sent.
 */
#include "biometrics/TerminalEnrolment.h"

#include "biometrics/FormCadDIG.h"
#include "biometrics/controlid/ControlIdKeys.h"
#include "biometrics/controlid/ControlIdTerminals.h"
#include "biometrics/intelbras/IntelbrasCommands.h"
#include "core/log/ErrorLog.h"
#include "core/Screen.h"
#include "core/settings/SettingKeys.h"
#include "core/database/SharedDatabase.h"
#include "devices/FingerEnrolment.h"
#include "widgets/FlatCombo.h"

namespace biometrics {

TerminalEnrolment::TerminalEnrolment(core::Screen &screen, core::SharedDatabase &database, QWidget *dialogParent,
                                     int timeLimitMs)
    : m_screen(screen)
    , m_database(database)
    , m_dialogParent(dialogParent)
    , m_controlId(screen, timeLimitMs)
{
}

bool TerminalEnrolment::begin(const QString &procedure)
{
    // A request while another runs is only logged and refused, with no signal, so the running
    // operation's own end() still clears the flag.
    if (m_busy) {
        core::logError(procedure, QStringLiteral("Outra operação de cadastramento em andamento: pedido recusado"));
        return false;
    }
    m_busy = true;
    emit busyChanged(true);
    return true;
}

void TerminalEnrolment::end()
{
    m_busy = false;
    emit busyChanged(false);
    emit finished();
}

// False when no controlId devices are configured, as well as when the main terminal holds an empty
// session.
bool TerminalEnrolment::hasSession() const
{
    return m_devices.controlId && !m_devices.controlId->main().session().isEmpty();
}

void TerminalEnrolment::CadastrarDigitalFace(const EnrolmentTarget &person)
{
    if (begin(QStringLiteral("CadastrarDigitalFace")))
        enrol(person);
}

void TerminalEnrolment::ExcluirFace(const EnrolmentTarget &person)
{
    if (begin(QStringLiteral("ExcluirFace")))
        remove(person);
}

void TerminalEnrolment::enrol(const EnrolmentTarget &given)
{
    // The SystemTech terminal asks for the code itself once its reading is off.
    if (m_devices.systemTech) {
        m_devices.systemTech->CadastrarDigitalFace();
        // This path ends as soon as the call returns; nothing here waits for the device to report
        // completion.
        end();
        return;
    }
    // The intelbras path needs no session; without it, the controlId main terminal must hold one
    // before anyone is asked for.
    if (!m_devices.intelbras && !hasSession()) {
        m_screen.MostraMensagem(QStringLiteral("Sem sessão para cadastramento"));
        end();
        return;
    }
    const EnrolmentTarget person = given.cancelled() ? askForPerson(false) : given;
    if (person.cancelled()) {
        end();
        return;
    }
    if (m_devices.intelbras) {
        // Busy stays set until the device emits enrolmentFinished; the single-shot connection
        // calls end() once and does not pile up across enrolments.
        connect(m_devices.intelbras, &intelbras::IntelbrasCommands::enrolmentFinished, this, &TerminalEnrolment::end,
                Qt::SingleShotConnection);
        m_devices.intelbras->CadastraFaceIntelbras(person);
        return;
    }
    const controlid::ControlIdTerminals &terminals = *m_devices.controlId;
    // The flag is true when a second terminal has an address configured; end() runs from the
    // completion callback.
    m_controlId.enrol(terminals.main(), !terminals.second().address().isEmpty(), person, [this] { end(); });
}

void TerminalEnrolment::remove(const EnrolmentTarget &given)
{
    // Deletion is only possible on the controlId main terminal.
    if (m_devices.intelbras) {
        m_screen.MostraMensagem(QStringLiteral("Opção não disponível para modelo intelbras"));
        end();
        return;
    }
    if (!hasSession()) {
        m_screen.MostraMensagem(QStringLiteral("Sem sessão para exclusão"));
        end();
        return;
    }
    const EnrolmentTarget person = given.cancelled() ? askForPerson(true) : given;
    if (person.cancelled()) {
        end();
        return;
    }
    m_controlId.remove(m_devices.controlId->main(), person, [this] { end(); });
}

EnrolmentTarget TerminalEnrolment::askForPerson(bool deletion)
{
    FormCadDIG dialog(m_screen, m_database, m_dialogParent);
    if (deletion)
        dialog.setDeletion();
    widgets::ComboFlat14 &databases = dialog.ComboBaseDados();
    databases.Clear();
    const QString names = biometrics::key::ControlIdDatabaseNames.value();
    // With names "A;B" and the second database active, the combo holds the prompt, A and B and is
    // enabled; otherwise it holds only the main database entry and cannot be changed.
    const bool choosing = !names.isEmpty() && m_database.SegundoBancoAtivo();
    if (choosing) {
        databases.AddItem(QStringLiteral("[INDIQUE O SISTEMA]"));
        for (const QString &name : names.split(QLatin1Char(';')))
            databases.AddItem(name);
    } else {
        databases.AddItem(QStringLiteral("BANCO DE DADOS PRINCIPAL"));
    }
    databases.setListIndex(0);
    databases.setEnabled(choosing);
    return dialog.run();
}

} // namespace biometrics
