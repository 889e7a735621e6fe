/*
 * Checks the device registry against RecordingDevice objects that write each call into one shared
 * journal. The tests cover which families the registry builds, and in what order it starts and
 * stops them. They also cover where a device's status and errors land on the screen and in the
 * error log, how a start-up summary holds the status line, and how the periodic tick and the
 * socket marks walk the families. Each test drives the registry through plug or build, then start,
 * stopAll, markSockets or poll, and compares the journal or the screen's labels with the expected
 * lines.
 */
#include "core/settings/SettingKeys.h"
#include "devices/Registry.h"

#include "core/log/ErrorLog.h"
#include "core/files/IniFile.h"
#include "devices/Device.h"
#include "devices/RecordingDevice.h"
#include "support/QStringPrinters.h"
#include "support/RecordingScreen.h"
#include "support/StationFolder.h"

#include <gtest/gtest.h>

using devices_testing::RecordingDevice;
using handoff::DeviceFamily;
using testing_support::RecordingScreen;
using testing_support::StationFolder;

namespace {

class RegistryTest : public ::testing::Test
{
protected:
    // Makes a family whose configured check answers the given flag and whose factory builds a
    // RecordingDevice journaling under name; failing is passed on, and such a device leaves no
    // journal line for its steps.
    devices::Family family(DeviceFamily id, const QString &name, bool configured, bool failing = false)
    {
        // The factory captures this to reach journal, so the registry may only call it while the
        // fixture lives.
        return {id, [configured] { return configured; },
                [this, name, failing] { return std::make_unique<RecordingDevice>(name, journal, failing); }};
    }

