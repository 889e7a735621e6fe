/*
 * Turns the fingerprint control's events into identifications. Liga_Leitor starts the engine and
 * applies the threshold and display colours, and plug and unplug events start or stop only the
 * sensors that pass the id checks. Each image goes through GrFingerXCtrl1_ImageAcquired, which
 * blocks or admits it, extracts its template and passes it to FingerprintIdentification. A
 * sensor's found code is blinked by TimerAchei and handed to the PIN box, while a terminal's image
 * only clears its pending flag. m_leituraEmAndamento is the shared gate: set when an image is
 * admitted, cleared by endReading, handOff or recoverFromError. A handler that throws ends in
 * recoverFromError, which restarts the engine.
 */
#include "biometrics/FingerprintCapture.h"

#include "biometrics/EngineState.h"
#include "biometrics/FingerprintControl.h"
#include "biometrics/FingerprintIdentification.h"
#include "biometrics/Fingerprints.h"
#include "core/Clock.h"
#include "core/log/ErrorLog.h"
#include "core/window/MainWindow.h"
#include "core/settings/SettingKeys.h"
#include "core/StationState.h"
#include "core/TextHelpers.h"
#include "decision/DecisionTexts.h"
#include "decision/Services.h"
#include "handoff/PinBox.h"
#include "handoff/ReleaseContext.h"

#include <QCoreApplication>
#include <QLabel>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <algorithm>
#include <climits>
#include <exception>
#include <optional>

