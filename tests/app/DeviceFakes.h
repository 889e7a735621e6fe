#pragma once

#include "core/Screen.h"
#include "core/SettingsArea.h"
#include "core/StationDevices.h"
#include "handoff/FaceMailbox.h"
#include "handoff/ReleaseDevices.h"

#include <QStringList>

namespace app_testing {

// Every fake writes what it was asked into one shared journal, so a test sees the order.
using Journal = QStringList;

inline QString faceMailbox()
{
    using handoff::FaceMailbox;
    return core::GetSetting(FaceMailbox::Application, FaceMailbox::Section, FaceMailbox::Key, QStringLiteral("<none>"));
}

class RecordingFamily : public core::DeviceFamily
{
public:
    RecordingFamily(QString name, Journal &journal) : m_name(std::move(name)), m_journal(journal) {}
    void start(const core::DeviceAddress &address) override
    {
        m_journal << QStringLiteral("%1 %2:%3").arg(m_name, address.host,
                                                    address.port ? QString::number(*address.port) : QStringLiteral("-"));
    }

private:
    QString m_name;
    Journal &m_journal;
};

class FakeTopdata : public core::TopdataInner
{
public:
    explicit FakeTopdata(Journal &journal) : m_journal(journal) {}
    void Command1_Click() override { m_journal << QStringLiteral("Command1"); }
    void PararInner() override { m_journal << QStringLiteral("PararInner"); }
    void FecharPortaComunicacao() override { m_journal << QStringLiteral("FecharPortaComunicacao"); }
    int currentInnerNumber() const override { return 3; }
    void sendOfflineCommand() override { m_journal << QStringLiteral("offline"); }

private:
    Journal &m_journal;
};

// A template buffer of `templates` records.
class FakeFingerprints : public core::FingerprintEngine
{
public:
    FakeFingerprints(Journal &journal, int templates = 0) : m_journal(journal), m_templates(templates) {}
    void startEnrolmentSensorSetup() override { m_journal << QStringLiteral("TimerAtiva2"); }
    void clearEnrolmentSensor() override { m_journal << QStringLiteral("SENSOR_DE_CADASTRO"); }
    void clearBuffer() override { m_journal << QStringLiteral("clearBuffer"); }
    void startBufferLoad() override { m_journal << QStringLiteral("TimerBufDig"); }
    int loadBuffer() override
    {
        m_journal << QStringLiteral("loadBuffer");
        return m_templates;
    }
    // The face mailbox as the engine is finalised shows that "SAIR" went out before.
    void FinalizeGrFinger() override { m_journal << QStringLiteral("FinalizeGrFinger, mailbox %1").arg(faceMailbox()); }

private:
    Journal &m_journal;
    int m_templates;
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

class FakeTupa : public handoff::TupaRelease
{
public:
    explicit FakeTupa(Journal &journal) : m_journal(journal) {}
    void RespondeSolicitacao(const QString &, const QString &) override { m_journal << QStringLiteral("tupa request"); }
    void LiberaManual(const QString &line1, const QString &line2) override
    {
        m_journal << QStringLiteral("tupa %1|%2").arg(line1, line2);
    }

private:
    Journal &m_journal;
};

class FakeControlId : public handoff::ControlIdRelease
{
public:
    explicit FakeControlId(Journal &journal) : m_journal(journal) {}
    bool mainTerminalConfigured() const override { return true; }
    void answerMainTerminal(const QString &) override { m_journal << QStringLiteral("controlid answer"); }
    void answerSecondaryTerminal(const QString &) override { m_journal << QStringLiteral("controlid aux answer"); }
    void EnviaLiberacaoControlID() override { m_journal << QStringLiteral("controlid release"); }

private:
    Journal &m_journal;
};

} // namespace app_testing
