#pragma once

#include <QLabel>

namespace core {

// A transparent strip over a borderless window's title area: any mouse press on it lets
// the window manager move the window with the mouse. The tool tips of the controls under it
// show as if it were not there.
class DragLabel : public QLabel
{
    Q_OBJECT
public:
    explicit DragLabel(QWidget *parent = nullptr);

protected:
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    // The control under this label at a point of its parent, as deep as it goes; nullptr when none.
    QWidget *controlBelow(const QPoint &inParent) const;
};

} // namespace core
