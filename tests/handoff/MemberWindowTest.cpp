/*
 * Tests MemberInfoWindow, which fills the member window from a person's row, the station settings
 * and the decision state, shows it over the main window and ends the access on a key. The fixture
 * builds the window with four callbacks: one returns the photo folder, one records each card it
 * emits, one counts access ends and unloads the window, and one collects text passed to the PIN
 * box. Tests then read the results from those records and from the form's labels. Looped cases
 * empty the tables they use and unload the window, so each fill starts from fresh data and a
 * freshly loaded form.
 */
#include "handoff/MemberWindow.h"

#include "core/Clock.h"
#include "core/database/Database.h"
#include "core/window/MainWindow.h"
#include "core/ModalSeam.h"
#include "core/database/SettingsSnapshot.h"
#include "decision/DecisionState.h"
#include "decision/TableRow.h"
#include "handoff/MemberWindowDueText.h"
#include "handoff/MemberWindowForm.h"
#include "support/StationFolder.h"
#include "support/TestDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontInfo>
#include <QKeySequence>
#include <QPainter>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>

using decision::TableRow;
using handoff::DueKind;
using handoff::MemberInfoForm;
using handoff::MemberInfoWindow;
using testing_support::Row;
using testing_support::StationFolder;
using testing_support::TestDatabase;
using Pair = MemberInfoForm::Pair;

namespace {

// Reference moment given to the StationFolder; the expected dates and the card stamp
// 20260310143005 follow from it.
const QDateTime Now(QDate(2026, 3, 10), QTime(14, 30, 5));
// Every person row, debt and prescription in these tests uses this one code.
constexpr int Code = 123;

struct Card
{
    QString stamp, name, kind, photo, situation;
};

// Due date `days` days before today (negative: days still left), as stored.
QVariant dueDays(int days)
{
    // For example, with today 10 March 2026, dueDays(3) stores 7 March and dueDays(-3) stores 13
    // March.
    return core::sqlDate(core::Clock::today().addDays(-days));
}

class MemberWindowTest : public testing::Test
{
protected:
    // Starts each test with an INI that holds only the [Geral] section, so no option is set unless
    // a test calls setIni.
    MemberWindowTest() { folder.writeIni({QStringLiteral("[Geral]")}); }
    // Clears the modal answerer, so that a dialog handler set by one test does not answer dialogs
    // in a later one.
    ~MemberWindowTest() override { core::setModalAnswerer({}); }

    void setIni(const QStringList &keys) { folder.writeIni(QStringList{QStringLiteral("[Geral]")} + keys); }

    // Inserts a row into acesso with the given Tipo, the shared Code and a fixed name, plus any
    // extra columns. It then reads back the first row with that code, which is why looped tests
    // empty acesso before each case.
    TableRow person(const QString &tipo, const Row &extra = {})
    {
        Row row{{QStringLiteral("Tipo"), tipo},
                {QStringLiteral("código"), Code},
                {QStringLiteral("Nome"), QStringLiteral("Maria Clara Souza")}};
        row.insert(row.end(), extra.begin(), extra.end());
        db.insert(QStringLiteral("acesso"), row);
        return TableRow::first(QStringLiteral("acesso"), QStringLiteral("\"código\" = ?"), {Code});
    }
    TableRow member(const Row &extra = {}) { return person(QStringLiteral("ALUNO"), extra); }
    static TableRow manualRelease(const QString &senha)
    {
        return TableRow::first(QStringLiteral("AcessoApósVcto"), QStringLiteral("senha = ?"), {senha});
    }
    void debt(const QString &tipo, const QString &date)
    {
        db.insert(QStringLiteral("pendência"),
                  {{QStringLiteral("codigo"), Code}, {QStringLiteral("tipo"), tipo}, {QStringLiteral("Data"), date}});
    }

    // The kind passed as tipo overrides the shown kind for partner accesses; empty means none.
    void fill(TableRow row, const QString &tipo = {}) { window.verificaAvisos(row, tipo); }

    // Labels come in pairs; index selects which member of the pair, and most checks read index 1.
    QString text(Pair pair, int index = 1) { return window.form().label(pair, index)->text(); }
    bool shown(Pair pair, int index = 1) { return !window.form().label(pair, index)->isHidden(); }
    QWidget *mainChild(const char *name) { return main.findChild<QWidget *>(QString::fromLatin1(name)); }
    QImage photoShown() { return window.form().imgFoto()->pixmap().toImage(); }

    StationFolder folder{Now};
    TestDatabase db;
    QString photos = folder.makeDir(QStringLiteral("fotos"));
    core::MainWindow main;
    core::SettingsSnapshot settings;
    decision::DecisionState state;
    QList<Card> cards;
    int accessEnds = 0;
    QStringList typedIntoPinBox;
    // Declared last, so it is built after main, settings and state, which it takes as arguments,
    // and destroyed before them.
    MemberInfoWindow window{{
        main,
        settings,
        state,
        [this] { return photos; },
        [this](const QString &stamp, const QString &name, const QString &kind, const QString &photo,
               const QString &situation) {
            cards.append({stamp, name, kind, photo, situation});
        },
        [this] {
            ++accessEnds;
            // Unloading here mirrors the end of an access, so tests can check isLoaded afterwards
            // and see the next fill load a new form.
            window.unload();
        },
        [this](int, const QString &text) { typedIntoPinBox.append(text); },
    }};
};

using VisitorWindowTest = MemberWindowTest;

struct DueCase
{
    DueKind kind;
    int days;
    int daysBefore;
    const char *expected;
};

} // namespace

