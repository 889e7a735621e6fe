/*
 * Helpers for reading start-up settings: an error that names the setting's place, a lenient number
 * parser, the check and label of a serial port setting, and the turnstile's fixed line setup.
 */
#include "core/StartupSupport.h"

#include "core/SettingKeys.h"

#include <cmath>

namespace core::startup {

namespace {
constexpr double MaxPortNumber = 32767;
}

StationError settingError(int number, const QString &problem, const SettingKey &key)
{
    return StationError(number, QStringLiteral("%1 (%2)").arg(problem, key.place()));
}

std::optional<double> numberIn(const QString &text)
{
    bool ok = false;
    // A comma counts as the decimal point, so " 2,5 " gives 2.5; NaN and infinity are refused.
    const double value = text.trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<QString> serialPortSetting(const QString &value)
{
    const QString text = value.trimmed();
    if (const std::optional<double> number = numberIn(text)) {
        if (std::abs(*number) > MaxPortNumber)
            return std::nullopt;
        // Rounds to the nearest whole number, so "3.6" gives "4". A non-number must start with "/"
        // to count as a device path.
        return QString::number(std::lround(*number));
    }
    if (text.startsWith(QLatin1Char('/')))
        return text;
    return std::nullopt;
}

QString portLabel(const QString &setting)
{
    return setting.startsWith(QLatin1Char('/')) ? setting : QStringLiteral("COM") + setting;
}

SerialPortSetup turnstileLineSetup(const QString &port)
{
    SerialPortSetup setup;
    setup.port = port;
    setup.rts = true;
    setup.rtsHandshake = true;
    return setup;
}

} // namespace core::startup
