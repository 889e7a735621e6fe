/*
 * Provides the shared fixture for the prescription tests. The constructor points the workout print
 * at the recording printer and routes every modal dialog through answer(). It also seeds one
 * licence row and one member row, so each test starts from a known station. The helpers seed
 * prescriptions, settings and history, and read back the stored sequence and history counts.
 * answer() drives the countdown form itself, one tick at a time, and records what the test later
 * checks: form texts, the digit shown at each tick, the last digit and error-box texts.
 */
#include "PrescriptionFixture.h"

#include "core/settings/ConfigStore.h"
#include "core/database/Database.h"
#include "core/window/MessageBox.h"
#include "core/ModalSeam.h"

#include <QCoreApplication>
#include <QLabel>

namespace prescription_tests {

PrescriptionTest::PrescriptionTest()
{
    print.setPrinter(&printer);
    // The lambda captures this, so the destructor must clear the answerer; otherwise a dialog
    // raised after this fixture is gone would call into a dead object.
    core::setModalAnswerer([this](QDialog &dialog) { return answer(dialog); });
    db.insert(QStringLiteral("licença"), {{QStringLiteral("empresa"), QStringLiteral("Academia Modelo")}});
    // The member row's Codigo is Member (7), the default member of every helper below.
    db.insert(QStringLiteral("alunos"), {{QStringLiteral("Codigo"), Member},
                                         {QStringLiteral("Nome"), QStringLiteral("Ana Exemplo")},
                                         {QStringLiteral("RespAluno2"), QStringLiteral("Rui")},
                                         {QStringLiteral("datareavaliacao"), QStringLiteral("2026-04-20")}});
}

PrescriptionTest::~PrescriptionTest()
{
    core::setModalAnswerer({});
}

void PrescriptionTest::addPrescription(const QVariant &sequence, int workouts, qint64 member) const
{
    // Keys are derived from the member: member 7 gets prescription 700, workouts 700, 701 and 702,
    // and exercises 7001, 7002, 7011, 7012, 7021 and 7022. Members stay apart while workouts is at
    // most 100.
    const qint64 key = member * 100;
    db.insert(QStringLiteral("PrescricaoEspecifica"), {{QStringLiteral("chave"), key},
                                                       {QStringLiteral("CodigoAluno"), member},
                                                       {QStringLiteral("Sequencia"), sequence},
                                                       {QStringLiteral("Obs"), QStringLiteral("Beber água@Alongar")}});
    for (int workout = 0; workout < workouts; ++workout) {
        const qint64 workoutKey = key + workout;
        // Workout 0 is A, 1 is B and so on. The same letter names the workout and prefixes its
        // exercises, giving "exercício A1", "exercício A2".
        const QString letter(QChar(u'A' + workout));
        db.insert(QStringLiteral("TreinosEspecificos"),
                  {{QStringLiteral("chave"), workoutKey},
                   {QStringLiteral("ChavePrescrE"), key},
                   {QStringLiteral("Descricao"), QStringLiteral("Treino ") + letter}});
        for (int exercise = 1; exercise <= 2; ++exercise) {
            db.insert(QStringLiteral("exerciciosespecificos"),
                      {{QStringLiteral("chave"), workoutKey * 10 + exercise},
                       {QStringLiteral("ChaveTreinoE"), workoutKey},
                       {QStringLiteral("Descricao"), QStringLiteral("exercício %1%2").arg(letter).arg(exercise)}});
        }
    }
}

void PrescriptionTest::set(const QString &key, const QString &value) const
{
    core::GravaIni(core::GeneralSection, key, value);
}

void PrescriptionTest::addHistory(const QString &acao, const QDate &day, qint64 member) const
{
    // Aluno is stored as the member number's text and Data as an ISO date such as 2026-03-10. A
    // test's own rows must use the same shape to match.
    db.insert(QStringLiteral("HISTÓRICO"), {{QStringLiteral("Aluno"), QString::number(member)},
                                            {QStringLiteral("Data"), day.toString(Qt::ISODate)},
                                            {QStringLiteral("ação"), acao}});
}

QString PrescriptionTest::storedSequence(qint64 member) const
{
    const QVariant stored =
        core::queryValue(QStringLiteral("SELECT Sequencia FROM PrescricaoEspecifica WHERE CodigoAluno = ?"), {member});
    // Null maps to a marker rather than an empty string, so a test can tell a cleared sequence
    // from an empty one.
    return stored.isNull() ? QStringLiteral("<Null>") : stored.toString();
}

int PrescriptionTest::historyLines(const QString &acao) const
{
    return db.count(QStringLiteral("HISTÓRICO"), QStringLiteral("\"ação\" = ?"), {acao});
}

// Every dialog the code under test opens lands here instead of running a modal loop. The return
// value is what the dialog's exec would have returned.
int PrescriptionTest::answer(QDialog &dialog)
{
    // Error boxes are answered OK at once, and only their LblTexto text is kept.
    if (auto *box = qobject_cast<core::FormMsgBox *>(&dialog)) {
        errorBoxes.append(box->findChild<QLabel *>(QStringLiteral("LblTexto"))->text());
        return core::MsgBoxOk;
    }
    auto *form = qobject_cast<prescription::FormConfirma *>(&dialog);
    if (!form) {
        // Any other dialog type fails the test and is answered 0.
        ADD_FAILURE() << "unexpected dialog " << dialog.objectName().toStdString();
        return 0;
    }
    ++forms;
    // Overwritten on each form, so only the last form's texts survive.
    formTexts = {form->LblQuantos().text(), form->Label1().text()};
    form->show();
    form->Timer1().stop(); // the ticks below are the only ones, however slow the machine
    // At most 10 ticks. A countdown that has not closed the form by then falls through to the
    // check below instead of looping forever.
    for (int tick = 0; form->isVisible() && tick < 10; ++tick) {
        QCoreApplication::processEvents(); // what the modal loop delivers between ticks
        if (beforeTick)
            beforeTick(*form, tick);
        // beforeTick may close the form, for example by clicking it. The tick is then skipped and
        // no digit is recorded for it.
        if (!form->isVisible())
            break;
        // The digit is read before Timer1_Timer runs, so entry 0 is the value the form opened
        // with.
        digitsAtTicks.append(form->LblTempo().text());
        form->Timer1_Timer();
    }
    EXPECT_FALSE(form->isVisible()) << "the countdown did not close the form";
    finalDigit = form->LblTempo().text();
    // The form's own result is handed back, so the code under test sees the answer the countdown
    // or beforeTick produced.
    return form->result();
}

} // namespace prescription_tests