TEST(MemberDueText, ByDaysFromTheDueDate)
{
    // Positive days mean the due date has passed and negative days mean days still left. The cases
    // expect no text once a plan is more than 10 days overdue, or when more days are left than
    // daysBefore, including any days left when daysBefore is 0.
    const DueCase cases[] = {
        {DueKind::Plan, 0, 5, "SEU PLANO VENCE HOJE!"},
        {DueKind::Plan, 1, 5, "PLANO VENCIDO HÁ 1 DIA"},
        {DueKind::Plan, 10, 5, "PLANO VENCIDO HÁ 10 DIAS"},
        {DueKind::Plan, 11, 5, ""},
        {DueKind::Plan, -1, 5, "FALTA 1 DIA PARA O VCTO"},
        {DueKind::Plan, -5, 5, "FALTAM 5 DIAS PARA O VCTO"},
        {DueKind::Plan, -6, 5, ""},
        {DueKind::Plan, -1, 0, ""},
        {DueKind::Classes, 0, 0, "SUAS TURMAS VENCEM HOJE!"},
        {DueKind::Classes, 2, 0, "TURMAS VENCIDAS HÁ 2 DIAS"},
        {DueKind::Classes, -3, 3, "FALTAM 3 DIAS PARA O VCTO"},
        {DueKind::TrainerEnrolment, 0, 0, "SUA MATRÍCULA VENCE HOJE!"},
        {DueKind::TrainerEnrolment, 1, 0, "MATRÍCULA VENCIDA HÁ 1 DIA"},
        {DueKind::TrainerEnrolment, 40, 0, "MATRÍCULA VENCIDA HÁ 40 DIAS"},
        {DueKind::TrainerEnrolment, -1, 0, "FALTA 1 DIA PARA O VCTO"},
        {DueKind::TrainerEnrolment, -200, 0, "FALTAM 200 DIAS PARA O VCTO"},
    };
    for (const DueCase &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.kind) << " " << c.days << " " << c.daysBefore);
        EXPECT_EQ(handoff::textoVencimento(c.kind, c.days, c.daysBefore), QString::fromUtf8(c.expected));
    }
    // DiasVencimento counts from the due date to the reference date: 31 December to 1 January is
    // 1, and 15 March seen on 10 March is -5.
    EXPECT_EQ(handoff::DiasVencimento(QDate(2025, 12, 31), QDate(2026, 1, 1)), 1);
    EXPECT_EQ(handoff::DiasVencimento(QDate(2026, 3, 15), QDate(2026, 3, 10)), -5);
}

TEST_F(MemberWindowTest, MemberDueTextsAndDueDatesAsKind)
{
    // An empty optional stores NULL for that due date.
    struct Case
    {
        std::optional<int> plan;
        std::optional<int> classes;
        int daysBefore;
        bool datesAsKind;
        const char *planText;
        const char *classText;
        const char *kind;
    } cases[] = {
        {0, {}, 5, false, "SEU PLANO VENCE HOJE!", "-", "ALUNO"},
        {-3, -1, 5, true, "FALTAM 3 DIAS PARA O VCTO", "FALTA 1 DIA PARA O VCTO", "13/03/26,11/03/26"},
        {10, 2, 0, false, "PLANO VENCIDO HÁ 10 DIAS", "TURMAS VENCIDAS HÁ 2 DIAS", "ALUNO"},
        {-6, 11, 5, true, "-", "-", "16/03/26,27/02/26"},
        {{}, 0, 5, true, "-", "SUAS TURMAS VENCEM HOJE!", "10/03/26"},
        {{}, {}, 5, true, "-", "-", ""},
    };
    // In the second case, the dates are three days and one day after 10 March, giving 13/03/26 and
    // 11/03/26. With datesAsKind set, the kind label shows the due dates joined by a comma instead
    // of ALUNO.
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.planText << " / " << c.classText);
        core::runQuery(QStringLiteral("DELETE FROM acesso"));
        settings.TempoRestante = c.daysBefore;
        settings.MostrarDataVencContAcesso = c.datesAsKind;
        fill(member({{QStringLiteral("datavencimento"), c.plan ? dueDays(*c.plan) : QVariant()},
                     {QStringLiteral("datavencimentoturma"), c.classes ? dueDays(*c.classes) : QVariant()}}));
        EXPECT_EQ(text(Pair::Aviso1), QString::fromUtf8(c.planText));
        EXPECT_EQ(text(Pair::Aviso1T), QString::fromUtf8(c.classText));
        EXPECT_EQ(text(Pair::Tipo, 0), QString::fromUtf8(c.kind));
        EXPECT_EQ(text(Pair::Tipo, 1), QString::fromUtf8(c.kind));
        window.unload();
    }
}

