#include "app/Station.h"
#include "biometrics/FprintSensors.h"
#include "core/ConfigStore.h"
#include "core/EventLoopHeartbeat.h"

#include <QApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QTimer>

int main(int argc, char *argv[])
{
    // Qt's own event loop: GLib's default context belongs to the fingerprint sensors' thread.
    qputenv("QT_NO_GLIB", "1");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("controle-acesso"));
    QApplication::setApplicationVersion(QStringLiteral(STATION_VERSION));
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
    QTimer::singleShot(0, &app, [&station, quitWhenStarted] {
        if (station.start() && quitWhenStarted) {
            qInfo().noquote() << QStringLiteral("Estação iniciada na pasta %1; encerrando.").arg(core::programFolder());
            QCoreApplication::exit(0);
        }
    });
    return app.exec();
}
