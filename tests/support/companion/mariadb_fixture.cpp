// mariadb-fixture start <folder> <ca.pem> <server.pem> <server.key> <other-ca.pem> | stop <folder>:
// the CTest fixture of the tests' MariaDB server.
#include "support/MariaDbServer.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    const bool start = arguments.size() == 7 && arguments.at(1) == QLatin1String("start");
    const bool stop = arguments.size() == 3 && arguments.at(1) == QLatin1String("stop");
    if (!start && !stop) {
        std::fprintf(stderr, "usage: mariadb-fixture start <folder> <ca> <cert> <key> <other-ca> | stop <folder>\n");
        return 2;
    }
    const QString folder = arguments.at(2);
    if (stop)
        return testing_support::MariaDbServer::stop(folder) ? 0 : 1;
    QString error;
    const std::optional<testing_support::MariaDbServer> server = testing_support::MariaDbServer::start(
        folder, {arguments.at(3), arguments.at(4), arguments.at(5), arguments.at(6)}, &error);
    if (!server) {
        std::fprintf(stderr, "MariaDB fixture: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("MariaDB pid %lld on %s and port %u\n", server->pid, qPrintable(server->socket), server->port);
    return 0;
}