TEST_F(MemberWindowTest, MemberWindowCarriesNameDebtMessageActivityAndCard)
{
    // With the first-name option on, the front name label keeps only the first word of the name.
    setIni({QStringLiteral("Primeiro nome (SIM/NÃO)=SIM")});
    settings.MensagemPendencia = QStringLiteral("Procure a recepção");
    settings.MostrarUltimaPendencia = true;
    state.TextoPeriodoPlano = QStringLiteral("DIAS = 30, ACESSOS = 4");
    // Two ALUNO debts differing only in case and one PERSONAL debt. The expected notice names
    // 05/01/2026, the older ALUNO date, so matching ignores case and the PERSONAL debt plays no
    // part.
    debt(QStringLiteral("ALUNO"), QStringLiteral("2026-02-10"));
    debt(QStringLiteral("aluno"), QStringLiteral("2026-01-05"));
    debt(QStringLiteral("PERSONAL"), QStringLiteral("2025-01-01"));
    const auto enrolment = [&](int kind, const char *name, const char *due) {
        db.insert(QStringLiteral("log_maximo_mat_remat"),
                  {{QStringLiteral("codaluno"), Code},
                   {QStringLiteral("geral_tipo"), kind},
                   {QStringLiteral("geral_nome"), QString::fromUtf8(name)},
                   {QStringLiteral("Geral_Vencimento"), QString::fromLatin1(due)}});
    };
    // Of the two kind-1 enrolments, the activity expected is Musculação, the one due in May 2026,
    // not the one due in 2025; the kind-2 row is not shown.
    enrolment(1, "Antigo", "2025-01-01");
    enrolment(2, "Natação", "2026-05-01");
    enrolment(1, "Musculação", "2026-05-01");
    // A message left on the main window's status label is expected to be cleared by the fill.
    static_cast<QLabel *>(mainChild("lblMensagem"))->setText(QStringLiteral("LOCALIZANDO"));

    fill(member({{QStringLiteral("foto"), QStringLiteral("maria.jpg")},
                 {QStringLiteral("msgavisos"), QStringLiteral("traga o atestado")}}));

    EXPECT_EQ(text(Pair::Nome, 0), QStringLiteral("MARIA CLARA SOUZA"));
    EXPECT_EQ(text(Pair::Nome, 1), QStringLiteral("MARIA"));
    EXPECT_EQ(text(Pair::Aviso2), QStringLiteral("PROCURE A RECEPÇÃO"));
    EXPECT_EQ(text(Pair::Treino), QStringLiteral("PROX. PEND. 05/01/2026"));
    EXPECT_EQ(text(Pair::Aviso3), QStringLiteral("TRAGA O ATESTADO"));
    EXPECT_EQ(window.form().lblAtv()->text(), QStringLiteral("MUSCULAÇÃO"));
    EXPECT_EQ(static_cast<QLabel *>(mainChild("lblMensagem"))->text(), QString());
    // One card per fill, carrying the name and kind as stored rather than upper-cased, and LIVRE
    // as the situation of a plain member.
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(cards[0].stamp, QStringLiteral("20260310143005"));
    EXPECT_EQ(cards[0].name, QStringLiteral("Maria Clara Souza"));
    EXPECT_EQ(cards[0].kind, QStringLiteral("ALUNO"));
    EXPECT_EQ(cards[0].photo, QStringLiteral("maria.jpg"));
    EXPECT_EQ(cards[0].situation, QStringLiteral("LIVRE"));
}

TEST_F(MemberWindowTest, WorkoutRowShowsPlanPeriodOrSequenceErrorAndFirstAccessGreeting)
{
    settings.MensagemPrimeiroAcesso = QStringLiteral("SEJA BEM-VINDO!");
    state.PrimeiroAcesso = true;
    state.TextoPeriodoPlano = QStringLiteral("DIAS = 30, ACESSOS = 4");
    fill(member());
    // With the plan period set and no sequence error, the workout row shows the period and the
    // greeting goes to the third line.
    EXPECT_EQ(text(Pair::Treino, 0), QStringLiteral("DIAS = 30, ACESSOS = 4"));
    EXPECT_EQ(text(Pair::Aviso3), QStringLiteral("SEJA BEM-VINDO!"));
    window.unload();

    // A sequence error is expected to replace the plan period in the workout row.
    state.MensagemSequenciaTreino = QStringLiteral("ERRO NA SEQUÊNCIA DE TREINOS");
    core::runQuery(QStringLiteral("DELETE FROM acesso"));
    fill(member());
    EXPECT_EQ(text(Pair::Treino), QStringLiteral("ERRO NA SEQUÊNCIA DE TREINOS"));
}

