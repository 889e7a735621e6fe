#include "devices/Registry.h"

#include "core/ErrorLog.h"
#include "core/IniFile.h"
#include "devices/Device.h"
#include "support/RecordingScreen.h"
#include "support/StationFolder.h"

#include <gtest/gtest.h>
#include <stdexcept>

using handoff::DeviceFamily;
using testing_support::RecordingScreen;
using testing_support::StationFolder;

namespace {

// A device that journals its start and stop; a failing one throws from both.
class JournalDevice : public devices::Device
{
public:
    JournalDevice(const QString &name, QStringList &journal, bool failing = false)
        : Device(name)
        , m_journal(journal)
        , m_failing(failing)
    {
    }
    void start() override { take(QStringLiteral("start")); }
    void stop() override { take(QStringLiteral("stop")); }
    void release(const devices::ReleaseRequest &) override {}

    using Device::reportError;

private:
    void take(const QString &call)
    {
        if (m_failing)
            throw std::runtime_error("device failure");
        m_journal.append(objectName() + QLatin1Char(' ') + call);
    }

    QStringList &m_journal;
    bool m_failing;
};

class RegistryTest : public ::testing::Test
{
protected:
    devices::Family family(DeviceFamily id, const QString &name, bool configured, bool failing = false)
    {
        return {id, [configured] { return configured; },
                [this, name, failing] { return std::make_unique<JournalDevice>(name, journal, failing); }};
    }

    StationFolder folder;
    RecordingScreen screen;
    QStringList journal;
    devices::Registry registry{screen};
};

// The start-up starts the families one by one; the shutdown stops the started ones in the
// reverse order (the Topdata loop, started last, first), then those never started. A start or
// stop that fails is skipped.
TEST_F(RegistryTest, BuildsTheConfiguredFamiliesStartsThemOneByOneAndStopsThemInReverse)
{
    JournalDevice plugged(QStringLiteral("henry plugged"), journal);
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
    EXPECT_EQ(registry.device(DeviceFamily::Tupa), nullptr);
    EXPECT_EQ(registry.devices().size(), 5);

    for (const DeviceFamily id : {DeviceFamily::Henry, DeviceFamily::Toletus, DeviceFamily::Tupa,
                                  DeviceFamily::Tecnibra, DeviceFamily::Topdata, DeviceFamily::Topdata})
        registry.start(id);
    EXPECT_EQ(journal, (QStringList{QStringLiteral("henry plugged start"), QStringLiteral("toletus start"),
                                    QStringLiteral("topdata start"), QStringLiteral("topdata start")}));

    journal.clear();
    registry.stopAll();
    EXPECT_EQ(journal, (QStringList{QStringLiteral("topdata stop"), QStringLiteral("toletus stop"),
                                    QStringLiteral("henry plugged stop"), QStringLiteral("passo stop")}));
}

TEST_F(RegistryTest, StatusAndErrorsShowOnTheStatusLineAndErrorsGoToTheErrorLog)
{
    JournalDevice henry(QStringLiteral("Catraca Henry"), journal);
    registry.plug(DeviceFamily::Henry, henry);

    emit henry.statusText(QStringLiteral("Conectado"));
    EXPECT_EQ(screen.label(core::Screen::Label::InfoExtra), QStringLiteral("Conectado"));

    henry.reportError(QStringLiteral("conexão recusada"));
    EXPECT_EQ(screen.label(core::Screen::Label::InfoExtra), QStringLiteral("Catraca Henry: conexão recusada"));
    EXPECT_EQ(henry.errorString(), QStringLiteral("conexão recusada"));
    core::flushErrorLog();
    const core::IniFile ini(folder.iniPath());
    const QStringList logged = ini.keys(core::ErrorLogSection);
    ASSERT_EQ(logged.size(), 1);
    EXPECT_EQ(ini.value(core::ErrorLogSection, logged[0]).value_or(QString()),
              QStringLiteral("(0) conexão recusada :: Catraca Henry"));
}

} // namespace
