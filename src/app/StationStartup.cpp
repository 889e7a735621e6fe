/*
 * Carries out the start-up steps that touch the other units' fingerprint templates. Each
 * data-centre step that finds the centre without response hands the work to a background reload,
 * and the reload's loaded signal re-indexes the PINs, records the count in the station state and
 * shows it on the main window.
 */
#include "app/StationStartup.h"

#include "app/DecisionServices.h"
#include "biometrics/DataCenter.h"
#include "biometrics/Fingerprints.h"
#include "biometrics/FormCarregaDigitais.h"
#include "core/ModalSeam.h"
#include "core/settings/SettingKeys.h"

StationStartupServices::StationStartupServices(Timers timers, Reader reader, core::MainWindow &window,
                                               turnstiles::ActuarSensors &actuarSensors, turnstiles::PassoDriver &passo,
                                               OtherUnits otherUnits, std::function<void()> unload,
                                               core::StationState &state)
    : m_timers(timers)
    , m_reader(reader)
    , m_window(window)
    , m_actuarSensors(actuarSensors)
    , m_passo(passo)
    , m_otherUnits(otherUnits)
    , m_unload(std::move(unload))
    , m_state(state)
    , m_otherUnitsReload(otherUnits.dataCenter, otherUnits.fingerprints.bufferDigitaisIntegracao())
{
    // The reload is also the receiver, so the connection lasts exactly as long as the member it
    // belongs to.
    QObject::connect(
        &m_otherUnitsReload, &biometrics::OtherUnitsReload::loaded, &m_otherUnitsReload, [this](int count) {
            m_otherUnits.directory.indexPins();
            m_state.QtdeDigitaisIntegracao = count;
            m_window.setLabel(core::Screen::Label::InfoExtra, QStringLiteral("Índice do buffer = %1").arg(count));
        });
}

bool StationStartupServices::ConectaDataCenter(const core::DataCenterAccount &account)
{
    const QString caFile = core::key::DataCenterCaFile.value();
    const bool connected = m_otherUnits.dataCenter.ConectaDataCenter(account, caFile);
    // A refused connection alone does not schedule a reload; only one where the data centre gave
    // no answer does.
    if (!connected && m_otherUnits.dataCenter.semResposta())
        m_otherUnitsReload.start();
    return connected;
}

bool StationStartupServices::ExisteTabelaDigitais()
{
    const bool found = m_otherUnits.dataCenter.ExisteTabelaDigitais();
    if (!found && m_otherUnits.dataCenter.semResposta())
        m_otherUnitsReload.start();
    return found;
}

int StationStartupServices::CarregaDigitaisIntegracao()
{
    biometrics::BufferDigitaisIntegracao &buffer = m_otherUnits.fingerprints.bufferDigitaisIntegracao();
    biometrics::FormCarregaDigitais form(m_otherUnits.dataCenter, buffer, m_otherUnits.window);
    core::execModal(form);
    m_otherUnits.directory.indexPins();
    // PINs are indexed even after an incomplete load, so what did arrive is usable while the
    // reload fetches the rest; the count returned is the buffer's size at this moment.
    if (form.incompleto())
        m_otherUnitsReload.start();
    return buffer.size();
}
