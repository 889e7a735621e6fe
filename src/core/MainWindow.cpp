/*
 * Sets the default window's object name, its title, no frame, a white background and a 1024 by 768
 * size.
 */
#include "core/MainWindow.h"

namespace core {

MainWindow::MainWindow(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("formPrincipal"));
    setWindowTitle(QStringLiteral("Controle de acesso"));
    setWindowFlag(Qt::FramelessWindowHint);
    setStyleSheet(QStringLiteral("background: white;"));
    resize(1024, 768);
}

} // namespace core
