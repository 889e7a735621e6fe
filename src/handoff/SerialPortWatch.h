#pragma once

#include <QString>
#include <QTimer>
#include <functional>

namespace core {
class Screen;
class SerialLine;
class SettingKey;
} // namespace core

namespace handoff {

// Watches a serial port the station holds open for the whole run (the keypad, the card reader,
// the Actuar sensors). Its loss is noticed when the port reports it (the device hung up) or, at
// the latest, at the next tick once a failure closed it: logged once, shown on the status line,
// and the port is closed. Each tick then opens it again until the device is back, which is
// logged and shown too.
class SerialPortWatch
{
public:
    static constexpr int ReopenMs = 1000;

    struct Device
    {
        QString name;                // "teclado de senha"
        const core::SettingKey &key; // the key that names the port
        QString procedure;           // the routine its log lines name
    };
    // What the port's reader does when the port is lost (drop what it had half read, end a
    // pulse under way), and once it is open again (greet the device; false: the device is not
    // back yet, the port is closed and tried again at the next tick).
    struct Hooks
    {
        std::function<void()> lost;
        std::function<bool()> back;
    };

    SerialPortWatch(core::SerialLine &line, Device device, core::Screen &screen, Hooks hooks = {});
    ~SerialPortWatch();
    SerialPortWatch(const SerialPortWatch &) = delete;
    SerialPortWatch &operator=(const SerialPortWatch &) = delete;

    // Watches from now on when the port is open (the start-up opened it).
    void start();
    void stop();
    // The tick.
    void check();
    QTimer &timer() { return m_timer; }

private:
    void lose(const QString &reason);
    void comeBack();

    core::SerialLine &m_line;
    Device m_device;
    core::Screen &m_screen;
    Hooks m_hooks;
    QTimer m_timer;
    bool m_lost = false;
};

} // namespace handoff
