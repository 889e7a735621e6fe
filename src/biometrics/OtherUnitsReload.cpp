/*
 * Retries loading other units' templates in the background while the data centre does not answer.
 * A single-shot timer starts each try; tryNow asks DataCenter for an asynchronous reload, and
 * finished either restarts the timer, gives up on a refusal, or swaps in a fresh buffer and emits
 * loaded.
 */
#include "biometrics/OtherUnitsReload.h"

#include "core/log/ErrorLog.h"
#include "core/log/Errors.h"
#include "core/settings/SettingKeys.h"

#include <QPointer>

namespace biometrics {

namespace {
const QString Procedure = QStringLiteral("CarregaDigitaisOutrasUnidades");
} // namespace

OtherUnitsReload::OtherUnitsReload(DataCenter &dataCenter, BufferDigitaisIntegracao &buffer)
    : m_dataCenter(dataCenter)
    , m_buffer(buffer)
{
    m_timer.setObjectName(QStringLiteral("TimerOutrasUnidades"));
    m_timer.setSingleShot(true);
    m_timer.setInterval(RetryIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &OtherUnitsReload::tryNow);
}

void OtherUnitsReload::start()
{
    // Ignored while a try is due or running, so tries never overlap.
    if (!pending())
        m_timer.start();
}

void OtherUnitsReload::tryNow()
{
    m_timer.stop(); // a try fired early is the one due
    if (m_loading)
        return;
    m_loading = true;
    // The callback may come after this object is destroyed; the QPointer makes it do nothing then.
    const QPointer<OtherUnitsReload> self(this);
    m_dataCenter.recarregaOutrasUnidades(!core::key::SkipTrainerTemplates.on(), [self](DataCenterReload reload) {
        if (self)
            self->finished(std::move(reload));
    });
}

void OtherUnitsReload::finished(DataCenterReload reload)
{
    m_loading = false;
    if (reload.failure && reload.failure->unanswered) {
        // Logged at the first failure; the server is still away.
        m_timer.start();
        return;
    }
    if (reload.failure)
        return; // the server answered: logged, and no try changes that
    // Built apart and moved in, so the live buffer is replaced in one step and never holds a
    // partial load.
    BufferDigitaisIntegracao fresh;
    for (DigitalIntegracao &entry : reload.entries)
        fresh.append(std::move(entry));
    m_buffer = std::move(fresh);
    core::logError(
        Procedure,
        QStringLiteral("Digitais de outras unidades carregadas após nova tentativa: %1").arg(m_buffer.size()),
        core::ErrorNumber::None);
    emit loaded(m_buffer.size());
}

} // namespace biometrics
