#pragma once

namespace benchdata {

class SqliteFile;
struct Population;

struct GenerationContext
{
    SqliteFile &database;
    const Population &population;
    double historyScale = 1.0;
};

// Each writer fills a group of tables from the population, with its own
// random stream so that one group's size never shifts another's values.
void writeSettings(GenerationContext &context);
void writePeople(GenerationContext &context);
void writeEnrolments(GenerationContext &context);
void writeDebtsAndBars(GenerationContext &context);
void writePassesAndPassports(GenerationContext &context);
void writeHistory(GenerationContext &context);
void writeWorkouts(GenerationContext &context);
void writeFingerprints(GenerationContext &context);

} // namespace benchdata