TEST_F(MemberWindowTest, NicknameReplacesTheNameUnlessBlank)
{
    struct Case
    {
        QVariant apelido;
        bool firstName;
        const char *full;
        const char *front;
    } cases[] = {
        {QStringLiteral("   "), false, "MARIA CLARA SOUZA", "MARIA CLARA SOUZA"},
        {QVariant(), true, "MARIA CLARA SOUZA", "MARIA"},
        {QStringLiteral("Mari Souza"), true, "MARI SOUZA", "MARI"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.front);
        const QString firstName = c.firstName ? QStringLiteral("SIM") : QStringLiteral("NÃO");
        setIni({QStringLiteral("Preferencia Apelido (SIM/NÃO)=SIM"),
                QStringLiteral("Primeiro nome (SIM/NÃO)=") + firstName});
        core::runQuery(QStringLiteral("DELETE FROM alunos"));
        core::runQuery(QStringLiteral("DELETE FROM acesso"));
        db.insert(QStringLiteral("alunos"), {{QStringLiteral("Codigo"), Code}, {QStringLiteral("apelido"), c.apelido}});
        fill(member());
        EXPECT_EQ(text(Pair::Nome, 0), QString::fromLatin1(c.full));
        EXPECT_EQ(text(Pair::Nome, 1), QString::fromLatin1(c.front));
        window.unload();
    }
}

TEST_F(MemberWindowTest, StaffUserGetsNeitherDebtNorDueTexts)
{
    settings.MensagemPendencia = QStringLiteral("PENDÊNCIA");
    debt(QStringLiteral("USUÁRIO"), QStringLiteral("2026-01-05"));
    // A staff row with a due date today and a debt of its own still gets "-" in every notice row.
    // The card keeps the kind as stored, Usuário.
    fill(person(QStringLiteral("Usuário"), {{QStringLiteral("datavencimento"), dueDays(0)}}));
    EXPECT_EQ(text(Pair::Tipo), QStringLiteral("USUÁRIO"));
    EXPECT_EQ(text(Pair::Aviso2), QStringLiteral("-"));
    EXPECT_EQ(text(Pair::Aviso1), QStringLiteral("-"));
    EXPECT_EQ(text(Pair::Treino), QStringLiteral("-"));
    EXPECT_EQ(window.form().lblAtv()->text(), QStringLiteral("-"));
    EXPECT_EQ(cards.at(0).kind, QStringLiteral("Usuário"));
}

