/*
 * Enrols fingerprints for every seventh member, every user and every trainer: two fingers each,
 * with random bytes as template data. Identifiers are a kind letter and the zero-padded code, e.g.
 * member 14 gives "A00014". Index counts up across all rows from 1.
 */
#include "data/Population.h"
#include "data/Random.h"
#include "data/SqliteFile.h"
#include "data/TableWriters.h"

#include <cstdio>

namespace benchdata {

namespace {

constexpr int FingerprintedEvery = 7; // one member in seven
constexpr int TemplateBytes = 400;

} // namespace

// Enrolled fingerprints: two fingers a person, random bytes in place of templates.
void writeFingerprints(GenerationContext &context)
{
    Random random(9);
    Statement fingerprints = context.database.inserter("Biometrics", {"Index", "template", "identificador", "dedo"});
    // One buffer is refilled with fresh random bytes for each finger before that finger's row is
    // inserted.
    std::vector<std::uint8_t> bytes(TemplateBytes);
    int index = 0;
    const auto enrol = [&](char kind, int code) {
        char identifier[16];
        std::snprintf(identifier, sizeof identifier, "%c%05d", kind, code);
        // Each person is enrolled on fingers 1 and 6.
        for (int finger : {1, 6}) {
            for (std::uint8_t &byte : bytes)
                byte = static_cast<std::uint8_t>(random.next());
            fingerprints.insert(++index, Blob(bytes), identifier, finger);
        }
    };
    for (const Member &member : context.population.members) {
        if (member.code % FingerprintedEvery == 0)
            enrol('A', member.code);
    }
    for (const Person &user : context.population.users)
        enrol('U', user.code);
    for (const Person &trainer : context.population.trainers)
        enrol('P', trainer.code);
}

} // namespace benchdata
