/*
 * Makes a transparent strip that starts a system window move on any press and passes tool-tip
 * requests on to the visible sibling controls stacked beneath it.
 */
#include "core/window/DragLabel.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolTip>
#include <QWindow>

namespace core {

DragLabel::DragLabel(QWidget *parent) : QLabel(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

bool DragLabel::event(QEvent *event)
{
    // Only tool-tip events, and only with a parent, are rerouted; every other event takes QLabel's
    // normal path.
    if (event->type() != QEvent::ToolTip || !parentWidget())
        return QLabel::event(event);
    const auto *help = static_cast<QHelpEvent *>(event);
    // Walks from the deepest control under the point up through its parents, stopping at this
    // label's parent. The first non-empty tip is shown, tied to that control's rectangle.
    for (QWidget *control = controlBelow(mapToParent(help->pos())); control && control != parentWidget();
         control = control->parentWidget()) {
        if (!control->toolTip().isEmpty()) {
            QToolTip::showText(help->globalPos(), control->toolTip(), control, control->rect());
            return true;
        }
    }
    // No tip was found: any tip already showing is hidden. The event is ignored but reported as
    // handled, so QLabel shows no tip of its own.
    QToolTip::hideText();
    event->ignore();
    return true;
}

QWidget *DragLabel::controlBelow(const QPoint &inParent) const
{
    // Siblings are listed bottom first: the ones below this label come before it.
    const QObjectList &siblings = parentWidget()->children();
    // Starts just before this label in the child list, so only siblings stacked beneath it are
    // checked, topmost first.
    for (qsizetype i = siblings.indexOf(const_cast<DragLabel *>(this)) - 1; i >= 0; --i) {
        auto *sibling = qobject_cast<QWidget *>(siblings.at(i));
        if (!sibling || !sibling->isVisible() || !sibling->geometry().contains(inParent))
            continue;
        QWidget *deepest = sibling->childAt(sibling->mapFromParent(inParent));
        return deepest ? deepest : sibling;
    }
    return nullptr;
}

void DragLabel::mousePressEvent(QMouseEvent *event)
{
    // Without a native window handle there is no move; the press is accepted either way.
    if (QWindow *handle = window()->windowHandle())
        handle->startSystemMove();
    event->accept();
}

} // namespace core
