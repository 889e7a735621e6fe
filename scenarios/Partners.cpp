#include "Partners.h"

#include "core/SettingKeys.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <stdexcept>

namespace scenarios {

class Partners::Peer
{
public:
    Peer()
    {
        if (!m_server.listen(QHostAddress::LocalHost))
            throw std::runtime_error("no free port for a partner's stand-in");
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] { take(); });
    }

    QString url() const { return QStringLiteral("https://127.0.0.1:%1").arg(m_server.serverPort()); }
    Answer answer = Answer::AtOnce;
    int connections = 0;

private:
    void take()
    {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            ++connections;
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
            if (answer == Answer::AtOnce)
                socket->disconnectFromHost();
            else if (answer == Answer::Slowly)
                QTimer::singleShot(SlowMs, socket, [socket] { socket->disconnectFromHost(); });
        }
    }

    QTcpServer m_server;
};

namespace {

void writeIds(const QString &file, const QString &section, const QString &member, qint64 firstId)
{
    const QByteArray text = '[' + section.toLatin1() + "]\r\n" + QByteArray::number(member.mid(1).toLongLong()) + '='
                            + QByteArray::number(firstId + member.mid(1).toLongLong()) + "\r\n";
    QFile ids(file);
    if (!ids.open(QIODevice::WriteOnly | QIODevice::Truncate) || ids.write(text) != text.size())
        throw std::runtime_error("cannot write " + file.toStdString());
}

} // namespace

Partners::Partners(const DayFolder &folder, const QString &gympassMember, const QString &totalPassMember)
    : m_gympass(std::make_unique<Peer>())
    , m_totalPass(std::make_unique<Peer>())
{
    // The partners' storage folders beside the program, where the station expects them.
    if (!QDir(folder.path()).mkpath(QStringLiteral("GymPass"))
        || !QDir(folder.path()).mkpath(QStringLiteral("TotalPass")))
        throw std::runtime_error("cannot make the partners' folders in " + folder.path().toStdString());
    const QString data = folder.path() + QStringLiteral("/dados/");
    writeIds(data + QStringLiteral("GymPass.ini"), QStringLiteral("GymPass"), gympassMember, 100000000);
    writeIds(data + QStringLiteral("TotalPass.ini"), QStringLiteral("TotalPass"), totalPassMember, 10000000000);
}

Partners::~Partners() = default;

DayFolder::Settings Partners::settings() const
{
    namespace key = core::key;
    return {{key::GympassOnline.name(), QStringLiteral("SIM")},
            {key::TotalPassOnline.name(), QStringLiteral("SIM")},
            {key::GympassAddress.name(), m_gympass->url()},
            {key::TotalPassAddress.name(), m_totalPass->url()},
            {key::GympassToken.name(), QStringLiteral("token-do-dia")}};
}

void Partners::answer(Partner partner, Answer answer)
{
    (partner == Partner::Gympass ? m_gympass : m_totalPass)->answer = answer;
}

int Partners::connections(Partner partner) const
{
    return (partner == Partner::Gympass ? m_gympass : m_totalPass)->connections;
}

} // namespace scenarios
