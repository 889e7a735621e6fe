#pragma once

#include <QObject>
#include <QSet>
#include <functional>

class QWidget;

namespace core {

class MainWindow;
struct StationDevices;

// The clicks on the main window's labels and pictures. Every one gives the focus back to the
// hidden PIN box, so a keypad or card reader typing into the station always reaches it;
// LblCheckin opens the check-in settings first, and a double click on Rich1 copies its text.
class WindowClicks : public QObject
{
public:
    WindowClicks(MainWindow &window, StationDevices &devices, std::function<void()> mostraToleranciaCheckin);

    void focusClick();
    void LblCheckin_Click();
    void Rich1_DblClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watch(QWidget *widget);

    MainWindow &m_window;
    StationDevices &m_devices;
    std::function<void()> m_mostraToleranciaCheckin;
    QSet<QObject *> m_focusOnly;
    QObject *m_checkin = nullptr;
    QObject *m_rich1 = nullptr;
};

} // namespace core
