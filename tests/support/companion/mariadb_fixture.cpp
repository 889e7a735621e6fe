// mariadb-fixture start|stop <folder>: the CTest fixture of the tests' MariaDB server.
#include "support/MariaDbServer.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    // Takes exactly a verb and a folder. Exit status 2 marks misuse; 1 marks a failed start or
    // stop.
    if (arguments.size() != 3 || (arguments.at(1) != QLatin1String("start") && arguments.at(1) != QLatin1String("stop"))) {
        std::fprintf(stderr, "usage: mariadb-fixture start|stop <folder>\n");
        return 2;
    }
    const QString folder = arguments.at(2);
    // stop needs only the folder, and its boolean becomes exit status 0 or 1.
    if (arguments.at(1) == QLatin1String("stop"))
        return testing_support::MariaDbServer::stop(folder) ? 0 : 1;
    QString error;
    // On failure, error holds the reason printed below.
    const std::optional<testing_support::MariaDbServer> server = testing_support::MariaDbServer::start(folder, &error);
    if (!server) {
        std::fprintf(stderr, "MariaDB fixture: %s\n", qPrintable(error));
        return 1;
    }
    // Reports the pid, socket path and TCP port for the CTest log.
    std::printf("MariaDB pid %lld on %s and port %u\n", server->pid, qPrintable(server->socket), server->port);
    return 0;
}
