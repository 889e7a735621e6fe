#include "app/Station.h"

#include <QApplication>
#include <QGuiApplication>
#include <QTimer>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("controle-acesso"));
    QApplication::setApplicationVersion(QStringLiteral(STATION_VERSION));
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        qInfo("Sem tela disponível: a estação roda na plataforma offscreen.");

    Station station;
    station.window().show();
    // The start-up runs inside the event loop, so its fatal ends can leave the loop.
    QTimer::singleShot(0, &app, [&station] { station.start(); });
    return app.exec();
}