TEST_F(MemberWindowTest, PersonalTrainerEnrolmentText)
{
    struct Case
    {
        std::optional<int> due;
        bool free;
        bool datesAsKind;
        const char *dueText;
        const char *kind;
    } cases[] = {
        {40, false, true, "MATRÍCULA VENCIDA HÁ 40 DIAS", "PERSONAL 29/01/26"},
        {-200, false, false, "FALTAM 200 DIAS PARA O VCTO", "PERSONAL"},
        {40, true, true, "-", "PERSONAL (LIVRE)"},
        {{}, false, true, "-", "PERSONAL"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        settings.AcessoLivrePersonal = c.free;
        settings.MostrarDataVencContAcesso = c.datesAsKind;
        core::runQuery(QStringLiteral("DELETE FROM acesso"));
        fill(person(QStringLiteral("Personal trainer"),
                    {{QStringLiteral("datavencimento"), c.due ? dueDays(*c.due) : QVariant()}}));
        EXPECT_EQ(text(Pair::Aviso1), QString::fromUtf8(c.dueText));
        EXPECT_EQ(text(Pair::Tipo, 0), QString::fromLatin1(c.kind));
        EXPECT_EQ(text(Pair::Tipo, 1), QString::fromLatin1(c.kind));
        window.unload();
    }
}

TEST_F(MemberWindowTest, PartnerKindHidesPlanAndClassRows)
{
    // Passing a partner kind is expected to upper-case it into both kind labels and hide both
    // labels of the plan and class rows, despite the due dates set.
    fill(member({{QStringLiteral("datavencimento"), dueDays(3)}, {QStringLiteral("datavencimentoturma"), dueDays(0)}}),
         QStringLiteral("gympass"));
    EXPECT_EQ(text(Pair::Tipo, 0), QStringLiteral("GYMPASS"));
    EXPECT_EQ(text(Pair::Tipo, 1), QStringLiteral("GYMPASS"));
    for (Pair pair : {Pair::Aviso1, Pair::Aviso1T})
        for (int index : {0, 1})
            EXPECT_FALSE(shown(pair, index));
}

TEST_F(MemberWindowTest, WorkoutNotices)
{
    struct Case
    {
        // Each case sets its own prescription sequence and a prescription-system HISTÓRICO row
        // dated loadDaysAgo days back.
        QVariant sequence;   // invalid: no prescription
        QVariant loadAction; // invalid: no prescription-system row
        int loadDaysAgo;
        bool workoutEnd;
        bool loadChange;
        const char *notice; // nullptr: none
    } cases[] = {
        {QStringLiteral("ABCDEfg"), {}, 0, true, false, "AGENDAR A TROCA DE TREINO"},
        {QStringLiteral("ABCDEF"), {}, 0, true, false, nullptr},
        {QStringLiteral("ABCDEF"), QStringLiteral("Ajuste de carga"), 5, true, true, "SUA CARGA FOI AJUSTADA"},
        {QStringLiteral("ABCDE"), QStringLiteral("Ajuste de carga"), 0, true, true, "AGENDAR A TROCA DE TREINO"},
        {QStringLiteral(""), {}, 0, true, false, nullptr},
        {{}, QStringLiteral("Registro de prescrição - troca de treino"), 0, false, true, nullptr},
        {{}, QStringLiteral("Ajuste de carga"), 6, false, true, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.sequence.toString().toStdString() << " / "
                                        << c.loadAction.toString().toStdString());
        settings.AcessoTreinoFim = c.workoutEnd;
        settings.AcessoTrocaCarga = c.loadChange;
        // HISTÓRICO has a non-ASCII name, so every table name is quoted in the DELETE.
        for (const char *table : {"acesso", "PrescricaoEspecifica", "HISTÓRICO"})
            core::runQuery(QStringLiteral("DELETE FROM \"%1\"").arg(QString::fromUtf8(table)));
        if (c.sequence.isValid())
            db.insert(QStringLiteral("PrescricaoEspecifica"),
                      {{QStringLiteral("CodigoAluno"), Code}, {QStringLiteral("Sequencia"), c.sequence}});
        if (c.loadAction.isValid())
            db.insert(QStringLiteral("HISTÓRICO"),
                      {{QStringLiteral("usuário"), QStringLiteral("Sistema de Prescrição (PRESCRICAO)")},
                       {QStringLiteral("Aluno"), QString::number(Code)},
                       {QStringLiteral("Data"), dueDays(c.loadDaysAgo)},
                       {QStringLiteral("ação"), c.loadAction}});
        fill(member());
        MemberInfoForm &form = window.form();
        EXPECT_EQ(!form.pictureAviso()->isHidden(), c.notice != nullptr);
        // The blink timer is expected to run only while no notice is shown. The schedule notice is
        // expected in red and the load notice not, and Label1 stays visible on both sides while a
        // notice shows.
        EXPECT_EQ(form.blinkTimer()->isActive(), c.notice == nullptr);
        if (c.notice) {
            EXPECT_EQ(text(Pair::AvisoT, 0), QString::fromLatin1(c.notice));
            EXPECT_EQ(text(Pair::AvisoT, 1), QString::fromLatin1(c.notice));
            const bool red = QLatin1String(c.notice) == QLatin1String("AGENDAR A TROCA DE TREINO");
            EXPECT_EQ(form.label(Pair::AvisoT, 1)->palette().color(QPalette::WindowText) == QColor(Qt::red), red);
            EXPECT_TRUE(shown(Pair::Label1, 0) && shown(Pair::Label1, 1));
        }
        window.unload();
    }
}

TEST_F(MemberWindowTest, BirthdayMileageAndPrintedWorkout)
{
    struct Case
    {
        QDate today;
        QVariant born;
        QVariant miles;
        bool printed;
        bool printedBefore;
        bool birthday;
        const char *mileageRow;
    } cases[] = {
        {QDate(2026, 3, 10), QStringLiteral("1990-03-10"), 12, false, false, true, "12 MILHAS "},
        {QDate(2028, 2, 29), QStringLiteral("2000-02-29"), 0, false, false, true, "-"},
        {QDate(2026, 3, 1), QStringLiteral("2000-02-29"), QStringLiteral("muitas"), false, false, false, "-"},
        {QDate(2026, 2, 28), QStringLiteral("2000-02-29"), QStringLiteral(""), false, false, false, "-"},
        {QDate(2026, 3, 10), QVariant(), 0.4, false, false, false, "-"},
        {QDate(2026, 3, 10), QVariant(), 0.6, false, false, false, "0.6 MILHAS "},
        {QDate(2026, 3, 10), QVariant(), 12, true, false, false, "PRESCRIÇÃO IMPRESSA"},
        {QDate(2026, 3, 10), QVariant(), 12, true, true, false, "PRESCRIÇÃO JÁ IMPRESSA HOJE"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mileageRow);
        // Each case moves today, since the birthday check compares against the clock.
        core::Clock::setFixed(QDateTime(c.today, QTime(9, 0)));
        state.PrescricaoImpressa = c.printed;
        state.PrescricaoJaImpressaHoje = c.printedBefore;
        // Hidden before each fill, so a visible picture afterwards can only come from this case's
        // birthday.
        mainChild("PicAniversario")->hide();
        core::runQuery(QStringLiteral("DELETE FROM alunos"));
        core::runQuery(QStringLiteral("DELETE FROM acesso"));
        db.insert(QStringLiteral("alunos"), {{QStringLiteral("Codigo"), Code},
                                             {QStringLiteral("DataNasc"), c.born},
                                             {QStringLiteral("milhagem"), c.miles}});
        fill(member());
        EXPECT_EQ(!mainChild("PicAniversario")->isHidden(), c.birthday);
        EXPECT_EQ(text(Pair::Aviso1A, 0), QString::fromUtf8(c.mileageRow));
        window.unload();
    }
}

TEST_F(MemberWindowTest, RowWithoutPhotoOrWithAnOutsideNameKeepsThePlaceholder)
{
    // A NULL photo name and a name that climbs out of the photo folder must both leave the
    // placeholder. The card still carries the name as stored, and acesso.ini is expected to
    // contain the outside name.
    for (const QVariant &foto : {QVariant(), QVariant(QStringLiteral("../segredo.png"))}) {
        core::runQuery(QStringLiteral("DELETE FROM acesso"));
        QImage outside(20, 20, QImage::Format_RGB32);
        outside.fill(Qt::red);
        // A real picture is placed where the climbing name would resolve, so showing it would
        // change the box.
        outside.save(folder.file(QStringLiteral("segredo.png")));
        const QImage placeholder = photoShown();
        fill(member({{QStringLiteral("foto"), foto}}));
        EXPECT_EQ(photoShown(), placeholder);
        EXPECT_EQ(cards.last().photo, foto.toString());
        window.unload();
    }
    EXPECT_TRUE(folder.readFile(QStringLiteral("acesso.ini")).contains("../segredo.png"));
}

TEST_F(MemberWindowTest, MemberPhotoIsPaintedFromThePhotoFolder)
{
    // Saved at the box's own size, so after fitting, the centre pixel must be the photo's blue.
    QImage photo(307, 210, QImage::Format_RGB32);
    photo.fill(Qt::blue);
    ASSERT_TRUE(photo.save(photos + QStringLiteral("maria.png")));
    fill(member({{QStringLiteral("foto"), QStringLiteral("maria.png")}}));
    const QImage shown = window.form().imgFoto()->grab().toImage();
    EXPECT_EQ(QColor(shown.pixel(shown.width() / 2, shown.height() / 2)), QColor(Qt::blue));
}

TEST_F(MemberWindowTest, FailingFillReachesTheCallerBeforeTheCard)
{
    // The acesso row has no Nome. Each of the three fills is expected to throw before the card is
    // emitted and before the manual-release row is deleted.
    db.insert(QStringLiteral("AcessoApósVcto"), {{QStringLiteral("senha"), QStringLiteral("123")}});
    state.RsAcessoManual = manualRelease(QStringLiteral("123"));
    db.insert(QStringLiteral("acesso"),
              {{QStringLiteral("Tipo"), QStringLiteral("ALUNO")}, {QStringLiteral("código"), Code}});
    TableRow nameless = TableRow::first(QStringLiteral("acesso"), QStringLiteral("\"código\" = ?"), {Code});
    state.RsAluno = nameless;
    EXPECT_THROW(window.verificaAvisos(nameless, {}), std::exception);
    EXPECT_THROW(window.verificaAvisosVisitante(nameless, {}), std::exception);
    EXPECT_THROW(window.verificaAcessoManual(), std::exception);
    EXPECT_TRUE(cards.isEmpty());
    EXPECT_EQ(db.count(QStringLiteral("AcessoApósVcto")), 1);
}

TEST_F(MemberWindowTest, BlinkKeepsBothLabelsInStep)
{
    MemberInfoForm &form = window.form();
    EXPECT_TRUE(form.blinkTimer()->isActive());
    // Each tick of the 350 ms timer toggles both Label1 labels together; two ticks return them to
    // shown.
    EXPECT_EQ(form.blinkTimer()->interval(), 350);
    form.Timer2_Timer();
    EXPECT_FALSE(shown(Pair::Label1, 0) || shown(Pair::Label1, 1));
    form.Timer2_Timer();
    EXPECT_TRUE(shown(Pair::Label1, 0) && shown(Pair::Label1, 1));
}

TEST_F(MemberWindowTest, ShownOverTheFrameAndAKeyEndsTheAccess)
{
    main.move(40, 30);
    fill(member(), QStringLiteral("GYMPASS"));
    QPoint placed;
    int endsBeforeCharacter = -1;
    // The answerer stands in for the modal dialog's event loop. A Shift press alone must not end
    // the access. The digit 5, sent to a label inside the dialog, must end it once and pass "5" on
    // to the PIN box.
    core::setModalAnswerer([&](QDialog &dialog) {
        placed = dialog.pos();
        EXPECT_EQ(dialog.size(), main.layoutScale().size(QSize(922, 240)));
        QTest::keyClick(&dialog, Qt::Key_Shift);
        endsBeforeCharacter = accessEnds;
        QTest::keyClick(window.form().label(Pair::Nome, 1), Qt::Key_5);
        return dialog.result();
    });
    window.showModal();

    const QWidget *border = mainChild("LblBorda");
    // The window is expected centred across the frame label at its scaled width of 922 and one
    // pixel below the frame's top.
    const int across = (border->width() - main.layoutScale().length(922)) / 2;
    EXPECT_EQ(placed, border->mapToGlobal(QPoint(across, 1)));
    EXPECT_EQ(endsBeforeCharacter, 0);
    EXPECT_EQ(accessEnds, 1);
    EXPECT_EQ(typedIntoPinBox, QStringList{QStringLiteral("5")});
    // After the access ends the window is unloaded; reading a label loads a fresh form that shows
    // the default texts again.
    EXPECT_FALSE(window.isLoaded());
    // The next access loads a fresh window.
    EXPECT_EQ(text(Pair::Tipo), QStringLiteral("ALUNO"));
    EXPECT_TRUE(shown(Pair::Aviso1));
}

// Every key that gives a character closes the window; only a digit, the first of the next
// person's PIN, goes on to the PIN box.
TEST_F(MemberWindowTest, OnlyADigitThatClosedTheWindowGoesOnToThePinBox)
{
    const struct
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QStringList passed;
    } cases[] = {
        {Qt::Key_0, Qt::NoModifier, {QStringLiteral("0")}},
        {Qt::Key_7, Qt::KeypadModifier, {QStringLiteral("7")}},
        {Qt::Key_Return, Qt::NoModifier, {}},
        {Qt::Key_A, Qt::NoModifier, {}},
        {Qt::Key_Space, Qt::NoModifier, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QKeySequence(c.key).toString().toStdString());
        accessEnds = 0;
        typedIntoPinBox.clear();
        core::setModalAnswerer([&](QDialog &dialog) {
            QTest::keyClick(&dialog, c.key, c.modifiers);
            return dialog.result();
        });
        window.showModal();
        EXPECT_EQ(accessEnds, 1);
        EXPECT_FALSE(window.isLoaded());
        EXPECT_EQ(typedIntoPinBox, c.passed);
    }
}

