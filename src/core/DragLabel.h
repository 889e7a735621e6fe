#pragma once

#include <QLabel>

namespace core {

// A transparent strip over a borderless window's title area: any mouse press on it lets
// the window manager move the window with the mouse.
class DragLabel : public QLabel
{
    Q_OBJECT
public:
    explicit DragLabel(QWidget *parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent *event) override;
};

} // namespace core
