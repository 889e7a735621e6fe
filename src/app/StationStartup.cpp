#include "app/StationStartup.h"

#include "app/DecisionServices.h"
#include "biometrics/DataCenter.h"
#include "biometrics/Fingerprints.h"
#include "biometrics/FormCarregaDigitais.h"
#include "core/ModalSeam.h"
#include "core/settings/SettingKeys.h"

bool StationStartupServices::ConectaDataCenter(const core::DataCenterAccount &account)
{
    const QString caFile = core::key::DataCenterCaFile.value();
    return m_otherUnits.dataCenter.ConectaDataCenter(account, caFile);
}

bool StationStartupServices::ExisteTabelaDigitais()
{
    return m_otherUnits.dataCenter.ExisteTabelaDigitais();
}

int StationStartupServices::CarregaDigitaisIntegracao()
{
    biometrics::BufferDigitaisIntegracao &buffer = m_otherUnits.fingerprints.bufferDigitaisIntegracao();
    biometrics::FormCarregaDigitais form(m_otherUnits.dataCenter, buffer, m_otherUnits.window);
    core::execModal(form);
    m_otherUnits.directory.indexPins();
    return buffer.size();
}
