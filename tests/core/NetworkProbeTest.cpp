/*
 * Tests the network and serial helpers. These pick the local address from an adapter list, read
 * adapters from Qt's interface list, cut strings at a NUL, and read a default gateway from
 * route-table text. They also turn a COM-style number into a device path and decide whether a
 * serial port exists, giving the reason when it doesn't. The serial checks use a real
 * pseudo-terminal. For the driver and hardware questions, a temporary folder laid out like the tty
 * class is used, and its path is passed in.
 */
#include "core/FileAccess.h"
#include "core/NetworkProbe.h"
#include "support/PseudoTerminal.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkInterface>
#include <QTemporaryDir>

using namespace core;

namespace {

// Builds an adapter with only its address set; every other field keeps its default.
AdaptadorRede adapter(const QString &address)
{
    AdaptadorRede entry;
    entry.EnderecoIP = address;
    return entry;
}

TEST(NetworkProbe, IpLocalIsTheFirstRealAddressInListOrder)
{
    struct Case
    {
        const char *name;
        QStringList addresses;
        QString expected;
    };
    const Case cases[] = {
        {"no adapters", {}, QString()},
        {"only 0.0.0.0", {QStringLiteral("0.0.0.0"), QStringLiteral("0.0.0.0")}, QString()},
        {"0.0.0.0 then real",
         {QStringLiteral("0.0.0.0"), QStringLiteral("192.168.0.10")},
         QStringLiteral("192.168.0.10")},
        {"real then 0.0.0.0",
         {QStringLiteral("192.168.0.10"), QStringLiteral("0.0.0.0")},
         QStringLiteral("192.168.0.10")},
        {"two real", {QStringLiteral("10.0.0.5"), QStringLiteral("192.168.0.10")}, QStringLiteral("10.0.0.5")},
        {"loopback skipped", {QStringLiteral("127.0.0.1"), QStringLiteral("10.0.0.5")}, QStringLiteral("10.0.0.5")},
        {"only loopback", {QStringLiteral("127.0.0.1")}, QString()},
    };
    for (const Case &c : cases) {
        QList<AdaptadorRede> adapters;
        for (const QString &address : c.addresses)
            adapters.append(adapter(address));
        EXPECT_EQ(IpLocal(adapters), c.expected) << c.name;
    }
}

// The adapters must match QNetworkInterface::allInterfaces one for one in the same order, and the
// returned count must equal their number. Missing addresses and gateways are filled with text,
// never left empty.
TEST(NetworkProbe, ListsEveryInterfaceInSystemOrder)
{
    QList<AdaptadorRede> adapters;
    const qint32 count = LeAdaptadoresDeRede(adapters);

    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    ASSERT_EQ(count, interfaces.size());
    ASSERT_EQ(adapters.size(), interfaces.size());
    for (qsizetype i = 0; i < adapters.size(); ++i) {
        EXPECT_EQ(adapters[i].Nome, interfaces[i].name());
        EXPECT_EQ(adapters[i].Indice, interfaces[i].index());
        EXPECT_FALSE(adapters[i].EnderecoIP.isEmpty()) << "an adapter without IPv4 reads 0.0.0.0";
        EXPECT_FALSE(adapters[i].Gateway.isEmpty());
    }
}

TEST(NetworkProbe, TextoAteNuloCutsAtTheFirstNul)
{
    EXPECT_EQ(TextoAteNulo(QStringLiteral("eth0")), QStringLiteral("eth0"));
    // Thirteen UTF-16 units are passed, so the embedded NULs reach TextoAteNulo; a NUL as the
    // first unit gives an empty result.
    EXPECT_EQ(TextoAteNulo(QString::fromUtf16(u"eth0\0garbage\0", 13)), QStringLiteral("eth0"));
    EXPECT_EQ(TextoAteNulo(QString::fromUtf16(u"\0x", 2)), QString());
}

// Only the default route, destination 00000000, with the gateway flag counts. eth0's flags 0003
// include the gateway bit 0x2, and its gateway 0100A8C0 read as little-endian bytes C0 A8 00 01
// gives 192.168.0.1. wlan0 has flags 0001 and eth1 has no rows, so both give 0.0.0.0.
TEST(NetworkProbe, GatewayComesFromTheDefaultRouteOfTheInterface)
{
    // Addresses as /proc/net/route shows them on a little-endian machine.
    const QString table =
        QStringLiteral("Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
                       "eth0\t0000A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n"
                       "eth0\t00000000\t0100A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
                       "wlan0\t00000000\t00000000\t0001\t0\t0\t600\t00000000\t0\t0\t0\n");
    // The hex fields are in host byte order, so the sample only decodes on a little-endian
    // machine.
    if (QSysInfo::ByteOrder != QSysInfo::LittleEndian)
        GTEST_SKIP() << "the sample table is little-endian";
    EXPECT_EQ(gatewayOf(table, QStringLiteral("eth0")), QStringLiteral("192.168.0.1"));
    EXPECT_EQ(gatewayOf(table, QStringLiteral("wlan0")), QStringLiteral("0.0.0.0")) << "no gateway flag";
    EXPECT_EQ(gatewayOf(table, QStringLiteral("eth1")), QStringLiteral("0.0.0.0"));
}

// A number n, after trimming spaces, maps to /dev/ttyS(n-1), so " 3 " gives ttyS2. Zero or a
// negative number gives an empty path, and a path passes through unchanged.
TEST(NetworkProbe, SerialDevicePathOfASetting)
{
    EXPECT_EQ(serialDevicePath(QStringLiteral("1")), QStringLiteral("/dev/ttyS0"));
    EXPECT_EQ(serialDevicePath(QStringLiteral(" 3 ")), QStringLiteral("/dev/ttyS2"));
    EXPECT_EQ(serialDevicePath(QStringLiteral("0")), QString());
    EXPECT_EQ(serialDevicePath(QStringLiteral("-2")), QString());
    EXPECT_EQ(serialDevicePath(QStringLiteral("/dev/ttyUSB0")), QStringLiteral("/dev/ttyUSB0"));
}

// A port that is not there is told with the device and the system's reason.
TEST(NetworkProbe, PortaSerialExisteForTerminalsOnly)
{
    testing_support::PseudoTerminal terminal;
    ASSERT_FALSE(terminal.path().isEmpty());
    QTemporaryDir folder;
    const struct
    {
        const char *name;
        QString port;
        QString absence;
    } cases[] = {
        {"a pseudo-terminal, which the tty class does not list", terminal.path(), {}},
        {"no such device", QStringLiteral("/dev/ttyNoSuchPort"),
         QStringLiteral("/dev/ttyNoSuchPort: ") + core::systemReason(ENOENT)},
        {"a folder is no port", folder.path(), folder.path() + QStringLiteral(": não é um dispositivo de comunicação")},
        {"a character device that is no terminal", QStringLiteral("/dev/null"),
         QStringLiteral("/dev/null: não é um terminal serial")},
        {"port 0", QStringLiteral("0"), QStringLiteral("nenhum dispositivo tem esse número (as portas COM começam em 1)")},
        {"nothing", QString(), QStringLiteral("nenhum dispositivo tem esse número (as portas COM começam em 1)")},
    };
    // For each case, an empty absence text and a result of 1 from PortaSerialExiste must go
    // together.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString absence = serialPortAbsence(c.port);
        EXPECT_EQ(absence, c.absence);
        EXPECT_EQ(PortaSerialExiste(c.port), absence.isEmpty() ? 1 : 0);
    }
    EXPECT_EQ(PortaSerialExiste(0), 0);
}

