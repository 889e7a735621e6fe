/*
 * Turns the access in progress into a release request and, while holding the station's release
 * turn, runs it through a fixed list of steps: each plugged device family and a few in-house
 * actions. Device steps and the serial pulse count the ways to the turnstile and how many of them
 * were reached; when there are none, the release file becomes the way. Only a release that reached
 * something, or had nothing to reach, goes on to the signal steps and the listener. Each step is
 * trapped, so one failure does not stop the next.
 */
#include "handoff/ReleaseDispatch.h"

#include "core/AccessTurn.h"
#include "core/Clock.h"
#include "core/NetworkProbe.h"
#include "core/Screen.h"
#include "core/SerialLine.h"
#include "core/TextHelpers.h"
#include "core/Windows1252.h"
#include "core/log/ErrorLog.h"
#include "core/log/Errors.h"
#include "core/settings/ConfigStore.h"
#include "core/settings/SettingKeys.h"
#include "core/settings/SettingsArea.h"
#include "core/startup/StartupSupport.h"
#include "handoff/ParityFile.h"
#include "handoff/ReleaseTimers.h"
#include "handoff/SerialPulse.h"

#include <QDebug>
#include <QFile>
#include <QProcess>

namespace handoff {

namespace {

const QString Avulso = QStringLiteral("AVULSO");
const QString LiberaAcessoName = QStringLiteral("LiberaAcesso");

// The settings choose a serial way to the turnstile: a mode of their own, or a port that names a device.
bool drivesSerialTurnstile(const SerialTurnstileSettings &settings)
{
    // True when any serial mode is chosen or the turnstile port resolves to a device path;
    // pulseSerialLine counts the serial line as a way to the turnstile only then.
    return settings.actuarSerial || settings.keypadDrivesTurnstile() || settings.tecnibraSerial
           || settings.logicaInvertida || !core::serialDevicePath(settings.portaCatraca).isEmpty();
}

ReleaseContext::DisplayLines fitted(ReleaseContext::DisplayLines lines)
{
    // Each line is trimmed, run through AlinhaTexto at width 16 aligned left, then stripped of
    // accents for the turnstile display.
    for (QString &line : lines)
        line = core::RemoverAcentos(core::AlinhaTexto(line.trimmed(), 16, core::AlignLeft));
    return lines;
}

} // namespace

ReleaseSettings ReleaseSettings::read()
{
    ReleaseSettings settings;
    settings.arquivoLiberacao = core::key::ReleaseFile.value().trimmed();
    settings.aplicativoViaRegistro = core::key::CardProgram.value().trimmed();
    settings.pulsoContinuo = core::key::ContinuousPulse.on();
    return settings;
}

// The steps run in this order on every release; an entry with a family goes through releaseDevice
// and counts toward reach, and an entry without one calls its member function, which may count on
// its own.
const ReleaseDispatch::Block ReleaseDispatch::TurnstileBlocks[] = {
    {"Intelbras", DeviceFamily::Intelbras, nullptr},
    {"Control iD", DeviceFamily::ControlId, nullptr},
    {"Toletus", DeviceFamily::Toletus, nullptr},
    {"PASSO", DeviceFamily::Passo, nullptr},
    {"Tupã", DeviceFamily::Tupa, nullptr},
    {"PIN box", std::nullopt, &ReleaseDispatch::emptyPinBox},
    {"Tecnibra", DeviceFamily::Tecnibra, nullptr},
    {"Topdata", DeviceFamily::Topdata, nullptr},
    {"Actuar", DeviceFamily::Actuar, nullptr},
    {"IgnorarPulso", std::nullopt, &ReleaseDispatch::ignoreOwnPulse},
    {"Henry", DeviceFamily::Henry, nullptr},
    {"SystemTech", DeviceFamily::SystemTech, nullptr},
    {"serial pulse", std::nullopt, &ReleaseDispatch::pulseSerialLine},
};

// The signals run only after a release that reached the turnstile or had no way to reach it; each
// sees the Reach filled by the turnstile steps.
const ReleaseDispatch::Block ReleaseDispatch::Signals[] = {
    {"KOLVAR-MG", std::nullopt, &ReleaseDispatch::startCompanionProgram},
    {"Wiegand", std::nullopt, &ReleaseDispatch::answerCardReader},
    {"release file", std::nullopt, &ReleaseDispatch::signalReleaseFile},
    {"card program", std::nullopt, &ReleaseDispatch::answerCardProgram},
};

ReleaseDispatch::ReleaseDispatch(ReleaseSettings settings, ReleaseContext &context, core::Screen &screen,
                                 ReleaseTimers &timers, SerialPulse &serialPulse)
    : m_settings(std::move(settings))
    , m_context(context)
    , m_screen(screen)
    , m_timers(timers)
    , m_serialPulse(serialPulse)
{
}

void ReleaseDispatch::plug(DeviceFamily family, ReleaseTarget *device)
{
    // Plugging null unplugs the family, so later releases skip it.
    if (device)
        m_devices.insert(family, device);
    else
        m_devices.remove(family);
}

bool ReleaseDispatch::configured(DeviceFamily family) const
{
    return m_devices.contains(family);
}

bool ReleaseDispatch::LiberaAcesso(const QString &textoLiberacao, bool semRespostaControlID)
{
    // Returns false, touching no device, when another release holds the turn.
    return inTurn([&] { return dispatch(request(textoLiberacao, false, semRespostaControlID)); });
}

bool ReleaseDispatch::releaseManually(bool semRespostaControlID)
{
    return inTurn([&] { return dispatch(request({}, true, semRespostaControlID)); });
}

bool ReleaseDispatch::releaseAlone(DeviceFamily family)
{
    ReleaseTarget *device = m_devices.value(family);
    if (!device)
        return false;
    // Only this device is released: no other step, signal, listener or release timer runs, and the
    // result is whether its release call returned without an error.
    return inTurn([&] {
        const ReleaseRequest manual = request({}, true, false);
        return core::trapErrors(LiberaAcessoName, QStringLiteral("manual release"), [&] { device->release(manual); });
    });
}

bool ReleaseDispatch::inTurn(const std::function<bool()> &release)
{
    // m_turn must be set before any release; the hold lives until this function returns, so it
    // covers the whole release.
    const std::optional<core::AccessTurn::Hold> held = m_turn->holdForRelease();
    if (!held) {
        core::logError(LiberaAcessoName, QStringLiteral("Liberação recusada: outra liberação em andamento"));
        return false;
    }
    return release();
}

void ReleaseDispatch::deny(DeviceFamily family, const QString &texto)
{
    ReleaseTarget *device = m_devices.value(family);
    if (!device)
        return;
    // The denial carries the context's lines fitted but without the ACESSO LIBERADO default, and
    // they are not written back to the context.
    ReleaseRequest denial;
    denial.personCode = m_context.codigoPessoaAtual();
    denial.kind = ReleaseRequest::kindOf(denial.personCode);
    denial.displayLines = fitted(m_context.mensagemCatraca());
    denial.text = texto;
    core::trapErrors("AvisoAcessoNegado", "deny", [&] { device->deny(denial); });
}

ReleaseContext::DisplayLines ReleaseDispatch::fittedDisplayLines(ReleaseContext::DisplayLines lines)
{
    // Two empty lines become ACESSO and LIBERADO; one empty line beside a filled one stays empty.
    if (lines[0].isEmpty() && lines[1].isEmpty())
        lines = {QStringLiteral("ACESSO"), QStringLiteral("LIBERADO")};
    return fitted(lines);
}

ReleaseRequest ReleaseDispatch::request(const QString &text, bool manual, bool semRespostaControlID)
{
    ReleaseRequest request;
    const QString code = m_context.codigoPessoaAtual();
    // An access without a person code is released as AVULSO, and its kind follows from that code.
    request.personCode = code.isEmpty() ? Avulso : code;
    request.kind = ReleaseRequest::kindOf(request.personCode);
    // The direction is Exit when today's parity file counts the person as inside, and Entry
    // otherwise.
    request.direction = ParityFile::today().isInside(request.personCode) ? ReleaseRequest::Direction::Exit
                                                                         : ReleaseRequest::Direction::Entry;
    request.displayLines = fittedDisplayLines(m_context.mensagemCatraca());
    // Writing the fitted lines back keeps the context showing what the devices were sent.
    m_context.setMensagemCatraca(request.displayLines);
    request.text = text;
    request.manual = manual;
    request.semRespostaControlID = semRespostaControlID;
    return request;
}

bool ReleaseDispatch::dispatch(const ReleaseRequest &request)
{
    Reach reach;
    for (const Block &block : TurnstileBlocks) {
        if (block.family)
            releaseDevice(block.name, *block.family, request, reach);
        else
            core::trapErrors(LiberaAcessoName, block.name, [&] { (this->*block.run)(request, reach); });
    }
    // Without a line or a device, the program that reads the release file opens the way.
    if (reach.paths == 0 && !m_settings.arquivoLiberacao.isEmpty()) {
        // Marking the file as the way stops signalReleaseFile from writing it a second time in the
        // same dispatch.
        reach.releaseFileIsPath = true;
        ++reach.paths;
        // writeReleaseFile throws on failure, which the trap turns into false, so a failed write
        // leaves reached at zero.
        if (core::trapErrors(LiberaAcessoName, QStringLiteral("release file"), [this] { writeReleaseFile(); }))
            ++reach.reached;
    }
    // Nothing configured to reach: nothing could fail either.
    const bool reached = reach.paths == 0 || reach.reached > 0;
    // Two plugged devices of which one throws give paths 2 and reached 1, so the signals still
    // run; if both throw, reached is 0 and the call returns false.
    if (reached) {
        for (const Block &signal : Signals)
            core::trapErrors(LiberaAcessoName, signal.name, [&] { (this->*signal.run)(request, reach); });
        if (m_listener)
            m_listener(reach.devices);
    }
    // The release timers start whether or not anything was reached.
    core::trapErrors(LiberaAcessoName, QStringLiteral("release timers"), [this] { startReleaseTimers(); });
    return reached;
}

void ReleaseDispatch::releaseDevice(const char *name, DeviceFamily family, const ReleaseRequest &request, Reach &reach)
{
    // The external release leaves the Control iD terminals out altogether.
    if (family == DeviceFamily::ControlId && request.semRespostaControlID)
        return;
    ReleaseTarget *device = m_devices.value(family);
    if (!device)
        return;
    // A plugged device counts as a way before its call, so one that throws counts as a way not
    // reached.
    ++reach.paths;
    if (core::trapErrors(LiberaAcessoName, QString::fromUtf8(name), [&] { device->release(request); })) {
        ++reach.reached;
        // Only devices whose release returned without an error are reported to the listener.
        reach.devices.append(device);
    }
}

void ReleaseDispatch::emptyPinBox(const ReleaseRequest &, Reach &)
{
    m_context.clearPinBox();
}

void ReleaseDispatch::startCompanionProgram(const ReleaseRequest &, Reach &)
{
    const QString program = core::localPath(core::key::KolvarProgram.value());
    if (program.isEmpty())
        return;
    // A program that fails to start only draws a warning; it does not count against the release.
    if (!QProcess::startDetached(program, {}))
        qWarning().noquote() << "LiberaAcesso: could not start" << program;
}

void ReleaseDispatch::answerCardReader(const ReleaseRequest &, Reach &)
{
    // Nothing is sent unless the Wiegand reader is open and a WiegandAnswer is set.
    if (!m_cardReader || !m_cardReader->isOpen())
        return;
    const QString answer = core::key::WiegandAnswer.value();
    if (answer.isEmpty())
        return;
    m_screen.setLabel(core::Screen::Label::InfoExtra, QStringLiteral("Acionamento {") + answer
                                                          + QStringLiteral("} na porta COM") + m_cardReader->port());
    m_cardReader->write(core::toWindows1252(answer));
}

void ReleaseDispatch::signalReleaseFile(const ReleaseRequest &, Reach &reach)
{
    // Here the file is a signal beside a device that opened the way; when the file was itself the
    // way, dispatch has already written it.
    if (!m_settings.arquivoLiberacao.isEmpty() && !reach.releaseFileIsPath)
        writeReleaseFile();
}

void ReleaseDispatch::writeReleaseFile()
{
    QFile file(core::localPath(m_settings.arquivoLiberacao));
    // LIBERA plus CR LF is 8 bytes, so a short write fails just as an open or flush failure does,
    // and throws a setting error naming the release-file key.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write("LIBERA\r\n") != 8 || !file.flush())
        throw core::startup::settingError(
            core::ErrorNumber::None,
            QStringLiteral("Falha na gravação do arquivo de liberação %1: %2").arg(file.fileName(), file.errorString()),
            core::key::ReleaseFile);
}

void ReleaseDispatch::ignoreOwnPulse(const ReleaseRequest &, Reach &)
{
    m_timers.setIgnorarPulso(true);
}

// The card program's "RETORNO" answers its own cards only (its mailbox gives it); a release of a
// finger, a face, the toolbar or a remote request tells it "BIO".
void ReleaseDispatch::answerCardProgram(const ReleaseRequest &, Reach &)
{
    // Acts only when a card program is configured and the release is marked as bio; the card
    // program's own cards are answered through its mailbox instead.
    if (m_settings.aplicativoViaRegistro.isEmpty() || !m_context.liberacaoBio())
        return;
    core::GravaRegistro(core::RegistryCurrentUser, QStringLiteral("BIO\\BIO"), QStringLiteral("BIO"),
                        QStringLiteral("BIO"));
    m_screen.setLabel(core::Screen::Label::InfoExtra,
                      core::Clock::dateTimeText() + QStringLiteral(" Comando via registro BIO.BIO"));
}

void ReleaseDispatch::pulseSerialLine(const ReleaseRequest &, Reach &reach)
{
    // Counted before the pulse runs: one that throws has not reached the turnstile either.
    const bool configured = drivesSerialTurnstile(m_serialPulse.settings());
    if (configured)
        ++reach.paths;
    // run is called even when no serial way is configured; then a success adds nothing to the
    // counts and a failure is still logged.
    if (m_serialPulse.run()) {
        if (configured) {
            ++reach.reached;
            // The failure streak resets only on a success that counted as a way.
            m_turnstileLineFailures = 0;
        }
        return;
    }
    ++m_turnstileLineFailures;
    const core::StationError &failure = *m_serialPulse.failure();
    const core::StationError counted =
        m_turnstileLineFailures > 1
            ? failure.withNote(QStringLiteral("%1 liberações seguidas sem a catraca").arg(m_turnstileLineFailures))
            : failure;
    core::logFailure(QStringLiteral("LiberaAcesso"), counted);
    m_screen.setLabel(core::Screen::Label::InfoExtra, counted.description());
}

void ReleaseDispatch::startReleaseTimers()
{
    m_timers.startAfterRelease(m_settings.pulsoContinuo);
}

} // namespace handoff
