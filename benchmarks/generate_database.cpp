// Generates the large shared database of the benchmarks and its scenario manifest.

#include "data/DatabaseGenerator.h"
#include "data/GenerationError.h"
#include "data/Population.h"
#include "data/ScenarioManifest.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <chrono>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Writes a reproducible shared database of 100,000 members and 2,000,000 history rows, "
                       "and <database>.scenarios listing identifications per access-decision state."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("database"), QStringLiteral("Output file, e.g. database.sqlite."));
    // Defaults to 1. The parsed value is passed to DatabaseGenerator as its scale.
    const QCommandLineOption historyScale(QStringLiteral("history-scale"),
                                          QStringLiteral("Size of the history as a fraction of 2,000,000 rows."),
                                          QStringLiteral("factor"), QStringLiteral("1"));
    // Defaults to the STATION_SCHEMA_SQL path fixed at build time.
    const QCommandLineOption schema(QStringLiteral("schema"), QStringLiteral("Schema file to build the tables from."),
                                    QStringLiteral("file"), QStringLiteral(STATION_SCHEMA_SQL));
    parser.addOption(historyScale);
    parser.addOption(schema);
    parser.process(app);

    bool scaleIsNumber = false;
    const double scale = parser.value(historyScale).toDouble(&scaleIsNumber);
    // A missing or extra path, a value that is not a number or a negative scale shows the help and
    // exits with code 1. A scale of 0 is accepted.
    if (parser.positionalArguments().size() != 1 || !scaleIsNumber || scale < 0)
        parser.showHelp(1);
    const std::string path = parser.positionalArguments().constFirst().toStdString();

    try {
        // The time covers the population, the database and the manifest, up to saving the
        // manifest.
        const auto start = std::chrono::steady_clock::now();
        const benchdata::Population population = benchdata::Population::generate();
        const benchdata::DatabaseGenerator generator(benchdata::SchemaScript::load(parser.value(schema).toStdString()),
                                                     scale);
        const auto counts = generator.generate(population, path);
        const auto manifest = benchdata::ScenarioManifest::fromPopulation(population);
        // Saved beside the database with ".scenarios" appended, so "database.sqlite" gives
        // "database.sqlite.scenarios".
        manifest.save(path + ".scenarios");
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;

        std::printf("%s: generated in %.1f s (history scale %g)\n", path.c_str(), elapsed.count(), scale);
        // One line per table, with the row count right-aligned in ten columns.
        for (const auto &[table, rows] : counts)
            std::printf("  %-28s %10lld\n", table.c_str(), static_cast<long long>(rows));
        std::printf("%s.scenarios: %zu scenarios\n", path.c_str(), manifest.scenarios().size());
    } catch (const benchdata::GenerationError &error) {
        std::fprintf(stderr, "generate-database: %s\n", error.what());
        return 1;
    }
    return 0;
}
