#pragma once

#include "core/Screen.h"
#include "core/settings/SettingsArea.h"
#include "core/StationDevices.h"
#include "devices/Device.h"
#include "devices/OfflineOnClose.h"
#include "devices/RecordingDevice.h"
#include "handoff/FaceMailbox.h"

#include <QStringList>

namespace app_testing {

// Every fake writes what it was asked into one shared journal, so a test sees the order.
using Journal = QStringList;

inline QString faceMailbox()
{
    using handoff::FaceMailbox;
    return core::GetSetting(FaceMailbox::Application, FaceMailbox::Section, FaceMailbox::Key, QStringLiteral("<none>"));
}

using devices_testing::RecordingDevice;

// The Topdata Inner: its loop runs from its start, and it closes its port and goes offline
// for the shutdown.
class FakeTopdata : public RecordingDevice, public devices::OfflineOnClose
{
public:
    explicit FakeTopdata(Journal &journal) : RecordingDevice(QStringLiteral("topdata"), journal) {}
    void start() override { m_journal << QStringLiteral("Command1"); }
    void stop() override { m_journal << QStringLiteral("PararInner"); }
    void FecharPortaComunicacao() override { m_journal << QStringLiteral("FecharPortaComunicacao"); }
    int currentInnerNumber() const override { return 3; }
    void sendOfflineCommand() override { m_journal << QStringLiteral("offline"); }
};

class FakeFingerprints : public core::FingerprintEngine
{
public:
    explicit FakeFingerprints(Journal &journal) : m_journal(journal) {}
    void startEnrolmentSensorSetup() override { m_journal << QStringLiteral("TimerAtiva2"); }
    void clearEnrolmentSensor() override { m_journal << QStringLiteral("SENSOR_DE_CADASTRO"); }
    void clearBuffer() override { m_journal << QStringLiteral("clearBuffer"); }
    void startBufferLoad() override { m_journal << QStringLiteral("TimerBufDig"); }
    void loadBuffer() override { m_journal << QStringLiteral("loadBuffer"); }
    // The face mailbox as the engine is finalised shows that "SAIR" went out before.
    void FinalizeGrFinger() override { m_journal << QStringLiteral("FinalizeGrFinger, mailbox %1").arg(faceMailbox()); }

private:
    Journal &m_journal;
};

class FakeCheckin : public core::CheckinStore
{
public:
    explicit FakeCheckin(Journal &journal) : m_journal(journal) {}
    bool ConectaCheckin(bool silent) override
    {
        m_journal << QStringLiteral("ConectaCheckin %1").arg(silent);
        return true;
    }
    bool ExisteTabelaCheckin() override { return true; }
    void DesconectaCheckin() override { m_journal << QStringLiteral("DesconectaCheckin"); }
    void FormCfgAG_Show() override { m_journal << QStringLiteral("FormCfgAG"); }

private:
    Journal &m_journal;
};

} // namespace app_testing
