#pragma once

#include "core/SerialLine.h"
#include "core/log/Errors.h"
#include "handoff/ReleaseContext.h"
#include "handoff/ReleaseTarget.h"
#include "support/RegistryFolder.h"

#include <QStringList>
#include <functional>

namespace handoff_testing {

// Every fake writes what it was asked into one shared journal, so a test sees the order.
using Journal = QStringList;

inline QString hex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

// A serial port that records every call as text and keeps the port's semantics: the port
// cannot change while it is open and an open port cannot be opened again.
class FakeSerialLine : public core::SerialLine
{
public:
    FakeSerialLine(QString name, Journal &journal) : m_name(std::move(name)), m_journal(journal) {}

    bool refuses = false; // open() fails, as for a port the user may not open
    bool gone = false;    // the open port's device has gone: line changes and writes fail

    bool setPort(const QString &portSetting) override
    {
        record(QStringLiteral("port ") + portSetting);
        if (m_open)
            return false;
        m_port = portSetting;
        return true;
    }
    QString port() const override { return m_port; }
    bool setSettings(const QString &settings) override
    {
        record(QStringLiteral("settings ") + settings);
        return true;
    }
    bool setHandshake(Handshake handshake) override
    {
        record(handshake == Handshake::Rts ? QStringLiteral("handshake rts") : QStringLiteral("handshake none"));
        return !(m_open && gone);
    }
    bool open() override
    {
        record(QStringLiteral("open"));
        if (m_open || refuses)
            return false;
        m_open = true;
        return true;
    }
    void close() override
    {
        record(QStringLiteral("close"));
        m_open = false;
    }
    bool isOpen() const override { return m_open; }
    QString failure() const override
    {
        return gone ? QStringLiteral("Input/output error") : QStringLiteral("porta de teste fechada");
    }
    bool setRts(bool raised) override
    {
        record(raised ? QStringLiteral("rts up") : QStringLiteral("rts down"));
        m_rts = raised;
        return !(m_open && gone);
    }
    bool setDtr(bool raised) override
    {
        record(raised ? QStringLiteral("dtr up") : QStringLiteral("dtr down"));
        m_dtr = raised;
        return !(m_open && gone);
    }
    bool rts() const override { return m_rts; }
    bool dtr() const override { return m_dtr; }
    bool dsr() const override { return m_dsr; }
    bool cts() const override { return m_cts; }
    using core::SerialLine::write;
    bool write(const QByteArray &bytes, QDeadlineTimer) override
    {
        record(QStringLiteral("write ") + hex(bytes));
        return m_open && !gone;
    }
    QByteArray readAll() override { return {}; }

    void setOpen(bool open) { m_open = open; }
    // The device's side: its input lines, and an event of the port.
    void setInputLines(bool dsr, bool cts)
    {
        m_dsr = dsr;
        m_cts = cts;
    }
    void raiseEvent() const { raiseComm(); }
    // The device hung up, as one pulled out does.
    void hangUp() const { raiseLoss(); }

private:
    void record(const QString &call) { m_journal.append(m_name + QStringLiteral(": ") + call); }

    QString m_name;
    Journal &m_journal;
    QString m_port;
    bool m_open = false;
    bool m_rts = false;
    bool m_dtr = false;
    bool m_dsr = false;
    bool m_cts = false;
};

class FakeContext : public handoff::ReleaseContext
{
public:
    explicit FakeContext(Journal &journal) : m_journal(journal) {}

    QString codigoPessoaAtual() const override { return codigo; }
    void setCodigoPessoaAtual(const QString &code) override { codigo = code; }
    DisplayLines mensagemCatraca() const override { return catraca; }
    void setMensagemCatraca(const DisplayLines &lines) override { catraca = lines; }
    SystemTechLines mensagemSystemTech() const override { return systemTech; }
    void setMensagemSystemTech(const SystemTechLines &lines) override { systemTech = lines; }
    bool liberacaoBio() const override { return bio; }
    void setLiberacaoBio(bool on) override
    {
        bio = on;
        m_journal.append(QStringLiteral("context: LiberacaoBio %1").arg(on));
    }
    void clearPinBox() override { m_journal.append(QStringLiteral("context: PIN box cleared")); }
    void focusPinBox() override { m_journal.append(QStringLiteral("context: PIN box focused")); }
    void setPulseIndicator(bool shown) override
    {
        m_journal.append(shown ? QStringLiteral("context: PulsoON shown") : QStringLiteral("context: PulsoON hidden"));
    }

    QString codigo;
    DisplayLines catraca;
    SystemTechLines systemTech;
    bool bio = false;

private:
    Journal &m_journal;
};

// A device family that journals each request as "<name>: release" (or "deny") and keeps it;
// a failing one throws the reason a family gives for a release that did not reach its
// turnstile, before it records anything. whileReleasing runs inside each release.
class RecordingDevice : public handoff::ReleaseTarget
{
public:
    static inline const QString FailureReason = QStringLiteral("liberação não enviada: catraca de teste desconectada");

    RecordingDevice(QString name, Journal &journal) : m_name(std::move(name)), m_journal(journal) {}

    void release(const handoff::ReleaseRequest &request) override
    {
        if (whileReleasing)
            whileReleasing();
        take(QStringLiteral("release"), request);
    }
    void deny(const handoff::ReleaseRequest &request) override { take(QStringLiteral("deny"), request); }

    QList<handoff::ReleaseRequest> requests;
    bool failing = false;
    std::function<void()> whileReleasing;

private:
    void take(const QString &call, const handoff::ReleaseRequest &request)
    {
        if (failing)
            throw core::StationError(core::ErrorNumber::None, FailureReason);
        requests.append(request);
        m_journal.append(m_name + QStringLiteral(": ") + call);
    }

    QString m_name;
    Journal &m_journal;
};

} // namespace handoff_testing
