#pragma once

#include "support/MariaDbServer.h"

namespace scenarios {

// The TLS certificates of the runner's MariaDB servers: the stand-ins' test certificates.
inline testing_support::MariaDbServer::Certificates serverCertificates()
{
    const QString folder = QStringLiteral(SCENARIOS_CERTIFICATES);
    return {folder + QStringLiteral("/ca.pem"), folder + QStringLiteral("/server.pem"),
            folder + QStringLiteral("/server.key"), folder + QStringLiteral("/self-signed.pem")};
}

} // namespace scenarios