namespace biometrics {

namespace {

using core::Screen;

QString description(const std::exception &error)
{
    return QString::fromLocal8Bit(error.what());
}

// Runs a handler, writing its error-log line when it fails; false then.
template<typename Handler>
bool trapped(const char *procedure, Handler &&handler)
{
    // Both kinds of exception are logged under the procedure's name and swallowed, so no handler
    // lets one reach the control's signal or the timer.
    try {
        handler();
        return true;
    } catch (const std::exception &error) {
        core::logError(QString::fromLatin1(procedure), description(error));
    } catch (...) {
        core::logError(QString::fromLatin1(procedure), QStringLiteral("falha desconhecida"));
    }
    return false;
}

// The threshold of "Rigidez de identificação": a number rounded to a whole one, 32 otherwise.
int configuredThreshold()
{
    bool numeric = false;
    // E.g. " 40.6" trims to "40.6" and rounds to 41, while an empty or non-numeric value gives 32;
    // the clamp keeps a value such as 1e12 inside int before the cast.
    const double value = core::key::IdentificationThreshold.value().trimmed().toDouble(&numeric);
    if (!numeric)
        return FingerprintCapture::DefaultThreshold;
    return int(std::clamp(qRound64(value), qint64(INT_MIN), qint64(INT_MAX)));
}

// Red, green, blue, green, red, green: plain and matched endings, bifurcations and directions.
constexpr std::array<int, 6> DisplayColourValues = {255, 65280, 16711680, 65280, 255, 65280};

} // namespace

FingerprintCapture::FingerprintCapture(Parts parts) : m_parts(std::move(parts))
{
    m_timerAchei.setObjectName(QStringLiteral("TimerAchei"));
    // The timer starts only in sensorIdentified; at 20 ms a tick, stage 5 (the hand-off) falls on
    // the sixth tick, about 120 ms after the start.
    m_timerAchei.setInterval(TimerAcheiMs);
    connect(&m_timerAchei, &QTimer::timeout, this, &FingerprintCapture::TimerAchei_Timer);
    FingerprintControl &sensors = m_parts.control;
    connect(&sensors, &FingerprintControl::SensorPlug, this, &FingerprintCapture::GrFingerXCtrl1_SensorPlug);
    connect(&sensors, &FingerprintControl::SensorUnplug, this, &FingerprintCapture::GrFingerXCtrl1_SensorUnplug);
    connect(&sensors, &FingerprintControl::FingerDown, this, &FingerprintCapture::GrFingerXCtrl1_FingerDown);
    connect(&sensors, &FingerprintControl::FingerUp, this, &FingerprintCapture::GrFingerXCtrl1_FingerUp);
    connect(&sensors, &FingerprintControl::ImageAcquired, this, &FingerprintCapture::GrFingerXCtrl1_ImageAcquired);
    connect(&sensors, &FingerprintControl::SensorError, this, &FingerprintCapture::GrFingerXCtrl1_SensorError);
}

void FingerprintCapture::Liga_Leitor()
{
    trapped("Liga_Leitor", [this] {
        // LeitorLigado is raised before the start and lowered again only when the start failed.
        m_parts.state.LeitorLigado = true;
        m_idLeitorIdentificacao = core::key::IdentificationSensor.value().trimmed();
        const int started = m_parts.fingerprints.InitializeGrFinger();
        if (started < 0) {
            // The watch tries again; one line for a run of failures.
            m_parts.state.LeitorLigado = false;
            m_parts.window.setLabel(Screen::Label::Leitor, Fingerprints::TextoErro(started));
            // The error text and log line come only for the first failure of a run:
            // m_lastFailedStart is still invalid then and is cleared again only by a successful
            // start, so later retries just refresh the label and the time.
            if (!m_lastFailedStart.isValid()) {
                m_parts.fingerprints.TextoErroGrFinger(started);
                core::logError(QStringLiteral("Liga_Leitor"), Fingerprints::TextoErro(started), started);
            }
            m_lastFailedStart = core::Clock::now();
            return;
        }
        m_lastFailedStart = {};
        m_parts.fingerprints.RegistraEventoLeitor(QStringLiteral("**Sensor inicializado**"));
        // Applied after every successful start, including the restart in recoverFromError, so the
        // engine never runs on its own defaults.
        applyThresholdAndColours();
    });
}

void FingerprintCapture::applyThresholdAndColours()
{
    const int threshold = configuredThreshold();
    const int set = m_parts.control.ParametrosIdentificacao(threshold, RotationTolerance);
    // A negative result means the control refused the threshold; the RIG label and the colours are
    // then left as they were.
    if (set < 0) {
        core::logError(QStringLiteral("Liga_Leitor"),
                       QStringLiteral("rigidez de identificação fora dos limites {%1}").arg(threshold), set);
        return;
    }
    // E.g. a threshold of 32 shows "RIG: 32, 180º".
    m_parts.window.lblRig()->setText(QStringLiteral("RIG: %1, %2º").arg(threshold).arg(RotationTolerance));
    m_parts.control.CoresDisplay(DisplayColourValues);
}

bool FingerprintCapture::Extrair_Biometria()
{
    bool extracted = false;
    trapped("Extrair_Biometria", [this, &extracted] {
        static const QStringList qualities = {QStringLiteral("BAIXA"), QStringLiteral("MÉDIA"), QStringLiteral("ALTA")};
        const int result = m_parts.fingerprints.ExtractTemplate();
        // Results 0 to 2 name the quality in the event log; any other non-negative result logs
        // nothing but still counts as extracted.
        if (result >= 0 && result < qualities.size())
            m_parts.fingerprints.RegistraEventoLeitor(
                QStringLiteral("Evento: template extraido [%1].").arg(qualities.at(result)));
        if (result < 0) {
            m_parts.fingerprints.TextoErroGrFinger(result);
            return;
        }
        m_parts.fingerprints.PrintBiometricDisplay(-1);
        extracted = true;
    });
    return extracted;
}

bool FingerprintCapture::refusedId(const QString &id) const
{
    // With no configured sensor every id passes; otherwise case and surrounding spaces are
    // ignored, e.g. " s1 " matches "S1".
    return !m_idLeitorIdentificacao.isEmpty() && m_idLeitorIdentificacao.trimmed().toUpper() != id.trimmed().toUpper();
}

void FingerprintCapture::GrFingerXCtrl1_SensorPlug(const QString &id)
{
    trapped("GrFingerXCtrl1_SensorPlug", [this, &id] {
        // With that setting on, the configured id is not checked and any id starting with F, in
        // either case, is accepted.
        const bool refused =
            core::key::FutronicOnly.on() ? !id.trimmed().toUpper().startsWith(QLatin1Char('F')) : refusedId(id);
        if (refused) {
            m_parts.fingerprints.RegistraEventoLeitor(QStringLiteral("Sensor: %1. Recusado.").arg(id));
            return;
        }
        // Each accepted plug appends its id in brackets to the reader label, so two plugged
        // sensors show both.
        m_parts.window.setLabel(Screen::Label::Leitor,
                                m_parts.window.label(Screen::Label::Leitor) + QStringLiteral("[%1]").arg(id));
        m_parts.fingerprints.RegistraEventoLeitor(QStringLiteral("Sensor: %1. Event: Plugged.").arg(id));
        m_parts.control.IniciaSensor(id);
    });
}

void FingerprintCapture::GrFingerXCtrl1_SensorUnplug(const QString &id)
{
    trapped("GrFingerXCtrl1_SensorUnplug", [this, &id] {
        // Unplugging checks the configured id alone, not the F rule used on plugging.
        if (refusedId(id)) {
            m_parts.fingerprints.RegistraEventoLeitor(QStringLiteral("Sensor: %1. Recusado.").arg(id));
            return;
        }
        m_parts.fingerprints.RegistraEventoLeitor(QStringLiteral("Sensor: %1. Event: Unplugged.").arg(id));
        m_parts.control.ParaSensor(id);
    });
}

void FingerprintCapture::GrFingerXCtrl1_FingerDown(const QString &)
{
    m_parts.fingerprints.fingerTouched();
}

void FingerprintCapture::GrFingerXCtrl1_FingerUp(const QString &)
{
    trapped("GrFingerXCtrl1_FingerUp", [this] {
        m_parts.fingerprints.fingerTouched();
        m_parts.fingerprints.RegistraEventoLeitor(QStringLiteral("Evento: dedo removido."));
    });
}

void FingerprintCapture::GrFingerXCtrl1_SensorError(const QString &id, int code)
{
    m_parts.fingerprints.RegistraEventoLeitor(QStringLiteral("Sensor: %1. %2").arg(id, Fingerprints::TextoErro(code)));
    core::logError(QStringLiteral("GrFingerXCtrl1_SensorError"), QStringLiteral("sensor %1").arg(id), code);
}

// A terminal's image comes through the control's file load; any other is the PC's sensor's.
void FingerprintCapture::GrFingerXCtrl1_ImageAcquired(const QString &id, const engine::FingerImage &image)
{
    // Only the control's file load reports FileSensorId, which is how a terminal's image is told
    // apart.
    const bool terminal = id == FingerprintControl::FileSensorId;
    // A terminal's image leaves the sensor's reading as it found it.
    std::optional<QScopedValueRollback<bool>> sensorReading;
    // The rollback restores m_leituraEmAndamento when this handler returns, so the terminal path's
    // setting it to true below, or endReading's clearing it, never changes the sensor's reading.
    if (terminal)
        sensorReading.emplace(m_leituraEmAndamento);
    const bool handled = trapped("GrFingerXCtrl1_ImageAcquired", [&] {
        // One identification at a time: the sensor's finger is refused where the person sees
        // it, a terminal's image is answered at once.
        const bool searching = m_parts.identification.searching();
        if (!terminal) {
            // The background is shown even for a reading that is then blocked.
            m_parts.window.imgFundo()->setVisible(true);
            // A sensor image is refused while a reading is under way, while a search runs, or
            // within the restriction time; acceptedByTime is asked last, so it records no time for
            // an image already refused.
            if (m_leituraEmAndamento || searching || !acceptedByTime()) {
                blockReading();
                return;
            }
        } else if (searching) {
            refuseTerminalImage();
            return;
        }
        m_leituraEmAndamento = true;
        m_parts.window.lblAguarde()->setVisible(true);
        const QString consultando = QStringLiteral("Consultando digital, aguarde...");
        // Kept in the form core::upper gives, so that laterScreenShown can tell whether a later
        // screen replaced this message.
        if (!terminal)
            m_readingShown = core::upper(consultando);
        m_parts.window.MostraMensagem(consultando);
        // Lets the message and the waiting label be drawn before extraction and identification run
        // on this thread.
        QCoreApplication::processEvents();

        m_parts.state.ImagemAtual = image;
        m_parts.fingerprints.RegistraEventoLeitor(QStringLiteral("Evento: imagem capturada."));
        const bool extracted = Extrair_Biometria();
        // A terminal image whose extraction failed is answered NaoIdentificado at once but still
        // goes on to identification.
        if (!extracted && terminal)
            m_parts.state.setRetornoIdentificacaoImagem(EngineState::NaoIdentificado);

        QLabel *avisoL = m_parts.window.lblAvisoL();
        // While lblAvisoL is shown, the image only names the enrolment sensor: it is stored in
        // SENSOR_DE_CADASTRO upper-cased, the reading ends, and nothing is identified.
        if (!avisoL->isHidden()) {
            avisoL->hide();
            m_parts.state.SENSOR_DE_CADASTRO = id.toUpper();
            m_parts.window.MostraMensagem(QStringLiteral("Leitor de cadastro configurado\r\n") + id.toUpper(),
                                          QStringLiteral("33023"));
            endReading();
            return;
        }
        if (terminal)
            identifyTerminalImage();
        else
            identifySensorImage(extracted);
    });
    // Whatever threw, the engine is restarted and the reading ended, so the next finger is read.
    if (!handled)
        recoverFromError();
}

// "Restringir leitura biométrica (em segundos)": a reading within that many seconds after the
// last accepted one is blocked. A clock set back blocks nothing.
bool FingerprintCapture::acceptedByTime()
{
    core::StationState &station = m_parts.station;
    bool numeric = false;
    // E.g. "5" blocks a reading less than 5000 ms after the last accepted one; an empty or
    // non-numeric value accepts every reading and records no time.
    const double seconds = station.RestringirLeituraSegundos.trimmed().toDouble(&numeric);
    if (!numeric)
        return true;
    const QDateTime now = core::Clock::now();
    if (station.UltimaLeituraAceita.isValid()) {
        const qint64 elapsedMs = station.UltimaLeituraAceita.msecsTo(now);
        if (elapsedMs >= 0 && double(elapsedMs) < seconds * 1000)
            return false;
    }
    // Only an accepted reading resets the time, so a run of blocked readings does not lengthen the
    // wait.
    station.UltimaLeituraAceita = now;
    return true;
}

// A terminal's image is answered by its own server: it is never ended here.
void FingerprintCapture::blockReading()
{
    m_parts.window.showLblNegada();
    QCoreApplication::processEvents();
}

void FingerprintCapture::refuseTerminalImage()
{
    core::logError(QStringLiteral("GrFingerXCtrl1_ImageAcquired"),
                   QStringLiteral("imagem do terminal recusada: outra digital em identificação"));
    m_parts.state.setRetornoIdentificacaoImagem(EngineState::NaoIdentificado);
    // The terminal is answered NaoIdentificado through the identified signal; m_leituraEmAndamento
    // is not touched, so a sensor reading under way goes on.
    m_parts.state.identificationEnded(FingerprintIdentification::NaoEncontrado);
}

// The sensor's reading, if one is under way, stays as it is.
void FingerprintCapture::identifyTerminalImage()
{
    // The result and score are not used here; the callback only clears the pending flag, redraws
    // the display and hides the waiting label.
    m_parts.identification.Identify([this](const QString &, int) {
        const bool handled = trapped("GrFingerXCtrl1_ImageAcquired", [this] {
            m_parts.state.ImagemControlIDPendente = false;
            m_parts.fingerprints.PrintBiometricDisplay(0);
            m_parts.window.lblAguarde()->setVisible(false);
        });
        if (!handled)
            recoverFromError();
    });
}

void FingerprintCapture::identifySensorImage(bool extracted)
{
    // A failed extraction skips the search and is handled as not found with a score of 0.
    if (!extracted) {
        sensorIdentified(FingerprintIdentification::NaoEncontrado, 0);
        return;
    }
    m_parts.identification.Identify(
        [this](const QString &result, int score) {
            const bool handled =
                trapped("GrFingerXCtrl1_ImageAcquired", [&] { sensorIdentified(result, score); });
            if (!handled)
                recoverFromError();
        },
        true);
}

void FingerprintCapture::sensorIdentified(const QString &result, int score)
{
    // Achei needs no blink or hand-off: the reading simply ends.
    if (result == FingerprintIdentification::Achei) {
        endReading();
        return;
    }
    m_parts.window.lblScore()->setText(QString::number(score));
    // An invalid template is shown and handled like a finger not found.
    if (result == FingerprintIdentification::NaoEncontrado || result == FingerprintIdentification::TemplateInvalido) {
        notFound();
        return;
    }
    m_parts.window.MostraMensagem(QStringLiteral("Identificado : ") + result);
    QCoreApplication::processEvents();
    // The blink starts from stage 0 with the found code kept; the reading stays under way until
    // handOff ends it.
    m_etapaExibicao = 0;
    m_codigoIdentificado = result;
    m_timerAchei.start();
}

void FingerprintCapture::notFound()
{
    QCoreApplication::processEvents();
    endReading();
    // Only when the Flag label reads "L" is an unknown finger let through as ACESSO LIVRE;
    // otherwise the not-found message shows unless a later decision's screen is already up.
    if (m_parts.window.label(Screen::Label::Flag) != QLatin1String("L")) {
        if (!laterScreenShown())
            m_parts.window.MostraMensagem(QStringLiteral("Digital não encontrada, tente novamente!"));
        return;
    }
    m_parts.window.MostraMensagem(QStringLiteral("ACESSO LIVRE"));
    QCoreApplication::processEvents();
    // The row records a release that reached a turnstile.
    if (m_parts.release.LiberaAcesso({}, false))
        m_parts.history.GravaHistorico(QStringLiteral("Acesso LIVRE"), {}, {}, {});
    else
        m_parts.window.MostraMensagem(decision::CatracaNaoLiberada);
}

// A decision ran while the finger was searched (a PIN, a card): its screen stays.
bool FingerprintCapture::laterScreenShown() const
{
    // A PIN box still deciding counts as a later screen, whatever message is shown.
    if (m_parts.pinBox.deciding())
        return true;
    const QString shown = m_parts.window.mensagem();
    // An empty message, or the one this reading put up, means nothing has replaced it.
    return !shown.isEmpty() && shown != m_readingShown;
}

void FingerprintCapture::TimerAchei_Timer()
{
    trapped("TimerAchei_Timer", [this] {
        // handOffTick is asked before the stage advances, so a tick that waits on the PIN box
        // leaves the stage where it was and the same hand-off is tried again on the next tick.
        const bool hidePicture = core::key::HideFingerprintImage.on();
        // The found code waits for another person's decision to end, and the next tick tries
        // again: it is decided right after.
        if (handOffTick(hidePicture) && m_parts.pinBox.deciding())
            return;
        // Post-increment: the first tick handles stage 0, the next stage 1, and so on.
        const int etapa = m_etapaExibicao++;
        // With the picture hidden there is no blink: the first tick stops the timer, shows the
        // small picture and hands the code over.
        if (hidePicture) {
            m_timerAchei.stop();
            m_parts.window.MostraMensagem(QStringLiteral("Aguarde..."));
            m_parts.window.imgFundo()->setVisible(true);
            QLabel *img = m_parts.window.img();
            img->setPixmap(m_parts.window.imgMini()->pixmap());
            img->show();
            m_parts.window.lblAguarde()->setVisible(false);
            handOff();
            return;
        }
        switch (etapa) {
        case 0:
            m_parts.window.MostraMensagem(QStringLiteral("Aguarde..."));
            m_parts.fingerprints.PrintBiometricDisplay(0);
            // With SemBeepIdentificacao the blink is skipped and the code is handed over on stage
            // 0.
            if (m_parts.station.SemBeepIdentificacao) {
                m_timerAchei.stop();
                m_parts.window.lblAguarde()->setVisible(false);
                handOff();
            }
            break;
        case 1:
        case 3:
            // Odd stages draw the display with -1 and even ones with 0, giving the blink before
            // stage 5.
            m_parts.fingerprints.PrintBiometricDisplay(-1);
            break;
        case 2:
        case 4:
            m_parts.fingerprints.PrintBiometricDisplay(0);
            break;
        // The timer is stopped here, so no stage after 5 is ever reached.
        case HandOffTick:
            m_timerAchei.stop();
            handOff();
            m_parts.window.lblAguarde()->setVisible(false);
            break;
        }
    });
}

bool FingerprintCapture::handOffTick(bool hidePicture) const
{
    // E.g. with neither setting only stage 5 hands off; with SemBeepIdentificacao stage 0 does;
    // with the picture hidden every tick does.
    return hidePicture || m_etapaExibicao == HandOffTick
           || (m_etapaExibicao == 0 && m_parts.station.SemBeepIdentificacao);
}

// The found code through the PIN box; the decision has ended when it returns.
void FingerprintCapture::handOff()
{
    // The guards run when handOver returns or throws, in reverse order: LiberacaoBio is cleared
    // first, then the reading ends.
    const auto ended = qScopeGuard([this] { m_leituraEmAndamento = false; });
    m_parts.context.setLiberacaoBio(true);
    const auto bioDone = qScopeGuard([this] { m_parts.context.setLiberacaoBio(false); });
    m_parts.pinBox.handOver(m_codigoIdentificado);
}

void FingerprintCapture::endReading()
{
    m_parts.window.lblAguarde()->setVisible(false);
    m_leituraEmAndamento = false;
}

// The engine started afresh with its threshold and colours; the reading ends, so the next
// finger is read.
void FingerprintCapture::recoverFromError()
{
    trapped("GrFingerXCtrl1_ImageAcquired", [this] {
        // The reading, the blink and the waiting screen are all cleared before the engine is
        // finalized and started again.
        m_leituraEmAndamento = false;
        m_timerAchei.stop();
        m_parts.window.imgFundo()->setVisible(false);
        m_parts.window.lblAguarde()->setVisible(false);
        m_parts.fingerprints.FinalizeGrFinger();
        // Liga_Leitor traps its own errors, so a failed restart is logged under Liga_Leitor and
        // leaves LeitorLigado false.
        Liga_Leitor();
    });
}

} // namespace biometrics
