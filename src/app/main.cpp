#include "core/MainWindow.h"

#include <QApplication>
#include <QDebug>
#include <QGuiApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("controle-acesso"));
    QApplication::setApplicationVersion(QStringLiteral(STATION_VERSION));
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        qInfo("Sem tela disponível: a estação roda na plataforma offscreen.");

    core::MainWindow window;
    window.show();
    return app.exec();
}
