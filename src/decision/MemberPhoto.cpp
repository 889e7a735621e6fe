/*
 * Refuses a member without a usable photo when the BarrarSemFoto setting is on. To pass, the foto
 * value must be non-Null and name a regular file in the configured photo folder.
 */
#include "decision/MemberPhoto.h"

#include "core/settings/ConfigStore.h"
#include "core/database/SettingsSnapshot.h"
#include "decision/DecisionRun.h"
#include "decision/DecisionTexts.h"
#include "decision/Settings.h"

#include <QFileInfo>

namespace decision {

namespace {

const QString SemFoto = QStringLiteral("ALUNO SEM FOTO");

bool photoFileExists(const QString &folder, const QString &name)
{
    const QString path = core::fileInFolder(folder, name);
    // An empty path from fileInFolder counts as no photo, and so does a directory of that name.
    return !path.isEmpty() && QFileInfo(path).isFile();
}

} // namespace

StageResult VerificaFotoAluno(DecisionRun &run)
{
    if (!run.snapshot().BarrarSemFoto)
        return StageResult::Next;
    run.statusText(QStringLiteral("Verificando foto, aguarde..."));
    const QVariant foto = run.person().value(QStringLiteral("foto"));
    if (!foto.isNull() && photoFileExists(run.database().PastaFotos(), foto.toString()))
        return StageResult::Next;
    const QString nome = run.personName();
    run.setDisplayLine(1, SemFoto);
    // A Null foto shows a message without the name; a foto naming a missing file shows "ALUNO SEM
    // FOTO" followed by the name.
    run.bigMessage(foto.isNull() ? QStringLiteral("Bloqueado por não possuir foto") : SemFoto + CrLf + nome);
    run.AvisoAcessoNegado(TextoNegacao(SemFoto, nome));
    return StageResult::Ended;
}

} // namespace decision
