#include "handoff/ReleaseDispatch.h"

#include "core/Clock.h"
#include "core/settings/ConfigStore.h"
#include "core/log/ErrorLog.h"
#include "core/log/Errors.h"
#include "core/Screen.h"
#include "core/SerialLine.h"
#include "core/settings/SettingKeys.h"
#include "core/settings/SettingsArea.h"
#include "core/TextHelpers.h"
#include "core/Windows1252.h"
#include "handoff/ParityFile.h"
#include "handoff/ReleaseTimers.h"
#include "handoff/SerialPulse.h"

#include <QDebug>
#include <QFile>
#include <QProcess>

namespace handoff {

namespace {

const QString Avulso = QStringLiteral("AVULSO");

ReleaseContext::DisplayLines fitted(ReleaseContext::DisplayLines lines)
{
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

const ReleaseDispatch::Block ReleaseDispatch::Blocks[] = {
    {"Intelbras", DeviceFamily::Intelbras, nullptr},
    {"Control iD", DeviceFamily::ControlId, nullptr},
    {"Toletus", DeviceFamily::Toletus, nullptr},
    {"PASSO", DeviceFamily::Passo, nullptr},
    {"Tupã", DeviceFamily::Tupa, nullptr},
    {"PIN box", std::nullopt, &ReleaseDispatch::emptyPinBox},
    {"Tecnibra", DeviceFamily::Tecnibra, nullptr},
    {"Topdata", DeviceFamily::Topdata, nullptr},
    {"KOLVAR-MG", std::nullopt, &ReleaseDispatch::startCompanionProgram},
    {"Wiegand", std::nullopt, &ReleaseDispatch::answerCardReader},
    {"Actuar", DeviceFamily::Actuar, nullptr},
    {"release file", std::nullopt, &ReleaseDispatch::writeReleaseFile},
    {"IgnorarPulso", std::nullopt, &ReleaseDispatch::ignoreOwnPulse},
    {"card program", std::nullopt, &ReleaseDispatch::answerCardProgram},
    {"Henry", DeviceFamily::Henry, nullptr},
    {"SystemTech", DeviceFamily::SystemTech, nullptr},
    {"serial pulse", std::nullopt, &ReleaseDispatch::pulseSerialLine},
    {"release timers", std::nullopt, &ReleaseDispatch::startReleaseTimers},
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
    return dispatch(request(textoLiberacao, false, semRespostaControlID));
}

bool ReleaseDispatch::releaseManually(bool semRespostaControlID)
{
    return dispatch(request({}, true, semRespostaControlID));
}

void ReleaseDispatch::releaseAlone(DeviceFamily family)
{
    ReleaseTarget *device = m_devices.value(family);
    if (!device)
        return;
    const ReleaseRequest manual = request({}, true, false);
    core::trapErrors("LiberaAcesso", "manual release", [&] { device->release(manual); });
}

void ReleaseDispatch::deny(DeviceFamily family, const QString &texto)
{
    ReleaseTarget *device = m_devices.value(family);
    if (!device)
        return;
    ReleaseRequest denial;
    denial.personCode = m_context.codigoPessoaAtual();
    denial.kind = ReleaseRequest::kindOf(denial.personCode);
    denial.displayLines = fitted(m_context.mensagemCatraca());
    denial.text = texto;
    core::trapErrors("AvisoAcessoNegado", "deny", [&] { device->deny(denial); });
}

ReleaseContext::DisplayLines ReleaseDispatch::fittedDisplayLines(ReleaseContext::DisplayLines lines)
{
    if (lines[0].isEmpty() && lines[1].isEmpty())
        lines = {QStringLiteral("ACESSO"), QStringLiteral("LIBERADO")};
    return fitted(lines);
}

ReleaseRequest ReleaseDispatch::request(const QString &text, bool manual, bool semRespostaControlID)
{
    ReleaseRequest request;
    const QString code = m_context.codigoPessoaAtual();
    request.personCode = code.isEmpty() ? Avulso : code;
    request.kind = ReleaseRequest::kindOf(request.personCode);
    request.direction = ParityFile::today().isInside(request.personCode) ? ReleaseRequest::Direction::Exit
                                                                         : ReleaseRequest::Direction::Entry;
    request.displayLines = fittedDisplayLines(m_context.mensagemCatraca());
    m_context.setMensagemCatraca(request.displayLines);
    request.text = text;
    request.manual = manual;
    request.semRespostaControlID = semRespostaControlID;
    return request;
}

bool ReleaseDispatch::dispatch(const ReleaseRequest &request)
{
    m_turnstileLineFailed = false;
    Released released;
    for (const Block &block : Blocks) {
        if (!block.family) {
            core::trapErrors("LiberaAcesso", block.name, [&] { (this->*block.run)(request); });
            continue;
        }
        ReleaseTarget *device = m_devices.value(*block.family);
        if (!device)
            continue;
        // A device counts as released whether or not its own call succeeded.
        released.append(device);
        core::trapErrors("LiberaAcesso", block.name, [&] { device->release(request); });
    }
    if (m_listener)
        m_listener(released);
    return !m_turnstileLineFailed || !released.isEmpty();
}

void ReleaseDispatch::emptyPinBox(const ReleaseRequest &)
{
    m_context.clearPinBox();
}

void ReleaseDispatch::startCompanionProgram(const ReleaseRequest &)
{
    const QString program = core::localPath(core::key::KolvarProgram.value());
    if (program.isEmpty())
        return;
    if (!QProcess::startDetached(program, {}))
        qWarning().noquote() << "LiberaAcesso: could not start" << program;
}

void ReleaseDispatch::answerCardReader(const ReleaseRequest &)
{
    if (!m_cardReader || !m_cardReader->isOpen())
        return;
    const QString answer = core::key::WiegandAnswer.value();
    if (answer.isEmpty())
        return;
    m_screen.setLabel(core::Screen::Label::InfoExtra, QStringLiteral("Acionamento {") + answer
                                                          + QStringLiteral("} na porta COM") + m_cardReader->port());
    m_cardReader->write(core::toWindows1252(answer));
}

void ReleaseDispatch::writeReleaseFile(const ReleaseRequest &)
{
    if (m_settings.arquivoLiberacao.isEmpty())
        return;
    QFile file(core::localPath(m_settings.arquivoLiberacao));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write("LIBERA\r\n") < 0)
        qWarning().noquote() << "LiberaAcesso: could not write" << file.fileName() << file.errorString();
}

void ReleaseDispatch::ignoreOwnPulse(const ReleaseRequest &)
{
    m_timers.setIgnorarPulso(true);
}

void ReleaseDispatch::answerCardProgram(const ReleaseRequest &)
{
    if (m_settings.aplicativoViaRegistro.isEmpty())
        return;
    if (m_context.liberacaoBio()) {
        core::GravaRegistro(core::RegistryCurrentUser, QStringLiteral("BIO\\BIO"), QStringLiteral("BIO"),
                            QStringLiteral("BIO"));
        m_screen.setLabel(core::Screen::Label::InfoExtra,
                          core::Clock::dateTimeText() + QStringLiteral(" Comando via registro BIO.BIO"));
    } else {
        core::GravaRegistro(core::RegistryCurrentUser, QStringLiteral("RETORNO\\RETORNO"), QStringLiteral("RETORNO"),
                            QStringLiteral("S"));
        m_screen.setLabel(core::Screen::Label::InfoExtra,
                          core::Clock::dateTimeText() + QStringLiteral(" Comando via registro RETORNO.S"));
    }
}

void ReleaseDispatch::pulseSerialLine(const ReleaseRequest &)
{
    if (m_serialPulse.run()) {
        m_turnstileLineFailures = 0;
        return;
    }
    m_turnstileLineFailed = true;
    ++m_turnstileLineFailures;
    const core::StationError &failure = *m_serialPulse.failure();
    const core::StationError counted =
        m_turnstileLineFailures > 1
            ? failure.withNote(QStringLiteral("%1 liberações seguidas sem a catraca").arg(m_turnstileLineFailures))
            : failure;
    core::logFailure(QStringLiteral("LiberaAcesso"), counted);
    m_screen.setLabel(core::Screen::Label::InfoExtra, counted.description());
}

void ReleaseDispatch::startReleaseTimers(const ReleaseRequest &)
{
    m_timers.startAfterRelease(m_settings.pulsoContinuo);
}

} // namespace handoff
