#pragma once

#include <QWidget>

namespace core {

// The window that faces the people passing the turnstile.
class MainWindow : public QWidget
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
};

} // namespace core
