#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace scenarios {

// The day's own certificate authority and the station's trust in it. The CA and a server
// certificate for 127.0.0.1 are made afresh in the day's folder. The station trusts only the
// system's authorities, so it is started in a private mount namespace where a folder holding
// the CA alone, in OpenSSL's hashed layout, lies over the system's certificate folder.
class TrustStore
{
public:
    // Makes the certificates in folder, valid from that moment on; throws std::runtime_error.
    TrustStore(const QString &folder, const QDateTime &validFrom);

    // ca.pem, server.pem and server.key, as the HTTPS stand-ins read them.
    QString certificateFolder() const { return m_certificates; }
    // The command the station is started through (its program follows) to trust the CA; empty
    // when no private mount namespace can be made here, and unavailable() says why.
    QStringList launcher() const { return m_launcher; }
    QString unavailable() const { return m_unavailable; }

private:
    QString m_certificates;
    QStringList m_launcher;
    QString m_unavailable;
};

} // namespace scenarios
