#pragma once

#include "handoff/ReleaseContext.h"
#include "handoff/ReleaseDevices.h"
#include "core/SerialLine.h"
#include "support/RegistryFolder.h"

#include <QStringList>
#include <stdexcept>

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
        return true;
    }
    bool open() override
    {
        record(QStringLiteral("open"));
        if (m_open)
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
    void setRts(bool raised) override
    {
        record(raised ? QStringLiteral("rts up") : QStringLiteral("rts down"));
        m_rts = raised;
    }
    void setDtr(bool raised) override
    {
        record(raised ? QStringLiteral("dtr up") : QStringLiteral("dtr down"));
        m_dtr = raised;
    }
    bool rts() const override { return m_rts; }
    bool dtr() const override { return m_dtr; }
    bool dsr() const override { return false; }
    bool cts() const override { return false; }
    bool write(const QByteArray &bytes) override
    {
        record(QStringLiteral("write ") + hex(bytes));
        return m_open;
    }
    QByteArray readAll() override { return {}; }

    void setOpen(bool open) { m_open = open; }

private:
    void record(const QString &call) { m_journal.append(m_name + QStringLiteral(": ") + call); }

    QString m_name;
    Journal &m_journal;
    QString m_port;
    bool m_open = false;
    bool m_rts = false;
    bool m_dtr = false;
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

// One object plays every device family; failingFamily makes that family's calls throw.
class FakeDevices : public handoff::IntelbrasRelease,
                    public handoff::ControlIdRelease,
                    public handoff::PassoRelease,
                    public handoff::TupaRelease,
                    public handoff::TopdataRelease,
                    public handoff::ActuarRelease,
                    public handoff::SystemTechRelease
{
public:
    class Socket : public handoff::DeviceSocket
    {
    public:
        Socket(QString name, FakeDevices &owner) : m_name(std::move(name)), m_owner(owner) {}
        void send(const QByteArray &bytes) override { m_owner.record(m_name, QStringLiteral("send ") + hex(bytes)); }

    private:
        QString m_name;
        FakeDevices &m_owner;
    };

    explicit FakeDevices(Journal &journal) : m_journal(journal) {}

    handoff::ReleaseDevices all()
    {
        handoff::ReleaseDevices devices;
        devices.intelbras = this;
        devices.controlId = this;
        devices.toletus = &toletus;
        devices.passo = this;
        devices.tupa = this;
        devices.tecnibra = &tecnibra;
        devices.topdata = this;
        devices.actuar = this;
        devices.henry = &henry;
        devices.systemTech = this;
        return devices;
    }

    bool awaitingAnswer() const override { return intelbrasAwaiting; }
    void RespondeIntelbrasOnline(bool authorised, const QString &message) override
    {
        record(QStringLiteral("intelbras"), QStringLiteral("answer %1 %2").arg(authorised).arg(message));
    }
    void LiberaIntelbras() override { record(QStringLiteral("intelbras"), QStringLiteral("open door")); }

    bool mainTerminalConfigured() const override { return controlIdConfigured; }
    void answerMainTerminal(const QString &userName) override
    {
        record(QStringLiteral("controlid"), QStringLiteral("answer main ") + userName);
    }
    void answerSecondaryTerminal(const QString &userName) override
    {
        record(QStringLiteral("controlid"), QStringLiteral("answer secondary ") + userName);
    }
    void EnviaLiberacaoControlID() override { record(QStringLiteral("controlid"), QStringLiteral("release action")); }

    void SendToTerm(int terminal, const QByteArray &text) override
    {
        record(QStringLiteral("passo"), QStringLiteral("terminal %1 [%2]").arg(terminal).arg(QString::fromLatin1(text)));
    }

    void RespondeSolicitacao(const QString &line1, const QString &line2) override
    {
        record(QStringLiteral("tupa"), QStringLiteral("answer [%1][%2]").arg(line1, line2));
    }
    void LiberaManual(const QString &line1, const QString &line2) override
    {
        record(QStringLiteral("tupa"), QStringLiteral("manual [%1][%2]").arg(line1, line2));
    }

    void PASSO_LIBERA_GIRO_CATRACA(const QString &text) override
    {
        record(QStringLiteral("topdata"), QStringLiteral("release [%1]").arg(text));
    }

    void connectTo(const QString &address, quint16 port) override
    {
        record(QStringLiteral("actuar"), QStringLiteral("connect %1:%2").arg(address).arg(port));
    }

    bool connected() const override { return systemTechConnected; }
    void sendRelease(const std::array<QString, 4> &lines) override
    {
        record(QStringLiteral("systemtech"), QStringLiteral("release [%1][%2][%3][%4]")
                                                 .arg(lines[0], lines[1], lines[2], lines[3]));
    }

    Socket toletus{QStringLiteral("toletus"), *this};
    Socket tecnibra{QStringLiteral("tecnibra"), *this};
    Socket henry{QStringLiteral("henry"), *this};
    bool intelbrasAwaiting = false;
    bool controlIdConfigured = true;
    bool systemTechConnected = true;
    QString failingFamily;

private:
    void record(const QString &family, const QString &call)
    {
        if (family == failingFamily)
            throw std::runtime_error("device failure");
        m_journal.append(family + QStringLiteral(": ") + call);
    }

    Journal &m_journal;
};

} // namespace handoff_testing
