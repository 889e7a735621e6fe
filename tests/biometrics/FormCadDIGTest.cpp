/*
 * Tests FormCadDIG, the enrolment dialog that takes a typed person code, checks it and looks the
 * person up in the main or the second database. The fixture builds two station databases with
 * member 12 under different names, writes the station ini and opens the shared database. Each test
 * fills the dialog's database list as enrolment does, types a code followed by Return, and reads
 * back target(), the info label and whether the dialog is still shown. Teardown clears the modal
 * answerer and closes the database, so no hook or open database carries into the next test.
 */
#include "biometrics/FormCadDIG.h"

#include "biometrics/intelbras/IntelbrasKeys.h"
#include "core/database/Database.h"
#include "core/ModalSeam.h"
#include "core/settings/SettingKeys.h"
#include "core/database/SharedDatabase.h"
#include "support/QStringPrinters.h"
#include "support/RecordingScreen.h"
#include "support/StationFolder.h"
#include "support/TestDatabase.h"
#include "widgets/FlatCombo.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using biometrics::FormCadDIG;
using core::SharedDatabase;

namespace {

// The colour the info label must take for an error.
const QColor Red(0xFF, 0x00, 0x00);

// A station with a main and a second database; member 12 is MARIA DA SILVA in the main one and
// JOANA PEREIRA in the second.
class FormCadDIGTest : public ::testing::Test
{
protected:
    FormCadDIGTest()
    {
        // Each database is created, seeded and closed; only the main path is kept, for the ini's
        // Banco de Dados entry.
        mainData = makeDatabase(QStringLiteral("Ziza/dados"), QStringLiteral("MARIA DA SILVA"));
        makeDatabase(QStringLiteral("Outra/dados"), QStringLiteral("JOANA PEREIRA"));
        configure({});
    }

    ~FormCadDIGTest() override
    {
        // Clearing the answerer keeps one test's modal hook from answering dialogs in the next
        // test.
        core::setModalAnswerer({});
        core::Database::close();
    }

    QString makeDatabase(const QString &folder, const QString &member)
    {
        const QString path = station.makeDir(folder);
        EXPECT_TRUE(testing_support::TestDatabase::createFromSchema(path + core::Database::FileName));
        EXPECT_TRUE(core::Database::open(path));
        // controle starts at '77' so a test can see whether a lookup wrote to it.
        core::runQuery(QStringLiteral("INSERT INTO alunos (Codigo, Nome, controle) VALUES (12, ?, '77')"), {member});
        core::runQuery(QStringLiteral("INSERT INTO \"Usuário\" (\"código\", Nome) VALUES (3, 'Rui Costa')"));
        core::Database::close();
        return path;
    }

    void configure(const QString &mode)
    {
        station.writeIni({QStringLiteral("[Geral]"), QStringLiteral("Banco de Dados=") + mainData,
                          QStringLiteral("Fotos=") + station.makeDir(QStringLiteral("Ziza/fotos")),
                          QStringLiteral("Usar segundo banco de dados na pasta ziza de nome=Outra"),
                          QStringLiteral("Cadastramento (face/biometry)=") + mode});
        QString error;
        ASSERT_TRUE(database.openAtStartup(&error)) << error.toStdString();
    }

    // As the enrolment fills the list: with a database choice, or the main database alone.
    static void fillDatabases(FormCadDIG &dialog, int chosen)
    {
        // With chosen below 0 the list holds one entry. Otherwise it holds the prompt at 0,
        // PRINCIPAL at 1 and OUTRA at 2, and index 0 means no system was chosen.
        widgets::ComboFlat14 &list = dialog.ComboBaseDados();
        if (chosen < 0) {
            list.AddItem(QStringLiteral("BANCO DE DADOS PRINCIPAL"));
            list.setListIndex(0);
            return;
        }
        for (const char *item : {"[INDIQUE O SISTEMA]", "PRINCIPAL", "OUTRA"})
            list.AddItem(QString::fromLatin1(item));
        list.setListIndex(chosen);
        list.setEnabled(true);
    }

