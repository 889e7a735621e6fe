/*
 * Runs controle-acesso from its command line to its end: help, version and the graphical session
 * are checked before Qt exists, and a message handler replaces Qt's fatal platform message with a
 * Portuguese one while the application is made. runStation then claims the station folder, builds
 * and shows the station and starts it from inside the event loop. endStationProcess waits a
 * bounded time for pending disk syncs before handing the code to core::endProcess.
 */
#include "app/StationProgram.h"

#include "app/Station.h"
#include "biometrics/FprintSensors.h"
#include "biometrics/controlid/ControlIdImage.h"
#include "core/ProgramExit.h"
#include "core/files/DiskSync.h"
#include "core/files/FileReplacement.h"
#include "core/settings/ConfigStore.h"
#include "core/log/Errors.h"
#include "core/startup/EventLoopHeartbeat.h"
#include "core/startup/SingleInstance.h"
#include "core/startup/Startup.h"

#include <QApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char *const Usage = "Uso: controle-acesso [--help | --version] [opções do Qt]\n"
                          "\n"
                          "Estação de controle de acesso de academia: lê as configurações do acesso.ini da pasta\n"
                          "da estação e decide cada identificação na catraca.\n"
                          "\n"
                          "A pasta da estação é a do programa, ou a que a variável CONTROLE_ACESSO_DIR indica\n"
                          "(o lançador do pacote, sem essa variável, usa ~/controle-acesso e a cria do exemplo se ela\n"
                          "não existe).\n"
                          "\n"
                          "  -h, --help     mostra este texto e termina\n"
                          "  -v, --version  mostra a versão e termina\n";

const char *const NoGraphicalSession =
    "controle-acesso: não há sessão gráfica. A estação precisa de uma tela: inicie-a dentro da sessão\n"
    "gráfica do usuário da estação (DISPLAY ou WAYLAND_DISPLAY definidos), ou, para um teste sem tela,\n"
    "com QT_QPA_PLATFORM=offscreen.\n";

// The handler in place before PlatformOpening: platformMessage passes every non-fatal message on
// to it, and the destructor reinstalls it.
QtMessageHandler qtHandler = nullptr;

void platformMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtFatalMsg) {
        qtHandler(type, context, message);
        return;
    }
    // A fatal message while this handler is installed ends the program here with code 1;
    // std::_Exit runs no atexit handlers or static destructors, so Qt's own fatal path never runs.
    std::fputs(NoGraphicalSession, stderr);
    std::fflush(stderr);
    std::_Exit(1);
}

bool given(int argc, char *argv[], std::initializer_list<const char *> names)
{
    // Starts at 1 to skip the program name; an exact match at any position counts, so --help after
    // Qt options is still found.
    for (int i = 1; i < argc; ++i) {
        for (const char *name : names) {
            if (std::strcmp(argv[i], name) == 0)
                return true;
        }
    }
    return false;
}

// Why the package's launcher could not make the example station in the station folder, which
// therefore does not exist; its lines in one.
std::optional<core::StationError> exampleFailure()
{
    // simplified() turns the variable's line breaks and runs of spaces into single spaces, so a
    // multi-line failure fits the one-line message; an unset or blank variable means no failure.
    const QString failure = qEnvironmentVariable("CONTROLE_ACESSO_FALHA_DO_EXEMPLO").simplified();
    if (failure.isEmpty())
        return std::nullopt;
    return core::StationError(
        core::ErrorNumber::PathNotFound,
        QStringLiteral("A pasta da estação %1 não existe e o exemplo não pôde ser criado nela (%2). "
                       "Corrija a causa e inicie a estação de novo, ou indique a pasta de uma "
                       "estação em CONTROLE_ACESSO_DIR.")
            .arg(core::programFolder(), failure));
}

bool graphicalSessionNamed(int argc, char *argv[])
{
    // Any of these set and non-empty, or a -platform argument, counts as a session; whether the
    // display really opens is left to PlatformOpening.
    for (const char *variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        if (!qEnvironmentVariableIsEmpty(variable))
            return true;
    }
    return given(argc, argv, {"-platform", "--platform"});
}

} // namespace

std::optional<int> answerBeforeStart(int argc, char *argv[])
{
    // Help is answered before version when both are given, and neither needs a display.
    if (given(argc, argv, {"-h", "--help"})) {
        std::fputs(Usage, stdout);
        return 0;
    }
    if (given(argc, argv, {"-v", "--version"})) {
        std::printf("controle-acesso %s\n", STATION_VERSION);
        return 0;
    }
    if (!graphicalSessionNamed(argc, argv)) {
        std::fputs(NoGraphicalSession, stderr);
        return 1;
    }
    return std::nullopt;
}

PlatformOpening::PlatformOpening()
{
    qtHandler = qInstallMessageHandler(platformMessage);
}

PlatformOpening::~PlatformOpening()
{
    qInstallMessageHandler(qtHandler);
}

int runStation()
{
    QApplication::setApplicationName(QStringLiteral("controle-acesso"));
    QApplication::setApplicationVersion(QStringLiteral(STATION_VERSION));
    if (const std::optional<core::StationError> failure = exampleFailure()) {
        core::Startup::fatalBox(*failure);
        return 1;
    }
    biometrics::controlid::ApagaImagensBiometricas(core::programFolder());
    // Held until runStation returns, so the folder stays claimed for the whole event loop; a
    // second start gets false here and ends with 1.
    core::SingleInstance instance(core::programFolder());
    if (!instance.claimOrTell())
        return 1;
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        qInfo("Sem tela disponível: a estação roda na plataforma offscreen.");

    core::EventLoopHeartbeat heartbeat;
    heartbeat.startWhenAsked();
    Station station;
    station.plugSensors(std::make_unique<biometrics::FprintSensors>());
    station.window().show();
    // The start-up runs inside the event loop, so its fatal ends can leave the loop.
    // CONTROLE_ACESSO_SAIR_APOS_PARTIDA: a smoke run that ends by itself once started.
    const bool quitWhenStarted = !qEnvironmentVariableIsEmpty("CONTROLE_ACESSO_SAIR_APOS_PARTIDA");
    // The zero-delay timer runs start() once the event loop turns; station is captured by
    // reference, which holds because exec() returns before station is destroyed.
    QTimer::singleShot(0, qApp, [&station, quitWhenStarted] {
        if (station.start() && quitWhenStarted) {
            qInfo().noquote() << QStringLiteral("Estação iniciada na pasta %1; encerrando.").arg(core::programFolder());
            QCoreApplication::exit(0);
        }
    });
    return QApplication::exec();
}

int endStationProcess(int code)
{
    // The count is shown in seconds below; e.g. a 1500 ms wait prints as 1.5.
    const std::chrono::milliseconds wait = core::lastCloseWait(DiskSyncEndWait);
    const QStringList unfinished = core::FileReplacement::sharedSync().end(
        wait, QStringLiteral("a gravação no disco dos arquivos já escritos"));
    if (!unfinished.isEmpty()) {
        qWarning().noquote() << QStringLiteral("Sem resposta do disco em %1 s no fim do programa; não chegou ao disco: %2")
                                    .arg(QString::number(wait.count() / 1000.0), unfinished.join(QStringLiteral("; ")));
    }
    return core::endProcess(code);
}
