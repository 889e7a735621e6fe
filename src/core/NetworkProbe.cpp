/*
 * Lists the PC's network interfaces, or a test's list, as AdaptadorRede records, each with its
 * first IPv4 address and its default gateway read from the kernel route table. From those records
 * it picks the station's own reachable address. It also turns a serial-port setting into a device
 * path and judges whether that device is a port: by stat, then by its entry in the sysfs tty
 * class, its driver and its UART type, or, when the class does not list it, by opening it as a
 * terminal.
 */
#include "core/NetworkProbe.h"

#include "core/FileAccess.h"

#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QtEndian>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace core {

namespace {

const QString NoAddress = QStringLiteral("0.0.0.0");

AdapterSource &adapterSource()
{
    // A function-local static, so setAdapterSource and LeAdaptadoresDeRede share the same source.
    static AdapterSource source;
    return source;
}

QString firstIpv4Address(const QNetworkInterface &interface)
{
    for (const QNetworkAddressEntry &entry : interface.addressEntries()) {
        if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
            return entry.ip().toString();
    }
    // An interface with no address or only IPv6 addresses gets NoAddress.
    return NoAddress;
}

QString routeTable()
{
    QFile file(QStringLiteral("/proc/net/route"));
    // When the table cannot be read, the text is empty and every gateway comes out as NoAddress.
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
}

// A tty-class entry with a device and its driver; a virtual console has none.
bool hasDriverBehind(const QString &entry)
{
    return QFileInfo::exists(entry + QStringLiteral("/device/driver"));
}

// A UART's port type as the serial core reports it: 0 when no hardware answered its driver.
// Ports of other drivers (USB adapters) report no type and need none.
bool uartFound(const QString &entry)
{
    QFile type(entry + QStringLiteral("/type"));
    // A missing type file means the driver is not a UART driver, and such a port needs no type.
    if (!type.open(QIODevice::ReadOnly))
        return true;
    return type.readAll().trimmed() != "0";
}

// Why a device the tty class does not list is no port: "" when it opens as a terminal, or when
// the user may not open it (opening it then says why, where calling it absent would hide the reason).
QString terminalAbsence(const QString &device)
{
    // O_NONBLOCK keeps the open from waiting on a line without carrier, and O_NOCTTY keeps the
    // device from becoming this process's controlling terminal.
    const int handle = ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (handle < 0)
        return errno == EACCES || errno == EPERM ? QString() : systemReason(errno);
    const bool terminal = ::isatty(handle) == 1;
    ::close(handle);
    return terminal ? QString() : QStringLiteral("não é um terminal serial");
}

} // namespace

void setAdapterSource(AdapterSource source)
{
    adapterSource() = std::move(source);
}

qint32 LeAdaptadoresDeRede(QList<AdaptadorRede> &adapters)
{
    // Both branches append to adapters without clearing it, and return only the number added.
    if (adapterSource()) {
        const QList<AdaptadorRede> given = adapterSource()();
        adapters.append(given);
        return static_cast<qint32>(given.size());
    }
    const QString routes = routeTable();
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &interface : interfaces) {
        adapters.append({TextoAteNulo(interface.name()), interface.index(), firstIpv4Address(interface),
                         TextoAteNulo(interface.humanReadableName()), gatewayOf(routes, interface.name())});
    }
    return static_cast<qint32>(interfaces.size());
}

QString TextoAteNulo(const QString &text)
{
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    return nul < 0 ? text : text.left(nul);
}

QString IpLocal(const QList<AdaptadorRede> &adapters)
{
    for (const AdaptadorRede &adapter : adapters) {
        // The first reachable address in list order wins.
        if (reachableAddress(adapter.EnderecoIP))
            return adapter.EnderecoIP;
    }
    return {};
}

QString currentIpLocal()
{
    QList<AdaptadorRede> adapters;
    LeAdaptadoresDeRede(adapters);
    return IpLocal(adapters);
}

