#pragma once

#include "core/log/Errors.h"
#include "core/startup/StationPorts.h"

#include <QList>
#include <QString>
#include <exception>
#include <optional>

namespace core {
class SettingKey;
}

namespace core::startup {

// The start-up showed its own box already; the program ends.
struct StartupEnded : std::exception
{
    const char *what() const noexcept override { return "start-up ended"; }
};

// A fatal failure that a setting caused: the problem, then where the key is set, so the box
// says what to fix ("... (chave "Fotos" da seção "Geral" em /pasta/acesso.ini)").
StationError settingError(int number, const QString &problem, const SettingKey &key);
// The same for a failure that several keys may have caused.
StationError settingError(int number, const QString &problem, const QList<const SettingKey *> &keys);

// "acesso.ini" as the start-up needs it before any key is read: there, readable and writable.
// Otherwise the fatal failure names the file, the system's reason and what to do, and nothing
// has been written to it.
void checkSettingsFile();

// A text that reads as a number, as the settings write them ("3", " 2,5 ", "-1").
std::optional<double> numberIn(const QString &text);

// A serial-port setting: a port number, as a whole number, or a device path; nothing for
// any other text.
std::optional<QString> serialPortSetting(const QString &value);
// How the boxes name a port setting: "COM3", or the device path.
QString portLabel(const QString &setting);
// How a failure to open names the port: "COM3 (/dev/ttyS2)", or the device path.
QString portAndDevice(const QString &setting);
// A serial port that did not open: "Falha na abertura da porta serial COM3 (/dev/ttyS2):
// reason (chave ...)".
StationError serialOpenFailure(const QString &setting, const QString &reason, const SettingKey &key);
// An open serial port that refused a line change or a write: "Falha no acionamento da porta
// serial COM3 (/dev/ttyS2): reason (chave ...)".
StationError serialLineFailure(const QString &setting, const QString &reason, const SettingKey &key);

// MSComm1 set up for a Tecnibra turnstile or inverted logic: "9600,N,8,1", RTS raised and
// RTS handshaking.
SerialPortSetup turnstileLineSetup(const QString &port);

} // namespace core::startup
