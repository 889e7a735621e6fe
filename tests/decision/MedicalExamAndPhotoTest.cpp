/*
 * Tests the medical-exam stage (VerificaExameMedico) and the member-photo stage
 * (VerificaFotoAluno) for member 123, who has an acesso row only. exam adds ExameMedico rows for
 * that member, and examBars runs the exam stage on the member path. openWithPhotoFolder creates a
 * photo folder, writes an ini naming it next to the database settings, and opens the database at
 * start-up, so the photo stage has a folder to look in. setPhoto rewrites the member's foto column
 * between cases.
 */
#include "DecisionFixture.h"

#include "core/database/Database.h"
#include "core/database/SharedDatabase.h"
#include "decision/MedicalExam.h"
#include "decision/MemberPhoto.h"

using namespace decision_tests;
using decision::StageResult;

namespace {


class MedicalExamAndPhotoTest : public DecisionTest
{
protected:
    MedicalExamAndPhotoTest()
    {
        db.insert(QStringLiteral("acesso"), {{QStringLiteral("Tipo"), QStringLiteral("ALUNO")},
                                             {QStringLiteral("código"), 123},
                                             {QStringLiteral("Nome"), Maria}});
    }

    // A BloquearAposValidade of 0 keeps an expired exam from barring, as the "expired but not
    // blocking" case shows.
    void exam(int bloquear, const QVariant &validade) const
    {
        db.insert(QStringLiteral("ExameMedico"), {{QStringLiteral("CodAluno"), 123},
                                                  {QStringLiteral("BloquearAposValidade"), bloquear},
                                                  {QStringLiteral("DataValidade"), validade}});
    }
    bool examBars()
    {
        decision::DecisionRun run = runOn(acessoRow(123));
        return decision::VerificaExameMedico(run) == StageResult::Ended;
    }