// The pseudo-terminal stands for a node that a stand-in tty class lists and describes.
TEST(NetworkProbe, PortaSerialExisteAsksTheTtyClassForADriverAndItsHardware)
{
    // Each case builds a fresh folder holding an entry named after the terminal. Without
    // device/driver the answer is 0. A type of "0" means a UART without hardware, which also gives
    // 0. A type of "4" gives 1, and a driver with no type file, as for USB adapters, gives 1.
    testing_support::PseudoTerminal terminal;
    ASSERT_FALSE(terminal.path().isEmpty());
    struct Case
    {
        const char *name;
        bool driver;
        QByteArray type; // the UART's port type; none for other drivers
        qint32 expected;
    };
    const Case cases[] = {
        {"a virtual console, no device behind it", false, {}, 0},
        {"a UART node without hardware", true, "0\n", 0},
        {"a UART its driver found", true, "4\n", 1},
        {"a USB adapter, which has no UART type", true, {}, 1},
    };
    for (const Case &c : cases) {
        QTemporaryDir ttyClass;
        const QString entry = ttyClass.filePath(QFileInfo(terminal.path()).fileName());
        ASSERT_TRUE(QDir().mkpath(c.driver ? entry + QStringLiteral("/device/driver") : entry));
        if (!c.type.isEmpty()) {
            QFile type(entry + QStringLiteral("/type"));
            ASSERT_TRUE(type.open(QIODevice::WriteOnly));
            // The type file is closed at the end of this block, so its contents are complete
            // before PortaSerialExiste reads them.
            type.write(c.type);
        }
        EXPECT_EQ(PortaSerialExiste(terminal.path(), ttyClass.path()), c.expected) << c.name;
    }
}

} // namespace
