#include "handoff/ReleaseDispatch.h"

#include "core/Clock.h"
#include "core/ConfigStore.h"
#include "core/ErrorLog.h"
#include "core/Screen.h"
#include "core/SerialLine.h"
#include "core/SettingsArea.h"
#include "core/TextHelpers.h"
#include "core/Windows1252.h"
#include "handoff/HexToBytes.h"
#include "handoff/ParityFile.h"
#include "handoff/ReleaseTimers.h"
#include "handoff/ReleasedFlags.h"
#include "handoff/SerialPulse.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QProcess>
#include <exception>

namespace handoff {

namespace {

const QString AcessoLiberado = QStringLiteral("ACESSO LIBERADO");

QString general(const QString &key, bool keepCase = false)
{
    return core::LeIni(core::GeneralSection, key, {}, keepCase);
}

QString dateAndTime()
{
    return core::Clock::now().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

} // namespace

ReleaseSettings ReleaseSettings::read()
{
    ReleaseSettings settings;
    settings.ipIntelbras = general(QStringLiteral("IP da catraca Intelbras"));
    settings.passoAtivo = core::settingOn(QStringLiteral("Utilizar catraca PASSO (SIM/NÃO)"));
    settings.arquivoLiberacao = general(QStringLiteral("Arquivo de liberação"), true).trimmed();
    settings.aplicativoViaRegistro = general(QStringLiteral("Aplicativo de execução via registro"), true).trimmed();
    settings.ipHenry = general(QStringLiteral("IP da catraca Henry 8x"));
    settings.systemTechAtivo = !general(QStringLiteral("IP da catraca SystemTec")).isEmpty();
    settings.pulsoContinuo = core::settingOn(QStringLiteral("Pulso continuo para catraca (SIM/NÃO)"));
    return settings;
}

const ReleaseDispatch::Block ReleaseDispatch::Blocks[] = {
    {"Intelbras", &ReleaseDispatch::releaseIntelbras},
    {"Control iD", &ReleaseDispatch::releaseControlId},
    {"Toletus", &ReleaseDispatch::releaseToletus},
    {"PASSO", &ReleaseDispatch::releasePasso},
    {"Tupã", &ReleaseDispatch::releaseTupa},
    {"PIN box", &ReleaseDispatch::emptyPinBox},
    {"Tecnibra", &ReleaseDispatch::releaseTecnibra},
    {"Topdata", &ReleaseDispatch::releaseTopdata},
    {"KOLVAR-MG", &ReleaseDispatch::startCompanionProgram},
    {"Wiegand", &ReleaseDispatch::answerCardReader},
    {"Actuar", &ReleaseDispatch::connectActuar},
    {"release file", &ReleaseDispatch::writeReleaseFile},
    {"IgnorarPulso", &ReleaseDispatch::ignoreOwnPulse},
    {"card program", &ReleaseDispatch::answerCardProgram},
    {"Henry", &ReleaseDispatch::releaseHenry},
    {"SystemTech", &ReleaseDispatch::releaseSystemTech},
    {"serial pulse", &ReleaseDispatch::pulseSerialLine},
    {"release timers", &ReleaseDispatch::startReleaseTimers},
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

void ReleaseDispatch::LiberaAcesso(const QString &textoLiberacao, bool semRespostaControlID)
{
    const Request request{textoLiberacao, semRespostaControlID};
    for (const Block &block : Blocks)
        core::skipFailure("LiberaAcesso", block.name, [&] { (this->*block.run)(request); });
}

ReleaseContext::DisplayLines ReleaseDispatch::fittedDisplayLines(ReleaseContext::DisplayLines lines)
{
    if (lines[0].isEmpty() && lines[1].isEmpty())
        lines = {QStringLiteral("ACESSO"), QStringLiteral("LIBERADO")};
    for (QString &line : lines)
        line = core::RemoverAcentos(core::AlinhaTexto(line.trimmed(), 16, core::AlignLeft));
    return lines;
}

ReleaseContext::DisplayLines ReleaseDispatch::fitDisplayLines()
{
    const ReleaseContext::DisplayLines lines = fittedDisplayLines(m_context.mensagemCatraca());
    m_context.setMensagemCatraca(lines);
    return lines;
}

void ReleaseDispatch::releaseIntelbras(const Request &)
{
    if (m_settings.ipIntelbras.isEmpty() || !m_devices.intelbras)
        return;
    if (m_devices.intelbras->awaitingAnswer()) {
        m_devices.intelbras->RespondeIntelbrasOnline(true, QStringLiteral("Acesso liberado"));
        releasedFlags().liberouIntelbras = true;
    } else {
        m_devices.intelbras->LiberaIntelbras();
    }
}

void ReleaseDispatch::releaseControlId(const Request &request)
{
    ControlIdRelease *controlId = m_devices.controlId;
    if (request.semRespostaControlID || !controlId || !controlId->mainTerminalConfigured())
        return;
    releasedFlags().respostaEnviadaControlID = true;
    controlId->answerMainTerminal(request.textoLiberacao.isEmpty() ? AcessoLiberado
                                                                   : request.textoLiberacao.toUpper());
    if (!general(QStringLiteral("IP da catraca caso tenha coletor separado")).isEmpty())
        controlId->answerSecondaryTerminal(AcessoLiberado);
    if (!core::settingOn(QStringLiteral("Usar liberação externa (SIM/NÃO)")))
        controlId->EnviaLiberacaoControlID();
}

void ReleaseDispatch::releaseToletus(const Request &)
{
    if (general(QStringLiteral("IP da catraca Toletus Biometrica")).isEmpty())
        return;
    if (m_context.codigoPessoaAtual().isEmpty())
        m_context.setCodigoPessoaAtual(QStringLiteral("AVULSO"));
    const QString person = m_context.codigoPessoaAtual();
    const ParityFile parity = ParityFile::today();
    const bool entering = !parity.isInside(person);

    const QString command = general(entering ? QStringLiteral("Comando de entrada toletus biometrica")
                                             : QStringLiteral("Comando de saida toletus biometrica"));
    if (m_screen.logBoxesVisible()) {
        m_screen.addLogLine(1, QString());
        m_screen.addLogLine(1, (entering ? QStringLiteral("ENTRADA : ") : QStringLiteral("SAIDA : ")) + command);
    }
    if (m_devices.toletus)
        m_devices.toletus->send(HexToBytes(command));
    m_screen.setLabel(core::Screen::Label::InfoExtra,
                      person + (entering ? QStringLiteral(" - liberou entrada") : QStringLiteral(" - liberou saída")));
    parity.setInside(person, entering);
}

void ReleaseDispatch::releasePasso(const Request &request)
{
    if (!m_settings.passoAtivo || !m_devices.passo)
        return;
    const QString text = request.textoLiberacao.isEmpty()
                             ? QStringLiteral("     ACESSO     ") + QStringLiteral("    LIBERADO    ")
                             : core::RemoverAcentos(request.textoLiberacao);
    m_devices.passo->SendToTerm(0, core::toWindows1252(QStringLiteral("S") + text));
}

void ReleaseDispatch::releaseTupa(const Request &)
{
    if (general(QStringLiteral("Senha para utilização de catraca TUPA TCP (730458)")).isEmpty())
        return;
    const ReleaseContext::DisplayLines lines = fitDisplayLines();
    if (m_devices.tupa)
        m_devices.tupa->RespondeSolicitacao(lines[0], lines[1]);
    releasedFlags().liberouTupa = true;
}

void ReleaseDispatch::emptyPinBox(const Request &)
{
    m_context.clearPinBox();
    releasedFlags().liberouTecnibra = true;
}

void ReleaseDispatch::releaseTecnibra(const Request &)
{
    if (general(QStringLiteral("IP Tecnibra")).isEmpty())
        return;
    if (m_screen.logBoxesVisible())
        m_screen.addLogLine(1, QStringLiteral("ENVIEI -> ") + LinhaTecnibra);
    if (m_devices.tecnibra)
        m_devices.tecnibra->send(core::toWindows1252(LinhaTecnibra) + '\r');
}

void ReleaseDispatch::releaseTopdata(const Request &request)
{
    if (!core::settingOn(QStringLiteral("Catraca TOP DATA TCP-IP (SIM/NÃO)")))
        return;
    releasedFlags().acessoNaoLiberadoInner = false;
    const ReleaseContext::DisplayLines lines = fitDisplayLines();
    if (m_devices.topdata)
        m_devices.topdata->PASSO_LIBERA_GIRO_CATRACA(request.textoLiberacao.isEmpty() ? lines[0] + lines[1]
                                                                                      : request.textoLiberacao);
    QCoreApplication::processEvents();
}

void ReleaseDispatch::startCompanionProgram(const Request &)
{
    const QString program =
        core::localPath(general(QStringLiteral("Aplicativo para caso específico KOLVAR-MG"), true));
    if (program.isEmpty())
        return;
    if (!QProcess::startDetached(program, {}))
        qWarning().noquote() << "LiberaAcesso: could not start" << program;
}

void ReleaseDispatch::answerCardReader(const Request &)
{
    core::SerialLine *reader = m_devices.cardReader;
    if (!reader || !reader->isOpen())
        return;
    const QString answer = general(QStringLiteral("Retorno texto ao liberar cartão Wiegand"), true);
    if (answer.isEmpty())
        return;
    m_screen.setLabel(core::Screen::Label::InfoExtra,
                      QStringLiteral("Acionamento {") + answer + QStringLiteral("} na porta COM") + reader->port());
    reader->write(core::toWindows1252(answer));
}

void ReleaseDispatch::connectActuar(const Request &)
{
    const QString address = general(QStringLiteral("IP da catraca Actuar"));
    if (address.isEmpty())
        return;
    const QString portText = general(QStringLiteral("Porta actuar (Padrão 1001)"));
    m_screen.setLabel(core::Screen::Label::InfoExtra,
                      QStringLiteral("Solicitando conexão actuar ip {%1} porta {%2} %3 ...")
                          .arg(address, portText, core::Clock::time().toString(QStringLiteral("HH:mm:ss"))));
    bool portOk = false;
    const quint16 port = portText.trimmed().toUShort(&portOk);
    if (portOk && m_devices.actuar)
        m_devices.actuar->connectTo(address, port);
}

void ReleaseDispatch::writeReleaseFile(const Request &)
{
    if (m_settings.arquivoLiberacao.isEmpty())
        return;
    QFile file(core::localPath(m_settings.arquivoLiberacao));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write("LIBERA\r\n") < 0)
        qWarning().noquote() << "LiberaAcesso: could not write" << file.fileName() << file.errorString();
}

void ReleaseDispatch::ignoreOwnPulse(const Request &)
{
    m_timers.setIgnorarPulso(true);
}

void ReleaseDispatch::answerCardProgram(const Request &)
{
    if (m_settings.aplicativoViaRegistro.isEmpty())
        return;
    releasedFlags().liberouHenry = true;
    if (m_context.liberacaoBio()) {
        core::GravaRegistro(core::RegistryCurrentUser, QStringLiteral("BIO\\BIO"), QStringLiteral("BIO"),
                            QStringLiteral("BIO"));
        m_screen.setLabel(core::Screen::Label::InfoExtra,
                          dateAndTime() + QStringLiteral(" Comando via registro BIO.BIO"));
    } else {
        core::GravaRegistro(core::RegistryCurrentUser, QStringLiteral("RETORNO\\RETORNO"), QStringLiteral("RETORNO"),
                            QStringLiteral("S"));
        m_screen.setLabel(core::Screen::Label::InfoExtra,
                          dateAndTime() + QStringLiteral(" Comando via registro RETORNO.S"));
    }
}

void ReleaseDispatch::releaseHenry(const Request &)
{
    if (m_settings.ipHenry.isEmpty())
        return;
    releasedFlags().liberouHenry = true;
    const QString configured = general(QStringLiteral("Comando liberar henry 8x (opcional)")).trimmed();
    if (m_devices.henry)
        m_devices.henry->send(HexToBytes(configured.isEmpty() ? HenryDefaultFrame : configured));
}

void ReleaseDispatch::releaseSystemTech(const Request &)
{
    if (!m_settings.systemTechAtivo)
        return;
    if (m_devices.systemTech && m_devices.systemTech->connected()) {
        m_screen.setLabel(core::Screen::Label::InfoExtra, QStringLiteral("Comando de liberação enviado."));
        m_devices.systemTech->sendRelease(m_context.mensagemSystemTech());
    } else {
        m_screen.MostraMensagem(QStringLiteral("CATRACA SEM CONEXÃO"), {}, true, false);
    }
}

void ReleaseDispatch::pulseSerialLine(const Request &)
{
    m_serialPulse.run();
}

void ReleaseDispatch::startReleaseTimers(const Request &)
{
    m_timers.startAfterRelease(m_settings.pulsoContinuo);
}

} // namespace handoff