    StationFolder folder;
    // Declared before registry, which keeps a reference to it: members are built in declaration
    // order and destroyed in reverse, so the screen outlives the registry.
    RecordingScreen screen;
    QStringList journal;
    // Every test shares this registry; a test that needs several registries makes its own from the
    // same screen.
    devices::Registry registry{screen};
};

// The start-up starts the families one by one; the shutdown stops the started ones in the
// reverse order (the Topdata loop, started last, first), then those never started. A start or
// stop that fails is skipped.
TEST_F(RegistryTest, BuildsTheConfiguredFamiliesStartsThemOneByOneAndStopsThemInReverse)
{
    RecordingDevice plugged(QStringLiteral("henry plugged"), journal);
    // Plugged before build, so the Henry family's factory is not used: registry.device(Henry) is
    // the plugged one and no "henry built" line ever appears.
    registry.plug(DeviceFamily::Henry, plugged);
    registry.build({
        family(DeviceFamily::Henry, QStringLiteral("henry built"), true),
        family(DeviceFamily::Toletus, QStringLiteral("toletus"), true),
        family(DeviceFamily::Tupa, QStringLiteral("tupa"), false),
        family(DeviceFamily::Tecnibra, QStringLiteral("tecnibra"), true, true),
        family(DeviceFamily::Topdata, QStringLiteral("topdata"), true),
        family(DeviceFamily::Passo, QStringLiteral("passo"), true),
    });
    EXPECT_EQ(registry.device(DeviceFamily::Henry), &plugged);
    // Tupa's configured check answers false, so nothing is built for it.
    EXPECT_EQ(registry.device(DeviceFamily::Tupa), nullptr);
    // Six families minus Tupa leave 5 devices, the plugged Henry among them.
    EXPECT_EQ(registry.devices().size(), 5);

    // Tupa has no device, so its start writes nothing. Tecnibra fails, so no line appears for it.
    // Topdata is started twice and journals twice.
    for (const DeviceFamily id : {DeviceFamily::Henry, DeviceFamily::Toletus, DeviceFamily::Tupa,
                                  DeviceFamily::Tecnibra, DeviceFamily::Topdata, DeviceFamily::Topdata})
        registry.start(id);
    EXPECT_EQ(journal, (QStringList{QStringLiteral("henry plugged start"), QStringLiteral("toletus start"),
                                    QStringLiteral("topdata start"), QStringLiteral("topdata start")}));

    journal.clear();
    // Topdata stops once despite its two starts, the failing Tecnibra leaves no stop line, and
    // Passo, never started, stops last.
    registry.stopAll();
    EXPECT_EQ(journal, (QStringList{QStringLiteral("topdata stop"), QStringLiteral("toletus stop"),
                                    QStringLiteral("henry plugged stop"), QStringLiteral("passo stop")}));
}

TEST_F(RegistryTest, StatusAndErrorsShowOnTheStatusLineAndErrorsGoToTheErrorLog)
{
    RecordingDevice henry(QStringLiteral("Catraca Henry"), journal);
    registry.plug(DeviceFamily::Henry, henry);

    // A device's status text reaches the InfoExtra label unchanged.
    emit henry.statusText(QStringLiteral("Conectado"));
    EXPECT_EQ(screen.label(core::Screen::Label::InfoExtra), QStringLiteral("Conectado"));

    // An error is shown prefixed with the device's name, while errorString keeps the bare message.
    henry.reportError(QStringLiteral("conexão recusada"));
    EXPECT_EQ(screen.label(core::Screen::Label::InfoExtra), QStringLiteral("Catraca Henry: conexão recusada"));
    EXPECT_EQ(henry.errorString(), QStringLiteral("conexão recusada"));
    // Flushed first, so the entry is in the station folder's ini file before the file is read.
    core::flushErrorLog();
    const core::IniFile ini(folder.iniPath());
    const QStringList logged = ini.keys(core::ErrorLogSection);
    // One error gives exactly one entry, whose value holds the message and then the device's name.
    ASSERT_EQ(logged.size(), 1);
    EXPECT_EQ(ini.value(core::ErrorLogSection, logged[0]).value_or(QString()),
              QStringLiteral("(0) conexão recusada :: Catraca Henry"));
}

// While the start-up's summary stands on the status line, a device's error (with the device's
// place) counts into it and a device's status text leaves it in place; once something else took
// the status line, a device's lines show there again. An error naming a place of its own keeps it.
TEST_F(RegistryTest, TheStartUpsSummaryKeepsTheStatusLineWhileItStands)
{
    // A [Geral] section, so the place text can name the key's section and the ini path.
    folder.writeIni({QStringLiteral("[Geral]")});
    RecordingDevice henry(QStringLiteral("Catraca Henry"), journal);
    registry.plug(DeviceFamily::Henry, henry);
    const core::TextKey address(QStringLiteral("IP da catraca Henry 8x"));
    // The place is the value plus the key it came from; the expected suffix names the key, its
    // section and folder.iniPath().
    henry.setPlace(QStringLiteral("10.0.0.5:3000"), {&address});
    const QString place = QStringLiteral(" {10.0.0.5:3000} (chave \"IP da catraca Henry 8x\" da seção \"Geral\" em %1)")
                              .arg(folder.iniPath());
    const QString summary = QStringLiteral("Pasta das fotos não encontrada");
    QStringList counted;
    // The first callback takes a line only while the summary is the label's text, and reports
    // whether it did. The second says whether the summary still stands.
    registry.setStartupSummary({[&](const QString &line) {
                                    if (screen.label(core::Screen::Label::InfoExtra) != summary)
                                        return false;
                                    counted << line;
                                    return true;
                                },
                                [&] { return screen.label(core::Screen::Label::InfoExtra) == summary; }});
    screen.setLabel(core::Screen::Label::InfoExtra, summary);

    // Both the error and the status text arrive while the summary stands. The error, with its
    // place appended, is counted, and neither one replaces the label.
    henry.reportError(QStringLiteral("conexão recusada"));
    emit henry.statusText(QStringLiteral("Erro henry 8x : 0 - Connection refused"));
    EXPECT_EQ(screen.label(core::Screen::Label::InfoExtra), summary);
    EXPECT_EQ(counted, QStringList{QStringLiteral("Catraca Henry: conexão recusada") + place});

    // Something else now holds the line, so the device's status text shows again.
    screen.setLabel(core::Screen::Label::InfoExtra, QStringLiteral("Check-in conectado"));
    emit henry.statusText(QStringLiteral("Conectado a 10.0.0.5 henry 8x"));
    EXPECT_EQ(screen.label(core::Screen::Label::InfoExtra), QStringLiteral("Conectado a 10.0.0.5 henry 8x"));
    // This message already names its own key and section, so no place is appended to it.
    const QString ownPlace = QStringLiteral("porta inválida (chave \"Porta\" da seção \"Geral\" em x.ini)");
    henry.reportError(ownPlace);
    EXPECT_EQ(screen.label(core::Screen::Label::InfoExtra), QStringLiteral("Catraca Henry: ") + ownPlace);
    // The summary no longer stands, so the second error is not counted.
    EXPECT_EQ(counted.size(), 1);
    // Only the first error carried the appended place, so the error log holds it once.
    EXPECT_EQ(folder.errorLog().filter(place).size(), 1);
}

// The periodic tick walks the devices in their families' order, each step on its own.
TEST_F(RegistryTest, TheTickWalksTheDevicesInTheirFamiliesOrder)
{
    RecordingDevice passo(QStringLiteral("passo"), journal);
    RecordingDevice toletus(QStringLiteral("toletus"), journal);
    RecordingDevice failing(QStringLiteral("control id"), journal, true);
    RecordingDevice intelbras(QStringLiteral("intelbras"), journal);
    // Plugged as Passo, Toletus, ControlId, Intelbras, yet walked as Intelbras, Toletus, Passo:
    // the order comes from the families, not from the plug order.
    registry.plug(DeviceFamily::Passo, passo);
    registry.plug(DeviceFamily::Toletus, toletus);
    registry.plug(DeviceFamily::ControlId, failing);
    registry.plug(DeviceFamily::Intelbras, intelbras);
    for (RecordingDevice *device : {&passo, &toletus, &failing, &intelbras})
        device->journalTicks = true;

    registry.markSockets();
    registry.poll();

    // The failing ControlId device leaves no line, and the devices after it still get their mark
    // and poll.
    EXPECT_EQ(journal, (QStringList{QStringLiteral("intelbras mark"), QStringLiteral("toletus mark"),
                                    QStringLiteral("passo mark"), QStringLiteral("intelbras poll"),
                                    QStringLiteral("toletus poll"), QStringLiteral("passo poll")}));
    // The failed steps of the ControlId device are written to the error log.
    EXPECT_FALSE(folder.errorLog().isEmpty());
}

// A mark replaces the one before it, unless that one stays beside the next: a listener's
// mark and the Toletus socket's read "2·7". The free-access mark keeps its own label.
TEST_F(RegistryTest, TheMarksShowOnTheirOwnLabel)
{
    using Mark = devices::Device::SocketMark;
    const struct
    {
        const char *name;
        std::optional<Mark> intelbras;
        std::optional<Mark> controlId;
        QString shown;
    } cases[] = {
        {"a listener beside the Toletus socket", std::nullopt, Mark{Mark::Listening, true}, QStringLiteral("2·7")},
        {"the Toletus socket alone", std::nullopt, std::nullopt, QStringLiteral("7")},
        {"Intelbras then Toletus: the later mark stays", Mark{Mark::Listening}, std::nullopt, QStringLiteral("7")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh registry for each case, so plugs from an earlier case do not carry over.
        devices::Registry fresh{screen};
        RecordingDevice intelbras(QStringLiteral("intelbras"), journal);
        RecordingDevice controlId(QStringLiteral("control id"), journal);
        RecordingDevice toletus(QStringLiteral("toletus"), journal);
        intelbras.mark = c.intelbras;
        controlId.mark = c.controlId;
        toletus.mark = Mark{Mark::Connected};
        fresh.plug(DeviceFamily::Intelbras, intelbras);
        fresh.plug(DeviceFamily::ControlId, controlId);
        fresh.plug(DeviceFamily::Toletus, toletus);
        // The screen is shared across cases, so both labels are reset before each mark.
        screen.labels[core::Screen::Label::Sockets] = QStringLiteral("0·0");
        screen.labels[core::Screen::Label::Flag] = QStringLiteral("L");

        fresh.markSockets();

        EXPECT_EQ(screen.label(core::Screen::Label::Sockets), c.shown);
        // Flag was preset to "L" and no case changes it.
        EXPECT_EQ(screen.label(core::Screen::Label::Flag), QStringLiteral("L"));
    }
}

} // namespace
