/*
 * Releases a person whose code is listed as SIM in today's daily release INI file. The file name
 * is rebuilt on every call from the configured folder and today's date, so the next day's file
 * takes over with no state kept. The member stage releases with the workout check. The visitor
 * stage counts a visit through the run's kept writes, which commit with the release's first step,
 * and opens the visitor window.
 */
#include "decision/DailyRelease.h"

#include "core/Clock.h"
#include "core/settings/ConfigStore.h"
#include "core/settings/SettingKeys.h"
#include "decision/DecisionRun.h"

namespace decision {

namespace {

bool listedForToday(qint64 codigo)
{
    const QString file = ArquivoLiberacaoDiaria();
    // No configured folder means nobody is listed; otherwise the value under the code in the
    // general section must be exactly SIM.
    return !file.isEmpty() && core::LeIni(core::GeneralSection, QString::number(codigo), file) == QLatin1String("SIM");
}

} // namespace

QString ArquivoLiberacaoDiaria()
{
    const QString folder = core::localPath(core::key::DailyReleaseFolder.value());
    if (folder.isEmpty())
        return {};
    // No separator is added, so the configured folder must already end with one.
    return folder + core::Clock::today().toString(QStringLiteral("ddMMyyyy")) + QStringLiteral(".ini");
}

StageResult VerificaLiberacaoDiaria(DecisionRun &run)
{
    if (!listedForToday(run.personCode()))
        return StageResult::Next;
    run.statusText(QStringLiteral("Verificando registro de liberação diária, aguarde..."));
    Release release;
    release.label = QStringLiteral("ALUNO LIBERADO");
    release.workoutCheck = true;
    release.history = run.memberHistory(QStringLiteral("Acesso de aluno"));
    release.log = QStringLiteral("Acesso de aluno : ") + run.personName();
    run.release(release);
    return StageResult::Ended;
}

StageResult VerificaLiberacaoDiariaVisitante(DecisionRun &run)
{
    if (!listedForToday(run.personCode()))
        return StageResult::Next;
    run.person().countUp(QStringLiteral("visitas"), run.writes());
    Release release;
    release.label = QStringLiteral("VISITANTE");
    release.window = InfoWindow::Visitor;
    release.history = run.memberHistory(QStringLiteral("Acesso de aluno como visitante"));
    release.log = QStringLiteral("Acesso de aluno como visitante : ") + run.personName();
    run.release(release);
    return StageResult::Ended;
}

} // namespace decision
