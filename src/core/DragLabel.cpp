/*
 * A transparent label that hands any mouse press to the window manager as the start of a window
 * move.
 */
#include "core/DragLabel.h"

#include <QMouseEvent>
#include <QWindow>

namespace core {

DragLabel::DragLabel(QWidget *parent) : QLabel(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void DragLabel::mousePressEvent(QMouseEvent *event)
{
    if (QWindow *handle = window()->windowHandle())
        handle->startSystemMove();
    event->accept();
}

} // namespace core