TEST_F(VisitorWindowTest, VisitorAndPartnerKinds)
{
    struct Case
    {
        QString kind;
        QVariant visits;
        const char *kindShown;
        const char *firstRow;
    } cases[] = {
        {{}, 1, "VISITANTE", "1ª VISITA"},
        {{}, QVariant(), "VISITANTE", "ª VISITA"},
        {QStringLiteral("GYMPASS"), 3, "GYMPASS", ""},
        {QStringLiteral("Passe livre"), 3, "Passe livre", ""},
    };
    setIni({QStringLiteral("Primeiro nome (SIM/NÃO)=SIM")});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kindShown);
        core::runQuery(QStringLiteral("DELETE FROM alunos"));
        db.insert(QStringLiteral("alunos"), {{QStringLiteral("Codigo"), Code},
                                             {QStringLiteral("Nome"), QStringLiteral("João da Silva")},
                                             {QStringLiteral("foto"), QStringLiteral("joao.jpg")},
                                             {QStringLiteral("visitas"), c.visits}});
        state.RsAluno = TableRow::first(QStringLiteral("alunos"), QStringLiteral("Codigo = ?"), {Code});
        cards.clear();
        window.verificaAvisosVisitante(state.RsAluno, c.kind);
        EXPECT_EQ(text(Pair::Tipo, 0), QString::fromUtf8(c.kindShown));
        EXPECT_EQ(text(Pair::Aviso1, 0), QString::fromUtf8(c.firstRow));
        EXPECT_EQ(text(Pair::Aviso1, 1), QString::fromUtf8(c.firstRow));
        EXPECT_EQ(text(Pair::Nome, 0), QStringLiteral("JOÃO DA SILVA"));
        EXPECT_EQ(text(Pair::Nome, 1), QStringLiteral("JOÃO"));
        EXPECT_EQ(text(Pair::Aviso3), QStringLiteral("-"));
        ASSERT_EQ(cards.size(), 1);
        EXPECT_EQ(cards[0].name, QStringLiteral("João da Silva"));
        EXPECT_EQ(cards[0].kind, QStringLiteral("Visitante"));
        EXPECT_EQ(cards[0].photo, QStringLiteral("joao.jpg"));
        EXPECT_EQ(cards[0].situation, QStringLiteral("VISITANTE"));
        window.unload();
    }
}

