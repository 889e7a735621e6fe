/*
 * Helpers the start-up uses to check acesso.ini before any key is read, to parse numeric and
 * serial-port settings, and to turn bad settings or serial failures into fatal StationErrors that
 * name the key to fix. serialPortSetting builds on numberIn, and portLabel and portAndDevice
 * format its result for the error boxes.
 */
#include "core/startup/StartupSupport.h"

#include "core/settings/ConfigStore.h"
#include "core/FileAccess.h"
#include "core/NetworkProbe.h"
#include "core/settings/SettingKeys.h"

#include <QFileInfo>
#include <cmath>

namespace core::startup {

namespace {
// The largest magnitude a numeric port setting may have; beyond it serialPortSetting answers
// nothing.
constexpr double MaxPortNumber = 32767;
}

StationError settingError(int number, const QString &problem, const SettingKey &key)
{
    // Wraps the single key in a one-element list so both overloads build the place text the same
    // way.
    return settingError(number, problem, {&key});
}

StationError settingError(int number, const QString &problem, const QList<const SettingKey *> &keys)
{
    return StationError(number, problem, SettingKey::placeOf(keys));
}

void checkSettingsFile()
{
    const QString path = QFileInfo(programFile(QStringLiteral("acesso.ini"))).absoluteFilePath();
    const QString rights = QStringLiteral("Dê ao usuário que executa a estação permissão de leitura e gravação nesse "
                                          "arquivo; nada foi gravado nele.");
    // Read access is checked first, so a missing file is reported as missing rather than as a
    // permission problem; a nonzero openError code means failure.
    if (const int error = openError(path, FileUse::Read)) {
        if (isMissing(error))
            throw StationError(ErrorNumber::FileNotFound,
                               QStringLiteral("O arquivo de configurações %1 não existe. Copie o acesso.ini da estação "
                                              "para essa pasta, ou indique a pasta da estação em CONTROLE_ACESSO_DIR.")
                                   .arg(path));
        throw StationError(ErrorNumber::PermissionDenied,
                           QStringLiteral("O arquivo de configurações %1 não pode ser lido (%2). %3")
                               .arg(path, systemReason(error), rights));
    }
    // Write access is checked on its own, so a read-only file fails here before anything tries to
    // save to it.
    if (const int error = openError(path, FileUse::Write))
        throw StationError(ErrorNumber::PermissionDenied,
                           QStringLiteral("O arquivo de configurações %1 não pode ser gravado (%2). %3")
                               .arg(path, systemReason(error), rights));
}

std::optional<double> numberIn(const QString &text)
{
    bool ok = false;
    // The comma becomes a dot, so " 2,5 " reads as 2.5; text that then holds two dots, such as
    // "1.000,5", fails to parse.
    const double value = text.trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<QString> serialPortSetting(const QString &value)
{
    const QString text = value.trimmed();
    if (const std::optional<double> number = numberIn(text)) {
        // For example "40000" gives no port.
        if (std::abs(*number) > MaxPortNumber)
            return std::nullopt;
        // Rounds to a whole number: "2,6" becomes "3", and "2,5" also becomes "3" because lround
        // rounds halves away from zero.
        return QString::number(std::lround(*number));
    }
    // Text that is not a number is taken only as an absolute device path such as /dev/ttyUSB0;
    // "COM3" or a relative name gives nothing.
    if (text.startsWith(QLatin1Char('/')))
        return text;
    return std::nullopt;
}

QString portLabel(const QString &setting)
{
    return setting.startsWith(QLatin1Char('/')) ? setting : QStringLiteral("COM") + setting;
}

QString portAndDevice(const QString &setting)
{
    const QString device = serialDevicePath(setting);
    // An empty device, or one equal to the setting, is not repeated in brackets.
    if (device.isEmpty() || device == setting)
        return portLabel(setting);
    return QStringLiteral("%1 (%2)").arg(portLabel(setting), device);
}

StationError serialOpenFailure(const QString &setting, const QString &reason, const SettingKey &key)
{
    return settingError(ErrorNumber::InvalidPort,
                        QStringLiteral("Falha na abertura da porta serial %1: %2").arg(portAndDevice(setting), reason),
                        key);
}

StationError serialLineFailure(const QString &setting, const QString &reason, const SettingKey &key)
{
    return settingError(ErrorNumber::InvalidPort,
                        QStringLiteral("Falha no acionamento da porta serial %1: %2").arg(portAndDevice(setting), reason),
                        key);
}

SerialPortSetup turnstileLineSetup(const QString &port)
{
    // The other fields keep their defaults: "9600,N,8,1", and DTR left as it is.
    SerialPortSetup setup;
    setup.port = port;
    setup.rts = true;
    setup.rtsHandshake = true;
    return setup;
}

} // namespace core::startup
