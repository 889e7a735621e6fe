// Times the access decision on the generated large gym, on a tenth of its history, and the
// station's start-up, on SQLite working copies or on a MariaDB server of its own; prints one
// table ending with the summary line.

#include "data/GenerationError.h"
#include "data/ScenarioManifest.h"
#include "decisionbench/BenchServer.h"
#include "decisionbench/DecisionBench.h"
#include "decisionbench/ResultTable.h"
#include "decisionbench/ScenarioBenchmarks.h"
#include "decisionbench/StartupProbe.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <exception>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

using namespace decisionbench;

// Each scenario is timed five times in a random order of all runs; flags given on the
// command line come later and win.
std::vector<char *> withBenchmarkDefaults(int argc, char *argv[])
{
    // Static char arrays are used because benchmark::Initialize and QApplication take mutable char
    // pointers, which string literals are not. These also outlive every use of the argument list.
    static char repetitions[] = "--benchmark_repetitions=5";
    static char interleaving[] = "--benchmark_enable_random_interleaving=true";
    static char aggregatesOnly[] = "--benchmark_report_aggregates_only=true";
    std::vector<char *> arguments{argv[0], repetitions, interleaving, aggregatesOnly};
    arguments.insert(arguments.end(), argv + 1, argv + argc);
    // The closing null mirrors argv's terminator. main leaves it out of the count it passes on.
    arguments.push_back(nullptr);
    return arguments;
}

// The rows of the generated gym's history, which a server's copy holds too.
qint64 historyRowsOf(const QString &databaseFile)
{
    const QString name = QStringLiteral("history-rows");
    qint64 rows = 0;
    {
        // A named connection keeps clear of the default one. The inner scope destroys db and count
        // before removeDatabase, which Qt requires, or it warns that the connection is still in
        // use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(databaseFile);
        // The connection opens read-only, so counting never writes to the generated file.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        QSqlQuery count(db);
        if (!db.open() || !count.exec(QStringLiteral("SELECT COUNT(*) FROM \"HISTÓRICO\"")) || !count.next())
            throw std::runtime_error(("cannot count the history of " + databaseFile).toStdString());
        rows = count.value(0).toLongLong();
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}

} // namespace

int main(int argc, char *argv[])
{
    // QApplication needs a platform, and offscreen works without a display. A platform the caller
    // already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::vector<char *> arguments = withBenchmarkDefaults(argc, argv);
    // count leaves out the trailing null. benchmark::Initialize removes the flags it recognises
    // and lowers count, so QApplication and the parser below see only the remaining arguments.
    int count = int(arguments.size()) - 1;
    benchmark::Initialize(&count, arguments.data());
    QApplication app(count, arguments.data());

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Runs the access decision on databases written by generate-database and the station's start-up."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("full"), QStringLiteral("Database with the full history."));
    parser.addPositionalArgument(QStringLiteral("tenth"), QStringLiteral("The same gym with a tenth of the history."));
    const QCommandLineOption decisions(QStringLiteral("decisions"), QStringLiteral("Decisions timed per scenario."),
                                       QStringLiteral("count"), QStringLiteral("500"));
    // QCommandLineOption takes names without leading dashes, and mid(2) cuts the first two
    // characters of StartupProbe's constants.
    const QCommandLineOption startup(StartupProbe::Option.mid(2),
                                     QStringLiteral("Only start the station on the database and print its measure."),
                                     QStringLiteral("database"));
    const QCommandLineOption startupServer(StartupProbe::ServerOption.mid(2),
                                           QStringLiteral("With --startup: the port of the benchmark's MariaDB server."),
                                           QStringLiteral("port"));
    const QCommandLineOption server(
        QStringLiteral("server"),
        QStringLiteral("Runs on a MariaDB server of its own, the gyms copied onto it once and kept in folder."),
        QStringLiteral("folder"));
    parser.addOption(decisions);
    parser.addOption(startup);
    parser.addOption(startupServer);
    parser.addOption(server);
    parser.process(app);

    // In this mode the process only probes the station's start-up on one database and exits with
    // runHere's result, so the positional databases are never checked.
    if (parser.isSet(startup)) {
        std::optional<core::DatabaseServer> account;
        // When the server port is given too, the probe uses that gym's database account on that
        // port. toUInt gives 0 for text that is not a number, and the cast to quint16 keeps only
        // the low 16 bits.
        if (parser.isSet(startupServer))
            account = BenchServer::account(parser.value(startup), quint16(parser.value(startupServer).toUInt()));
        return StartupProbe::runHere(parser.value(startup), account);
    }

    bool countIsNumber = false;
    const int decisionCount = parser.value(decisions).toInt(&countIsNumber);
    const QStringList databases = parser.positionalArguments();
    // Exactly two databases and a whole count of at least 1 are required; otherwise showHelp
    // prints the usage and exits with code 1.
    if (databases.size() != 2 || !countIsNumber || decisionCount < 1)
        parser.showHelp(1);

    try {
        std::optional<BenchServer> benchServer;
        // The server comes up before anything is measured, since it may first copy the gyms onto
        // itself. It is declared first in the try block, so it is destroyed after every
        // DecisionBench that uses it.
        if (parser.isSet(server))
            benchServer.emplace(parser.value(server), databases);
        // Without a server, each target gets std::nullopt as its account.
        const auto accountOf = [&benchServer](const QString &database) -> std::optional<core::DatabaseServer> {
            if (!benchServer)
                return std::nullopt;
            return BenchServer::account(database, benchServer->port());
        };
        QString startupFailure;
        // The start-up is measured first, before this process opens any database. Any failure text
        // goes into startupFailure and on to the printed table.
        const auto startupMeasure = StartupProbe::runInChild(databases[0], accountOf(databases[0]), &startupFailure);
        // Each manifest is the file beside its database with ".scenarios" appended. The full gym's
        // manifest also decides the scenario list timed for both targets.
        const auto manifest = benchdata::ScenarioManifest::load(databases[0].toStdString() + ".scenarios");
        DecisionBench full(databases[0], manifest, accountOf(databases[0]));
        DecisionBench tenth(databases[1], benchdata::ScenarioManifest::load(databases[1].toStdString() + ".scenarios"),
                            accountOf(databases[1]));
        const qint64 historyRows = historyRowsOf(databases[0]);
        const std::vector<BenchTarget> targets{{"full-history", full}, {"tenth-history", tenth}};

        ScenarioBenchmarks benchmarks(manifest);
        QStringList mismatches;
        // Outcomes are checked against the manifest on both targets before any timing. Mismatches
        // do not stop the run; they are passed to the table.
        for (const BenchTarget &target : targets)
            mismatches += benchmarks.checkOutcomes(target);
        auto results = benchmarks.run(targets, decisionCount);
        // The keys "full-history" and "tenth-history" used here must match the target names given
        // in targets above.
        const ResultTable table(benchServer ? Targets::mariaDb() : Targets::sqlite(), historyRows,
                                std::move(results["full-history"]), std::move(results["tenth-history"]), mismatches,
                                startupMeasure, startupFailure);
        table.print();
        // The exit code is 1 when any scenario's decision differed from its manifest outcome, even
        // though the timings were printed.
        return table.outcomeMismatches().isEmpty() ? 0 : 1;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "decision-benchmark: %s\n", error.what());
        return 1;
    }
}