TEST_F(VisitorWindowTest, ManualReleaseIsShownOnceAndItsRowDeleted)
{
    settings.MensagemPrimeiroAcesso = QStringLiteral("SEJA BEM-VINDO!");
    state.PrimeiroAcesso = true;
    const auto release = [&](const char *senha, int number) {
        db.insert(QStringLiteral("AcessoApósVcto"), {{QStringLiteral("senha"), QString::fromLatin1(senha)},
                                                     {QStringLiteral("Nome"), QStringLiteral("Ana Lima")},
                                                     {QStringLiteral("foto"), QStringLiteral("nenhuma.jpg")},
                                                     {QStringLiteral("nrodoacesso"), number}});
    };
    // Two releases with the same visit number; only the one matching the state's password may be
    // deleted.
    release("123", 2);
    release("456", 2);
    state.RsAcessoManual = manualRelease(QStringLiteral("123"));
    const QImage placeholder = photoShown();

    window.verificaAcessoManual();

    EXPECT_EQ(text(Pair::Tipo), QStringLiteral("ALUNO"));
    EXPECT_EQ(text(Pair::Nome), QStringLiteral("ANA LIMA"));
    // The visit number from the release row forms both the first notice row and the card
    // situation, 2 ACESSO MANUAL. The photo named in the row does not exist, so the placeholder
    // stays.
    EXPECT_EQ(text(Pair::Aviso1), QStringLiteral("2ª LIBERAÇÃO MANUAL APÓS O VENCIMENTO"));
    EXPECT_EQ(text(Pair::Aviso3), QStringLiteral("SEJA BEM-VINDO!"));
    EXPECT_EQ(photoShown(), placeholder);
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(cards[0].kind, QStringLiteral("Aluno"));
    EXPECT_EQ(cards[0].photo, QStringLiteral("nenhuma.jpg"));
    EXPECT_EQ(cards[0].situation, QStringLiteral("2 ACESSO MANUAL"));
    EXPECT_EQ(db.count(QStringLiteral("AcessoApósVcto"), QStringLiteral("senha = ?"), {QStringLiteral("123")}), 0);
    EXPECT_EQ(db.count(QStringLiteral("AcessoApósVcto"), QStringLiteral("senha = ?"), {QStringLiteral("456")}), 1);

    // Removed meanwhile by the gym: the window still fills.
    window.unload();
    // The release row is already gone from the table, yet the second fill is expected to show the
    // same notice.
    window.verificaAcessoManual();
    EXPECT_EQ(text(Pair::Aviso1), QStringLiteral("2ª LIBERAÇÃO MANUAL APÓS O VENCIMENTO"));
}

