#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>
#include <functional>

namespace core {

// One network interface of the PC, as the start-up lists them.
struct AdaptadorRede
{
    QString Nome;
    qint32 Indice = 0;
    QString EnderecoIP; // the first IPv4 address, dotted; "0.0.0.0" when it has none
    QString Descricao;
    QString Gateway; // the IPv4 default gateway through it; "0.0.0.0" when none
};

// Fills adapters with the PC's interfaces in the order the system lists them and returns
// their number. A PC without interface data gives an empty list.
qint32 LeAdaptadoresDeRede(QList<AdaptadorRede> &adapters);

// Where LeAdaptadoresDeRede takes the adapters from: the PC's interfaces, unless a test gives
// its own list.
using AdapterSource = std::function<QList<AdaptadorRede>()>;
void setAdapterSource(AdapterSource source); // an empty source restores the PC's interfaces

// The text up to, not including, its first NUL character.
QString TextoAteNulo(const QString &text);

// The station's own address: the first adapter address that is neither "0.0.0.0" nor a
// loopback address, in list order; "" when there is none.
QString IpLocal(const QList<AdaptadorRede> &adapters);
// IpLocal of the adapters as they are now.
QString currentIpLocal();
// An address other machines can reach this PC at: neither empty, "0.0.0.0" nor loopback.
bool reachableAddress(const QString &address);

// The IPv4 default gateway of an interface in a Linux route table ("/proc/net/route" text);
// "0.0.0.0" when it has none.
QString gatewayOf(const QString &routeTable, const QString &interfaceName);

// The device of a serial-port setting: a port number N is "/dev/ttyS<N-1>", a number below 1
// names no device (""), any other text is a device path and stays as it is.
QString serialDevicePath(const QString &setting);

// The kernel's tty class in sysfs: one entry per terminal device it lists, named as its node.
inline const QString TtyClassFolder = QStringLiteral("/sys/class/tty");

// 1 when the port (a number or a device path) is a serial port with a driver behind it, else 0.
// As Qt's serial port enumeration judges it: a terminal the tty class lists needs a device
// under it and, for a UART, a port type its driver found, so that a /dev/ttyS node without
// hardware, or a virtual console, is no port. A pseudo-terminal, which the class does not
// list, is a port when it opens as a terminal, or when the user may not open it (the opening
// then names the reason).
qint32 PortaSerialExiste(const QString &port, const QString &ttyClass = TtyClassFolder);
// Why PortaSerialExiste() finds no port, the device named and the system's reason
// ("/dev/ttyUSB7: No such file or directory"); "" when it finds one.
QString serialPortAbsence(const QString &port, const QString &ttyClass = TtyClassFolder);
qint32 PortaSerialExiste(int port);

} // namespace core
