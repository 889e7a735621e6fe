/*
 * Writes a workout prescription for each member that Population::hasPrescription selects. Each
 * prescription has three workouts, "TREINO A" to "TREINO C", of six exercises drawn from a fixed
 * list. The keys of all three tables count up from 1 across the whole run, and each child row
 * takes its parent's latest key, so rows link without reading anything back. The writer's own
 * Random seed keeps these draws apart from the other writers'.
 */
#include "data/Calendar.h"
#include "data/Population.h"
#include "data/Random.h"
#include "data/SqliteFile.h"
#include "data/TableWriters.h"

#include <array>

namespace benchdata {

namespace {

// sequence() works on the three letters of "ABC", so this constant has to match that string's
// length.
constexpr int WorkoutsPerPrescription = 3;
constexpr int ExercisesPerWorkout = 6;

struct Exercise
{
    const char *description;
    const char *group;
    const char *equipment;
};

constexpr std::array Exercises{
    Exercise{"SUPINO RETO", "PEITO", "BANCO RETO"},       Exercise{"CRUCIFIXO", "PEITO", "HALTERES"},
    Exercise{"PUXADA FRENTE", "COSTAS", "PULLEY"},        Exercise{"REMADA BAIXA", "COSTAS", "CABO"},
    Exercise{"AGACHAMENTO", "PERNAS", "BARRA LIVRE"},     Exercise{"LEG PRESS 45º", "PERNAS", "LEG PRESS"},
    Exercise{"CADEIRA EXTENSORA", "PERNAS", "EXTENSORA"}, Exercise{"ROSCA DIRETA", "BÍCEPS", "BARRA W"},
    Exercise{"TRÍCEPS PULLEY", "TRÍCEPS", "PULLEY"},      Exercise{"ELEVAÇÃO LATERAL", "OMBROS", "HALTERES"},
};

// "ABC" with the workouts already done this round in lower case.
std::string sequence(Random &random)
{
    std::string letters = "ABC";
    // At most WorkoutsPerPrescription - 1 letters are lowered, so a round is never shown as fully
    // done. For done = 2, "ABC" becomes "abC": subtracting 'A' and adding 'a' turns an ASCII
    // capital into its lower case.
    for (int done = random.between(0, WorkoutsPerPrescription - 1), i = 0; i < done; ++i)
        letters[static_cast<std::size_t>(i)] = static_cast<char>(letters[static_cast<std::size_t>(i)] - 'A' + 'a');
    return letters;
}

} // namespace

void writeWorkouts(GenerationContext &context)
{
    static constexpr std::array Goals{"HIPERTROFIA", "EMAGRECIMENTO", "CONDICIONAMENTO", "REABILITAÇÃO"};
    Random random(8);
    SqliteFile &db = context.database;
    Statement prescriptions = db.inserter(
        "PrescricaoEspecifica", {"chave", "CodigoAluno", "Sequencia", "Obs", "Objetivo", "trocacarga", "Data"});
    Statement workouts = db.inserter("TreinosEspecificos", {"chave", "ChavePrescrE", "Descricao"});
    Statement exercises =
        db.inserter("exerciciosespecificos", {"chave", "ChaveTreinoE", "Descricao", "Grupo", "Equipamento", "Tipo",
                                              "Carga", "Series", "Repeticoes", "tempo", "Obs", "BisetSuperior"});
    int workoutKey = 0;
    int exerciseKey = 0;
    int key = 0;
    for (int member = 1; member <= Population::MemberCount; ++member) {
        if (!Population::hasPrescription(member))
            continue;
        // key is bumped here, before the workout loop, so every workout below carries this
        // prescription's key in ChavePrescrE.
        prescriptions.insert(++key, member, sequence(random), "BEBER ÁGUA DURANTE O TREINO", random.pick(Goals),
                             random.between(0, 1), calendar::date(-random.between(1, 365)));
        for (int workout = 0; workout < WorkoutsPerPrescription; ++workout) {
            // workoutKey is bumped here and read by the exercises below, which links each exercise
            // to this workout.
            workouts.insert(++workoutKey, key, std::string("TREINO ") + static_cast<char>('A' + workout));
            for (int i = 0; i < ExercisesPerWorkout; ++i) {
                const Exercise &exercise = random.pick(Exercises);
                // The load is an even number of kilograms written as text: a draw of 15 gives "30
                // KG". BisetSuperior is 0 on a workout's first exercise; on the others it is 1
                // only when random.percent(10) holds.
                exercises.insert(++exerciseKey, workoutKey, exercise.description, exercise.group, exercise.equipment,
                                 "MUSCULAÇÃO", std::to_string(random.between(2, 30) * 2) + " KG", "3", "12", "", "",
                                 i > 0 && random.percent(10) ? 1 : 0);
            }
        }
    }
}

} // namespace benchdata