bool reachableAddress(const QString &address)
{
    const QString text = address.trimmed();
    // QHostAddress cannot parse the name "localhost" as loopback, so it is checked as text.
    return !text.isEmpty() && text != NoAddress && !QHostAddress(text).isLoopback()
           && text.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0;
}

QString gatewayOf(const QString &routeTable, const QString &interfaceName)
{
    constexpr uint GatewayFlag = 0x2; // RTF_GATEWAY
    for (const QStringView line : QStringView(routeTable).split(u'\n')) {
        // Lines are tab-separated as Iface, Destination, Gateway and Flags. The default route has
        // destination 00000000, and the header line fails that test.
        const QList<QStringView> fields = line.split(u'\t', Qt::SkipEmptyParts);
        if (fields.size() < 4 || fields[0].trimmed() != interfaceName || fields[1] != u"00000000")
            continue;
        bool gatewayOk = false;
        bool flagsOk = false;
        const quint32 gateway = fields[2].trimmed().toUInt(&gatewayOk, 16);
        // Both fields are hexadecimal. On a little-endian PC, "0100A8C0" parses to 0x0100A8C0, and
        // qFromBigEndian swaps that to 0xC0A80001, which is 192.168.0.1.
        const uint flags = fields[3].trimmed().toUInt(&flagsOk, 16);
        // The table shows each address as the number its network-order bytes make in memory.
        if (gatewayOk && flagsOk && (flags & GatewayFlag))
            return QHostAddress(qFromBigEndian(gateway)).toString();
    }
    return NoAddress;
}

QString serialDevicePath(const QString &setting)
{
    const QString text = setting.trimmed();
    bool isNumber = false;
    const int port = text.toInt(&isNumber);
    if (!isNumber)
        return text;
    // " 3 " gives "/dev/ttyS2", "0" and "-1" give "", and "/dev/ttyUSB0" stays as it is.
    return port >= 1 ? QStringLiteral("/dev/ttyS%1").arg(port - 1) : QString();
}

QString serialPortAbsence(const QString &port, const QString &ttyClass)
{
    const QString path = serialDevicePath(port);
    if (path.isEmpty())
        return QStringLiteral("nenhum dispositivo tem esse número (as portas COM começam em 1)");
    // canonicalFilePath resolves symbolic links and is empty when the path does not exist, which
    // is reported as ENOENT.
    const QString device = QFileInfo(path).canonicalFilePath();
    struct stat status
    {
    };
    if (device.isEmpty() || ::stat(QFile::encodeName(device).constData(), &status) != 0)
        return QStringLiteral("%1: %2").arg(path, systemReason(device.isEmpty() ? ENOENT : errno));
    // Regular files, directories and block devices are not ports.
    if (!S_ISCHR(status.st_mode))
        return QStringLiteral("%1: não é um dispositivo de comunicação").arg(path);
    // The class entry is named after the resolved node, so a link to a device finds that device's
    // entry.
    const QString entry = ttyClass + QLatin1Char('/') + QFileInfo(device).fileName();
    // An unlisted device, such as a pseudo-terminal, is judged by opening it.
    if (!QFileInfo::exists(entry)) {
        const QString reason = terminalAbsence(device);
        return reason.isEmpty() ? QString() : QStringLiteral("%1: %2").arg(path, reason);
    }
    if (!hasDriverBehind(entry))
        return QStringLiteral("%1: nenhum driver de porta serial atende esse dispositivo").arg(path);
    if (!uartFound(entry))
        return QStringLiteral("%1: o driver não encontrou hardware de porta serial nesse endereço").arg(path);
    return {};
}

qint32 PortaSerialExiste(const QString &port, const QString &ttyClass)
{
    return serialPortAbsence(port, ttyClass).isEmpty() ? 1 : 0;
}

qint32 PortaSerialExiste(int port)
{
    // The number goes through serialDevicePath, and the default tty class folder is used.
    return PortaSerialExiste(QString::number(port));
}

} // namespace core