    static void type(FormCadDIG &dialog, const QString &text)
    {
        dialog.TxtValor().clear();
        QTest::keyClicks(&dialog.TxtValor(), text);
        QTest::keyClick(&dialog.TxtValor(), Qt::Key_Return);
    }

    static QString controle12()
    {
        // Reads member 12 from whichever database is open at the time.
        return core::queryValue(QStringLiteral("SELECT controle FROM alunos WHERE Codigo = 12")).toString();
    }

    testing_support::StationFolder station;
    testing_support::RecordingScreen screen;
    SharedDatabase database;
    QString mainData;
};

TEST_F(FormCadDIGTest, CodesAreCheckedAndThePersonFound)
{
    const struct
    {
        // Letter plus number, padded to five digits: a12 becomes A00012, and choosing database 1
        // or 2 adds the prefix X1 or X2.
        const char *typed;
        int chosen; // -1: no database choice
        // In deletion mode a student not found is still accepted, named by its own id.
        bool deletion;
        // With an Intelbras address set, the whole name is kept; otherwise only its first word, as
        // MARIA.
        bool intelbras;
        QString id; // "" : refused
        QString nome;
        QString error;
    } cases[] = {
        {"a12", -1, false, false, "A00012", "MARIA", {}},
        {"a12", 1, false, false, "X1A00012", "MARIA", {}},
        {"A12", 2, false, false, "X2A00012", "JOANA", {}},
        {"A12", -1, false, true, "A00012", "MARIA DA SILVA", {}},
        {"u3", -1, false, false, "U00003", "RUI", {}},
        {"B00012", -1, false, false, {}, {}, "Erro: tipo incorreto, informe A, P, U, T ou D."},
        {"B00012", 0, false, false, {}, {}, "Erro: tipo incorreto, informe A, P, U, T ou D."},
        {"A0000", -1, false, false, {}, {}, "Erro: código incorreto."},
        {"AXYZ", -1, false, false, {}, {}, "Erro: código incorreto."},
        {"A", -1, false, false, {}, {}, "Erro: código incorreto."},
        {"A1.5", -1, false, false, {}, {}, "Erro: código incorreto."},
        {"A00012", 0, false, false, {}, {}, "Erro: escolha um sistema para o cadastramento."},
        {"A999", -1, false, false, {}, {}, "Erro: aluno de código 999 não encontrado."},
        {"A999", -1, true, false, "A00999", "A00999", {}},
        {"U999", -1, true, false, {}, {}, "Erro: usuário de código 999 não encontrado."},
        {"T1", -1, false, false, {}, {}, "Erro: terceirizado de código 1 não encontrado."},
        {"D1", -1, false, false, {}, {}, "Erro: dependente de código 1 não encontrado."},
        {"P1", -1, false, false, {}, {}, "Erro: personal de código 1 não encontrado."},
        {"A999", 2, false, false, {}, {}, "Erro: aluno de código 999 não encontrado."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " list " + std::to_string(c.chosen));
        // The Intelbras address setting is rewritten for each case, empty meaning none.
        biometrics::key::IntelbrasAddress.write(c.intelbras ? QStringLiteral("10.0.0.7") : QString());
        FormCadDIG dialog(screen, database);
        fillDatabases(dialog, c.chosen);
        if (c.deletion)
            dialog.setDeletion();
        dialog.show();
        type(dialog, QString::fromLatin1(c.typed));

        EXPECT_EQ(dialog.target().ID_CADASTRAR, c.id);
        EXPECT_EQ(dialog.target().NOME_CADASTRAR, c.nome);
        // The dialog closes only when a person is found.
        EXPECT_EQ(dialog.isVisible(), c.id.isEmpty());
        // After every lookup, even one in the second database, the main database is open again.
        EXPECT_FALSE(database.SegundoBancoAberto());
        if (c.id.isEmpty()) {
            EXPECT_EQ(dialog.LblInfo().text(), c.error);
            EXPECT_EQ(dialog.LblInfo().palette().color(QPalette::WindowText), Red);
            // On an error the whole typed text is selected for retyping and the dialog stays
            // enabled.
            EXPECT_EQ(dialog.TxtValor().selectedText(), dialog.TxtValor().text());
            EXPECT_TRUE(dialog.Habilitado());
        }
    }
    // No lookup outside face mode writes controle.
    EXPECT_EQ(controle12(), QStringLiteral("77"));
}

TEST_F(FormCadDIGTest, TheFaceModeStoresTheCodeInControle)
{
    // In face mode the found code is written into member 12's controle.
    configure(QStringLiteral("face"));
    FormCadDIG dialog(screen, database);
    fillDatabases(dialog, -1);
    dialog.show();
    type(dialog, QStringLiteral("a12"));
    EXPECT_EQ(dialog.target().ID_CADASTRAR, QStringLiteral("A00012"));
    EXPECT_EQ(controle12(), QStringLiteral("A00012"));
}

TEST_F(FormCadDIGTest, AFailingLookUpIsShownAndLeavesTheMainDatabaseOpen)
{
    // Opens the second database, drops its alunos table and returns to the main one, so only a
    // lookup in the second database fails.
    database.TrocaBancoDeDados(false, screen);
    core::runQuery(QStringLiteral("DROP TABLE alunos"));
    database.TrocaBancoDeDados(true, screen);

    FormCadDIG dialog(screen, database);
    fillDatabases(dialog, 2);
    dialog.show();
    type(dialog, QStringLiteral("A12"));

    // The failure cancels the target, shows the database error naming the table, returns to the
    // main database untouched and is written to the station's error log.
    EXPECT_TRUE(dialog.target().cancelled());
    EXPECT_TRUE(dialog.LblInfo().text().startsWith(QStringLiteral("Erro: ")));
    EXPECT_TRUE(dialog.LblInfo().text().contains(QStringLiteral("alunos")));
    EXPECT_FALSE(database.SegundoBancoAberto());
    EXPECT_EQ(controle12(), QStringLiteral("77"));
    EXPECT_FALSE(station.errorLog().isEmpty());
}

TEST_F(FormCadDIGTest, KeysActOnlyWhileTheDialogIsEnabled)
{
    FormCadDIG dialog(screen, database);
    fillDatabases(dialog, -1);
    dialog.show();

    type(dialog, QStringLiteral("B1"));
    EXPECT_EQ(dialog.LblInfo().palette().color(QPalette::WindowText), Red);
    // Editing after an error restores the Hint text in its normal colour.
    QTest::keyClick(&dialog.TxtValor(), Qt::Key_Backspace);
    EXPECT_EQ(dialog.LblInfo().text(), FormCadDIG::Hint);
    EXPECT_NE(dialog.LblInfo().palette().color(QPalette::WindowText), Red);

    // Esc during a check does nothing; otherwise it closes without a person.
    dialog.setHabilitado(false);
    QTest::keyClick(&dialog.TxtValor(), Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());
    dialog.setHabilitado(true);
    QTest::keyClick(&dialog.TxtValor(), Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    // Closing with Esc rejects the dialog.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST_F(FormCadDIGTest, RunsModallyAndAnswersThePersonOrNothing)
{
    for (const bool confirm : {true, false}) {
        // The answerer runs in place of the modal loop: it fills in A12, presses toolbar button 1
        // to confirm or 2 to cancel, and returns the dialog's result to run().
        core::setModalAnswerer([confirm](QDialog &shown) {
            auto &dialog = static_cast<FormCadDIG &>(shown);
            dialog.TxtValor().setText(QStringLiteral("A12"));
            dialog.ToolbarVs1_ButtonClick(confirm ? 1 : 2);
            return dialog.result();
        });
        FormCadDIG dialog(screen, database);
        fillDatabases(dialog, -1);
        // run() gives the found person on confirm and an empty, cancelled target on cancel.
        const biometrics::EnrolmentTarget target = dialog.run();
        EXPECT_EQ(target.ID_CADASTRAR, confirm ? QStringLiteral("A00012") : QString());
        EXPECT_EQ(target.cancelled(), !confirm);
    }
}

} // namespace