    // The station opened on the test database with "fotos/" as its photo folder.
    QString openWithPhotoFolder()
    {
        // The folder must exist and the ini must be written before openAtStartup reads the
        // settings. The Fotos key in section Geral names the folder.
        const QString photos = folder.makeDir(QStringLiteral("fotos"));
        folder.writeIni(QStringList{QStringLiteral("[Geral]"), QStringLiteral("Fotos=") + photos} + db.settingLines());
        QString error;
        EXPECT_TRUE(database.openAtStartup(&error)) << error.toStdString();
        return photos;
    }
    void setPhoto(const QVariant &foto) const
    {
        core::runQuery(QStringLiteral("UPDATE acesso SET foto = ? WHERE \"código\" = 123"), {foto});
    }
};

TEST_F(MedicalExamAndPhotoTest, BlockingExamBarsFromTheDayAfterItsValidity)
{
    struct Case
    {
        const char *what;
        QList<std::pair<int, QVariant>> exams;
        bool barred;
    };
    const QVariant yesterday = core::sqlDate(Today.addDays(-1));
    // A validity of today passes, and one of yesterday bars, even when it carries a late time of
    // day. A non-blocking exam passes. A Null validity passes. An expired blocking row bars even
    // beside a valid one 200 days ahead.
    const QList<Case> cases = {
        {"valid through today", {{1, core::sqlDate(Today)}}, false},
        {"expired yesterday", {{1, yesterday}}, true},
        {"expired late yesterday", {{1, QStringLiteral("2026-03-09 23:59:00")}}, true},
        {"expired but not blocking", {{0, yesterday}}, false},
        {"no validity", {{1, QVariant()}}, false},
        {"a newer valid exam does not help", {{1, core::sqlDate(Today.addDays(200))}, {1, yesterday}}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The table is emptied so only this case's exams are seen.
        core::runQuery(QStringLiteral("DELETE FROM ExameMedico"));
        for (const auto &[bloquear, validade] : c.exams)
            exam(bloquear, validade);
        EXPECT_EQ(examBars(), c.barred);
    }
}

TEST_F(MedicalExamAndPhotoTest, ExpiredExamDenial)
{
    exam(1, core::sqlDate(Today.addDays(-1)));
    decide(QStringLiteral("A00123"));
    // The turnstile notice is two 12-character fields: "EXAME MÉDICO" is cut from the reason and
    // "Maria Aparec" from the name.
    EXPECT_EQ(fakes.events,
              (QStringList{QStringLiteral("GravaHistorico|Aluno barrado por exame médico vencido|123||"),
                           QStringLiteral("EnviaLog|Aluno barrado por exame médico vencido : Maria Aparecida Souza"),
                           QStringLiteral("AvisoAcessoNegado|EXAME MÉDICOMaria Aparec")}));
    EXPECT_EQ(state.MensagemCatraca.at(1), QStringLiteral("EXAME MÉDICO VENCIDO"));
    EXPECT_EQ(screen.messages.last().text, QStringLiteral("EXAME MÉDICO VENCIDO\r\nMaria Aparecida Souza"));
}

// BarrarSemFoto is left off here, so even a Null photo passes without any message on screen.
TEST_F(MedicalExamAndPhotoTest, PhotoRequiredOnlyWhileBarrarSemFotoIsOn)
{
    openWithPhotoFolder();
    setPhoto(QVariant());
    decision::DecisionRun run = runOn(acessoRow(123));
    EXPECT_EQ(decision::VerificaFotoAluno(run), StageResult::Next);
    EXPECT_TRUE(screen.messages.isEmpty());
}

TEST_F(MedicalExamAndPhotoTest, MemberWithoutAPhotoFileInThePhotoFolderIsDenied)
{
    const QString photos = openWithPhotoFolder();
    // Both a real photo and other files that exist on disk are laid out: one outside the folder
    // and one in a subfolder under the same name. The rejected cases therefore name things that do
    // exist.
    folder.writeFile(QStringLiteral("fotos/maria.jpg"), "jpg");
    folder.writeFile(QStringLiteral("fora.jpg"), "jpg");
    folder.makeDir(QStringLiteral("fotos/sub"));
    folder.writeFile(QStringLiteral("fotos/sub/maria.jpg"), "jpg");
    snapshot.BarrarSemFoto = true;

    const QString withName = QStringLiteral("ALUNO SEM FOTO\r\n") + Maria;
    struct Case
    {
        const char *what;
        QVariant foto;
        QString screenText; // empty: the member passes
    };
    // Only the Null photo gets the screen text "Bloqueado por não possuir foto". Every other
    // failure shows "ALUNO SEM FOTO" and the name. All failures share the turnstile text and the
    // notice.
    const QList<Case> cases = {
        {"photo present", QStringLiteral("maria.jpg"), {}},
        {"Null", QVariant(), QStringLiteral("Bloqueado por não possuir foto")},
        {"empty", QString(QLatin1String("")), withName},
        {"file missing", QStringLiteral("outra.jpg"), withName},
        {"name climbing out of the folder", QStringLiteral("../fora.jpg"), withName},
        {"absolute path outside the folder", folder.file(QStringLiteral("fora.jpg")), withName},
        {"name with a separator", QStringLiteral("sub/maria.jpg"), withName},
        {"name with a Windows separator", QStringLiteral("sub\\maria.jpg"), withName},
        {"a folder, not a file", QStringLiteral("sub"), withName},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        setPhoto(c.foto);
        fakes.events.clear();
        screen.messages.clear();
        // MensagemCatraca is reset so the at(1) check reads this case's value and not the previous
        // one.
        state.MensagemCatraca = {};
        decision::DecisionRun run = runOn(acessoRow(123));
        const StageResult result = decision::VerificaFotoAluno(run);
        EXPECT_EQ(screen.messages.first().text, QStringLiteral("Verificando foto, aguarde..."));
        if (c.screenText.isEmpty()) {
            EXPECT_EQ(result, StageResult::Next);
            EXPECT_TRUE(fakes.events.isEmpty());
            continue;
        }
        EXPECT_EQ(result, StageResult::Ended);
        EXPECT_EQ(screen.messages.last().text, c.screenText);
        EXPECT_EQ(state.MensagemCatraca.at(1), QStringLiteral("ALUNO SEM FOTO"));
        // The notice again joins the first 12 characters of "ALUNO SEM FOTO" to the first 12 of
        // the name.
        EXPECT_EQ(fakes.events, QStringList{QStringLiteral("AvisoAcessoNegado|ALUNO SEM FOMaria Aparec")});
    }
    // The folder read at start-up is the one written into the ini.
    EXPECT_EQ(photos, database.PastaFotos());
}

} // namespace
