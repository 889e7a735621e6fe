// Runs a compressed day of the station with faults and prints one summary line.

#include "Day.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>
#include <stdexcept>

int main(int argc, char *argv[])
{
    // Qt's parser needs the application object for process() and the help output.
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A day at the turnstiles, with faults."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("station"), QStringLiteral("The station program."));
    parser.addPositionalArgument(QStringLiteral("database"), QStringLiteral("A generated gym (with its .scenarios)."));
    parser.addPositionalArgument(QStringLiteral("work"), QStringLiteral("Folder for the day's station."));
    const QCommandLineOption identifications(QStringLiteral("identifications"), QStringLiteral("People identified."),
                                             QStringLiteral("count"), QStringLiteral("300"));
    const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("Seed of the day's choices."),
                                  QStringLiteral("number"), QStringLiteral("1"));
    const QCommandLineOption lock(QStringLiteral("lock-ms"), QStringLiteral("How long the database is held."),
                                  QStringLiteral("ms"), QStringLiteral("10000"));
    const QCommandLineOption server(QStringLiteral("server"),
                                    QStringLiteral("The gym's database on a MariaDB server; the lock is its stop."));
    parser.addOptions({identifications, seed, lock, server});
    parser.process(app);
    const QStringList arguments = parser.positionalArguments();
    // Exactly three positionals are required; showHelp prints the usage and exits with code 1.
    if (arguments.size() != 3)
        parser.showHelp(1);

    scenarios::DayOptions options;
    options.program = QFileInfo(arguments[0]).absoluteFilePath();
    options.database = QFileInfo(arguments[1]).absoluteFilePath();
    options.workFolder = arguments[2];
    // Fewer than 20 is raised to 20; a value that is no number reads as 0 and so also gives 20.
    options.identifications = std::max(20, parser.value(identifications).toInt());
    // toUInt gives 0 for text that is no number, so "--seed abc" runs with seed 0.
    options.seed = parser.value(seed).toUInt();
    // A negative or non-numeric hold becomes 0.
    options.lockMs = std::max(0, parser.value(lock).toInt());
    // --server takes no value; its presence alone puts the gym's database on a MariaDB server.
    options.onServer = parser.isSet(server);
    try {
        scenarios::Day day(options);
        const scenarios::Tally tally = day.run();
        // Problems go to standard error before the summary goes to standard output, and any
        // problem makes the exit code 1.
        for (const QString &problem : tally.problems)
            std::fprintf(stderr, "scenarios: %s\n", qPrintable(problem));
        std::printf("%s\n", qPrintable(tally.summary()));
        return tally.problems.isEmpty() ? 0 : 1;
    } catch (const std::exception &failure) {
        // A std::exception from building or running the day ends with code 1 and no summary line.
        std::fprintf(stderr, "scenarios: %s\n", failure.what());
        return 1;
    }
}