// At the main window's scale the member window's name and lines grow with the screen, and the
// window stays over the frame, clear of the photo panel.
TEST_F(MemberWindowTest, LaidOutAtTheMainWindowsScaleOverTheFrame)
{
    QMap<int, QPair<int, int>> pixels; // screen width -> name and line pixel sizes
    db.insert(QStringLiteral("acesso"), {{QStringLiteral("Tipo"), QStringLiteral("ALUNO")},
                                         {QStringLiteral("código"), Code},
                                         {QStringLiteral("Nome"), QStringLiteral("Fábio Nunes")},
                                         {QStringLiteral("datavencimento"), dueDays(-3)},
                                         {QStringLiteral("msgavisos"), QStringLiteral("Traga o atestado médico")}});
    for (const QSize screen : {QSize(1280, 720), QSize(1920, 1080)}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height()).toStdString());
        // One main window per screen size, since its layout scale comes from the screen rectangle.
        core::MainWindow shownOver(QRect(QPoint(0, 0), screen));
        shownOver.MostraMensagem(QStringLiteral("Localizando, aguarde..."), core::Screen::StatusStyle);
        // Empty callbacks: this case checks layout only and never emits a card or ends an access.
        MemberInfoWindow scaled{{shownOver, settings, state, [this] { return photos; }, {}, {}, {}}};
        TableRow row = TableRow::first(QStringLiteral("acesso"), QStringLiteral("\"código\" = ?"), {Code});
        scaled.verificaAvisos(row, {});
        MemberInfoForm &form = scaled.form();
        form.placeOver(*shownOver.lblBorda());

        const core::LayoutScale &scale = shownOver.layoutScale();
        EXPECT_EQ(form.size(), scale.size(QSize(922, 240)));
        const QLabel *name = form.label(Pair::Nome, 1);
        const QLabel *line = form.label(Pair::Aviso3, 1);
        EXPECT_EQ(name->text(), QStringLiteral("FÁBIO NUNES"));
        // Font sizes come from the layout scale: 24 points for the name and 14.25 for the lines at
        // the base size.
        EXPECT_DOUBLE_EQ(name->font().pointSizeF(), scale.points(24));
        EXPECT_DOUBLE_EQ(line->font().pointSizeF(), scale.points(14.25));
        pixels.insert(screen.width(), {QFontInfo(name->font()).pixelSize(), QFontInfo(line->font()).pixelSize()});

        for (const QLabel *label : form.findChildren<QLabel *>()) {
            if (!label->isVisibleTo(&form) || !form.rect().intersects(label->geometry()))
                continue; // the pairs' other members lie below the window
            EXPECT_TRUE(form.rect().contains(label->geometry())) << label->objectName().toStdString();
            EXPECT_LE(label->sizeHint().height(), label->height()) << label->objectName().toStdString();
        }
        const QRect placed(form.pos(), form.size());
        const auto global = [](const QWidget *widget) { return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()); };
        // The window must lie inside the frame label and clear of the photo panel, compared in
        // global coordinates.
        EXPECT_TRUE(global(shownOver.lblBorda()).contains(placed));
        EXPECT_FALSE(global(shownOver.imgFundo()).intersects(placed));

        // The station as a person sees it, the member window drawn over the main window.
        QImage picture = shownOver.grab().toImage();
        // Composes the main window with the member window drawn at its placed position and saves
        // the result under screenshots beside the build directory.
        QPainter(&picture).drawImage(shownOver.mapFromGlobal(placed.topLeft()), form.grab().toImage());
        const QString folderPath = QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots");
        QDir().mkpath(folderPath);
        EXPECT_TRUE(picture.save(folderPath
                                 + QStringLiteral("/member-window-%1x%2.png").arg(screen.width()).arg(screen.height())));
    }
    // Readable at two metres on a 1920 by 1080 screen: the name about 38 pixels, the lines 23.
    EXPECT_GE(pixels.value(1920).first, 36);
    EXPECT_GE(pixels.value(1920).second, 22);
    // 1920 is 1.5 times 1280, so both pixel sizes should grow by about that ratio.
    EXPECT_NEAR(double(pixels.value(1920).first) / pixels.value(1280).first, 1.5, 0.1);
    EXPECT_NEAR(double(pixels.value(1920).second) / pixels.value(1280).second, 1.5, 0.1);
}
