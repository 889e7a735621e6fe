#include "DecisionFixture.h"

#include "core/settings/ConfigStore.h"
#include "core/database/Database.h"
#include "core/Screen.h"
#include "core/database/SharedDatabase.h"
#include "decision/Appointments.h"
#include "decision/ScheduledCheckin.h"

using namespace decision_tests;
using decision::DecisionRun;
using decision::StageResult;

namespace {

// The release event as recorded: the name padded to 16 characters, then "CHECK-IN" padded to 16,
// then 0.
const QString AnaReleased = QStringLiteral("LiberaAcesso|Ana Souza       CHECK-IN        |0");
// Both keys are INI entries that set() writes to the General section; the tests enable them with
// "sim" and "SIM".
const QString OnlyScheduled = QStringLiteral("Utilizar SOMENTE liberações por agendamento (SIM/NÃO)");
const QString FreeAfterCheckin = QStringLiteral("Acesso livre após acesso por check-in (SIM/NÃO)");

// The check-in store as the decision sees it: its calls go into the decision's event list.
class BookingsStandIn : public decision::CheckinBookings
{
public:
    explicit BookingsStandIn(QStringList &events) : m_events(events) {}

    bool ConectaCheckin(bool silencioso) override
    {
        m_events.append(QStringLiteral("ConectaCheckin|%1").arg(silencioso));
        // False models an unreachable store: the stage then only disconnects and passes on (tests
        // at 427 and 458).
        return reachable;
    }
    std::optional<QList<decision::CheckinBooking>> reservasDeHoje(qint64 codaluno) override
    {
        m_events.append(QStringLiteral("reservasDeHoje|%1").arg(codaluno));
        // nullopt models a failed bookings query, which passes the member on without an error-log
        // entry.
        if (queryFails)
            return std::nullopt;
        return bookings;
    }
    void marcaAcesso(const QVariant &chave) override
    {
        m_events.append(QStringLiteral("marcaAcesso|") + chave.toString());
        // The hook runs after the mark is recorded, so a test can inspect the database at the
        // moment of marking.
        if (onMark)
            onMark();
    }
    void DesconectaCheckin() override { m_events.append(QStringLiteral("DesconectaCheckin")); }

    // Public, so each test shapes the store's answers directly.
    std::function<void()> onMark;
    bool reachable = true;
    bool queryFails = false;
    QList<decision::CheckinBooking> bookings;

private:
    QStringList &m_events;
};

// Ana (7) is in acesso and alunos, Bia (9) only in alunos; remote check-in is active for the
// gym "unidade1" with 15 minutes of tolerance each side.
class ScheduledCheckinTest : public DecisionTest
{
protected:
    ScheduledCheckinTest()
    {
        // Ana has an acesso row and Bia has none, which is why Bia is only reachable on the
        // not-found path.
        db.insert(QStringLiteral("acesso"), {{QStringLiteral("Tipo"), QStringLiteral("ALUNO")},
                                             {QStringLiteral("código"), 7},
                                             {QStringLiteral("Nome"), QStringLiteral("Ana Souza")}});
        for (const auto &[codigo, nome] :
             {std::pair{7, QStringLiteral("Ana Souza")}, std::pair{9, QStringLiteral("Bia Lima")}})
            db.insert(QStringLiteral("alunos"), {{QStringLiteral("Codigo"), codigo}, {QStringLiteral("Nome"), nome}});
        // Both tolerance entries are 15 minutes. The INI, with db's setting lines, is written
        // before the database is opened at start-up.
        folder.writeIni(QStringList{QStringLiteral("[Geral]"), QStringLiteral("Tolerancia checkin e agendamento 0=15"),
                                     QStringLiteral("Tolerancia checkin e agendamento 1=15")}
                         + db.settingLines());
        EXPECT_TRUE(database.openAtStartup());
        // The stage reaches the store only through services.checkin, and only while CheckinAtivo
        // is true (tested at 450).
        services.checkin = &store;
        station.CheckinAtivo = true;
        // The suffix appears in the info label after a connection, e.g. "{unidade1}".
        station.SufixoCheckin = QStringLiteral("unidade1");
    }

    // The member stages from the tolerances to the only-scheduled mode (Ana), or the
    // not-found path's check-in stage (Bia), at the given time.
    StageResult runAt(const QTime &time, bool memberPath = true)
    {
        setClock(Today, time);
        // Cleared so assertions see only this run's calls.
        fakes.events.clear();
        if (memberPath)
            state.RsAcesso = acessoRow(7);
        else
            state.RsAluno = decision::TableRow::first(QStringLiteral("alunos"), QStringLiteral("Codigo = 9"), {});
        DecisionRun run(services, state);
        run.setPath(memberPath ? DecisionRun::Path::Found : DecisionRun::Path::NotFound);
        if (!memberPath)
            return decision::runInOrder(run, {{770, decision::VerificaCheckinAgendado}});
        // The tolerance reader runs first, since the check-in stage uses the tolerances it reads.
        return decision::runInOrder(run, {{500, decision::LeToleranciasAgendamento},
                                          {530, decision::VerificaCheckinAgendado},
                                          {540, decision::VerificaSomenteAgendamento}});
    }
    void gympassToday(int codaluno, bool totalPass) const
    {
        // GymPass is always 1; TotalPass is set only when asked.
        db.insert(QStringLiteral("FreePassUso"), {{QStringLiteral("codaluno"), codaluno},
                                                  {QStringLiteral("Data"), core::sqlDate(Today)},
                                                  {QStringLiteral("GymPass"), 1},
                                                  {QStringLiteral("TotalPass"), totalPass ? 1 : 0}});
    }
    void smsContact(int codaluno) const
    {
        // ContatoSMS = 1 makes the member need a partner check-in of today (tested at 382).
        core::runQuery(QStringLiteral("UPDATE alunos SET ContatoSMS = 1 WHERE Codigo = ?"), {codaluno});
    }
    static void set(const QString &key, const QString &value) { core::GravaIni(core::GeneralSection, key, value); }

    // Built on fakes.events, so the store's calls interleave with the other fakes' events in one
    // ordered list.
    BookingsStandIn store{fakes.events};
};

TEST_F(ScheduledCheckinTest, BookingWindowOnEachPath)
{
    struct Case
    {
        const char *name;
        bool memberPath;
        QString hora;
        QTime now;
        bool released;
    };
    // Worked example: a member with a 10:00 booking has the window 09:45–10:15, seconds dropped,
    // so 10:15:59 admits and 09:44 and 10:16 do not. The not-found window is 09:30–10:30.
    // "10:00:00.0000000" is read as 10:00.
    const Case cases[] = {
        {"member, tolerance before", true, QStringLiteral("10:00"), QTime(9, 45), true},
        {"member, a minute earlier", true, QStringLiteral("10:00"), QTime(9, 44), false},
        {"member, tolerance after, seconds ignored", true, QStringLiteral("10:00"), QTime(10, 15, 59), true},
        {"member, a minute later", true, QStringLiteral("10:00"), QTime(10, 16), false},
        {"not found, 30 minutes before", false, QStringLiteral("10:00"), QTime(9, 30), true},
        {"not found, 31 minutes before", false, QStringLiteral("10:00"), QTime(9, 29), false},
        {"not found, 30 minutes after", false, QStringLiteral("10:00:00.0000000"), QTime(10, 30), true},
        {"not found, 31 minutes after", false, QStringLiteral("10:00"), QTime(10, 31), false},
        {"late booking ends at 23:59", true, QStringLiteral("23:50"), QTime(23, 59), true},
        {"early booking starts at midnight", true, QStringLiteral("00:10"), QTime(0, 0), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // One booking with key 5, which the mark must carry.
        store.bookings = {{5, c.hora}};
        // Cleared so an earlier case's release cannot put this case inside the repeated-access
        // block shown at 352.
        core::runQuery(QStringLiteral("DELETE FROM LogAcesso"));
        const StageResult result = runAt(c.now, c.memberPath);
        // A release ends the run; a miss passes on to the next stage.
        EXPECT_EQ(result, c.released ? StageResult::Ended : StageResult::Next);
        // Padded to 16 characters, as in the release event.
        const QString name = c.memberPath ? QStringLiteral("Ana Souza       ") : QStringLiteral("Bia Lima        ");
        const QString code = c.memberPath ? QStringLiteral("7") : QStringLiteral("9");
        if (c.released) {
            EXPECT_EQ(fakes.calls(QStringLiteral("marcaAcesso")), QStringList{QStringLiteral("marcaAcesso|5")});
            EXPECT_EQ(fakes.calls(QStringLiteral("LiberaAcesso")),
                      QStringList{QStringLiteral("LiberaAcesso|%1CHECK-IN        |0").arg(name)});
            EXPECT_EQ(fakes.calls(QStringLiteral("GravaHistorico")),
                      QStringList{QStringLiteral("GravaHistorico|Acesso de aluno por check-in|%1||").arg(code)});
            // A release does not disconnect from the store; a miss disconnects exactly once.
            EXPECT_EQ(fakes.calls(QStringLiteral("DesconectaCheckin")), QStringList{});
        } else {
            EXPECT_EQ(fakes.calls(QStringLiteral("marcaAcesso")), QStringList{});
            EXPECT_EQ(fakes.calls(QStringLiteral("DesconectaCheckin")).size(), 1);
        }
    }
}

TEST_F(ScheduledCheckinTest, MemberReleaseRunsInItsOrder)
{
    // Worked example at 10:00 with 15 minutes: 08:00 (07:45–08:15) misses, while 10:05
    // (09:50–10:20) and 10:00 both cover. Key 4 is marked, so the first covering booking in list
    // order wins, not the closest one.
    store.bookings = {{3, QStringLiteral("08:00")}, {4, QStringLiteral("10:05")}, {6, QStringLiteral("10:00")}};
    EXPECT_EQ(runAt(QTime(10, 0)), StageResult::Ended);
    // The connection is silent ("0"); the mark comes before prescriptions, release, notices and
    // history; no disconnect follows a release.
    EXPECT_EQ(fakes.events,
              (QStringList{QStringLiteral("ConectaCheckin|0"), QStringLiteral("reservasDeHoje|7"),
                           QStringLiteral("marcaAcesso|4"), QStringLiteral("VerificarPrescricoes|7"), AnaReleased,
                           QStringLiteral("verificaAvisos|Ana Souza|"), QStringLiteral("LblBorda|0"),
                           QStringLiteral("showModal"), QStringLiteral("LblBorda|1"),
                           QStringLiteral("GravaHistorico|Acesso de aluno por check-in|7||"),
                           QStringLiteral("EnviaLog|Acesso de aluno : Ana Souza")}));
    // The info label shows the suffix and the time of the connection.
    EXPECT_EQ(screen.label(core::Screen::Label::InfoExtra), QStringLiteral("Check-in conectado {unidade1} 10:00:00"));
    EXPECT_EQ(screen.messages.constLast().text, QStringLiteral("Verificando check-in, aguarde..."));

    // Inside the repeated-access block the booking is not marked again.
    EXPECT_EQ(runAt(QTime(10, 2)), StageResult::Ended);
    EXPECT_EQ(fakes.calls(QStringLiteral("marcaAcesso")), QStringList{});
    EXPECT_EQ(fakes.calls(QStringLiteral("LiberaAcesso")), QStringList{});
}

// The remote mark is the release's first step: it finds the kept writes in, and a database
// that refuses them leaves the booking unmarked.
TEST_F(ScheduledCheckinTest, TheBookingIsMarkedOnlyOnceTheKeptWritesAreIn)
{
    store.bookings = {{4, QStringLiteral("10:00")}};
    int stampsAtTheMark = -1;
    // Counts the access stamps when the remote mark happens.
    store.onMark = [&] { stampsAtTheMark = db.count(QStringLiteral("LogAcesso")); };
    EXPECT_EQ(runAt(QTime(10, 0)), StageResult::Ended);
    // One stamp was already written at the mark, so the local write precedes it.
    EXPECT_EQ(stampsAtTheMark, 1);

    const OtherProgramWriting otherProgram(db);
    // While the other program holds the database, the run throws.
    EXPECT_THROW(runAt(QTime(10, 10)), std::exception);
    // No mark was recorded before the throw; runAt had cleared the events first.
    EXPECT_EQ(fakes.calls(QStringLiteral("marcaAcesso")), QStringList{});
}

TEST_F(ScheduledCheckinTest, BookedTimeThatIsNoTimeAdmitsNothingAndTheNextIsTried)
{
    // "8:30" lacks a two-digit hour and the second time is empty; neither admits, and the third
    // booking (10:00) is tried.
    store.bookings = {{1, QStringLiteral("8:30")}, {2, QString()}, {3, QStringLiteral("10:00")}};
    EXPECT_EQ(runAt(QTime(10, 0)), StageResult::Ended);
    EXPECT_EQ(fakes.calls(QStringLiteral("marcaAcesso")), QStringList{QStringLiteral("marcaAcesso|3")});
    const QString log = errorLog().join(QLatin1Char('\n'));
    // The log names the booking's key and shows the bad text in braces.
    EXPECT_TRUE(log.contains(QStringLiteral("agendamento 1 com hora inválida {8:30}"))) << log.toStdString();
}

TEST_F(ScheduledCheckinTest, SmsContactNeedsAPartnerCheckinOfToday)
{
    struct Case
    {
        const char *name;
        bool memberPath;
        bool gympass;
        bool totalPass;
        QString passo; // empty: released
    };
    // Each refusal code is a 12-character step field followed by the name padded to 12, e.g.
    // "SOMENTE GYMP" + "Ana Souza   ".
    const Case cases[] = {
        {"member without a check-in", true, false, false, QStringLiteral("SOMENTE GYMPAna Souza   ")},
        {"not found without a check-in", false, false, false, QStringLiteral("SO GYMPASS  Bia Lima    ")},
        {"member with Gympass", true, true, false, {}},
        {"member with TotalPass", true, true, true, {}},
    };
    // Both people must have a partner check-in of today.
    smsContact(7);
    smsContact(9);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared per case, so neither a partner row nor an earlier release carries over.
        core::runQuery(QStringLiteral("DELETE FROM FreePassUso"));
        core::runQuery(QStringLiteral("DELETE FROM LogAcesso"));
        if (c.gympass)
            gympassToday(c.memberPath ? 7 : 9, c.totalPass);
        store.bookings = {{8, QStringLiteral("10:00")}};
        // A refusal also ends the run rather than passing it on.
        EXPECT_EQ(runAt(QTime(10, 0), c.memberPath), StageResult::Ended);
        if (c.passo.isEmpty()) {
            EXPECT_EQ(fakes.calls(QStringLiteral("marcaAcesso")), QStringList{QStringLiteral("marcaAcesso|8")});
            continue;
        }
        const QString nome = c.memberPath ? QStringLiteral("Ana Souza") : QStringLiteral("Bia Lima");
        EXPECT_EQ(fakes.calls(QStringLiteral("marcaAcesso")), QStringList{});
        EXPECT_EQ(fakes.calls(QStringLiteral("LiberaAcesso")), QStringList{});
        EXPECT_EQ(fakes.calls(QStringLiteral("AvisoAcessoNegado")),
                  QStringList{QStringLiteral("AvisoAcessoNegado|") + c.passo});
        EXPECT_EQ(fakes.calls(QStringLiteral("EnviaLog")),
                  QStringList{QStringLiteral("EnviaLog|Aluno barrado por não possuir check-in gympass : ") + nome});
        EXPECT_EQ(screen.messages.constLast().text, QStringLiteral("SOMENTE GYMPASS\r\n") + nome);
        EXPECT_EQ(state.MensagemCatraca.at(1), QStringLiteral("SEM GYMPASS"));
    }
}

TEST_F(ScheduledCheckinTest, StoreThatCannotAnswerFindsNoBooking)
{
    // Seeded, so the line the stage appends can be checked.
    screen.setLabel(core::Screen::Label::Tempo, QStringLiteral("ALUNO {00007}"));
    store.reachable = false;
    EXPECT_EQ(runAt(QTime(10, 0)), StageResult::Next);
    // An unreachable store is never asked for bookings; the stage connects, disconnects and passes
    // on.
    EXPECT_EQ(fakes.events, (QStringList{QStringLiteral("ConectaCheckin|0"), QStringLiteral("DesconectaCheckin")}));
    EXPECT_EQ(screen.label(core::Screen::Label::Tempo),
              QStringLiteral("ALUNO {00007}\r\nSEM CONEXÃO DE INTERNET PARA VERIFICAR CHECK-IN"));

    // The not-found path leaves LblTempo alone; the second database is named on the member path.
    EXPECT_EQ(runAt(QTime(10, 0), false), StageResult::Next);
    // With a second database, the appended line ends in " DATA2".
    fakes.secondDatabase = true;
    screen.setLabel(core::Screen::Label::Tempo, QStringLiteral("ALUNO"));
    runAt(QTime(10, 0));
    EXPECT_EQ(screen.label(core::Screen::Label::Tempo),
              QStringLiteral("ALUNO\r\nSEM CONEXÃO DE INTERNET PARA VERIFICAR CHECK-IN DATA2"));

    // A bookings query that fails passes the member on as well.
    store.reachable = true;
    store.queryFails = true;
    // The failed query still disconnects and passes the member on.
    EXPECT_EQ(runAt(QTime(10, 0)), StageResult::Next);
    EXPECT_EQ(fakes.events, (QStringList{QStringLiteral("ConectaCheckin|0"), QStringLiteral("reservasDeHoje|7"),
                                         QStringLiteral("DesconectaCheckin")}));
    EXPECT_TRUE(errorLog().isEmpty());

    // Check-in off at start-up: the store is not asked.
    station.CheckinAtivo = false;
    // With check-in off, the store sees no call at all.
    EXPECT_EQ(runAt(QTime(10, 0)), StageResult::Next);
    EXPECT_TRUE(fakes.events.isEmpty());
}

TEST_F(ScheduledCheckinTest, OnlyScheduledModeRefusesWithoutBookingAndMayLetACheckinBackIn)
{
    set(OnlyScheduled, QStringLiteral("sim"));
    store.reachable = false; // the store is down
    // With the store down, the mode refuses and ends the run, with history, log, notice, screen
    // and slot 1.
    EXPECT_EQ(runAt(QTime(19, 0)), StageResult::Ended);
    EXPECT_EQ(fakes.calls(QStringLiteral("GravaHistorico")),
              QStringList{QStringLiteral("GravaHistorico|Aluno barrado por não possuir agendamento|7||")});
    EXPECT_EQ(fakes.calls(QStringLiteral("EnviaLog")),
              QStringList{QStringLiteral("EnviaLog|Aluno barrado por não possuir agendamento : Ana Souza")});
    EXPECT_EQ(fakes.calls(QStringLiteral("AvisoAcessoNegado")),
              QStringList{QStringLiteral("AvisoAcessoNegado|SEM AGENDAMEAna Souza   ")});
    EXPECT_EQ(screen.messages.constLast().text, QStringLiteral("Sem agendamento\r\nAna Souza"));
    EXPECT_EQ(state.MensagemCatraca.at(1), QStringLiteral("SEM AGENDAMENTO"));

    // A check-in this morning: the free passage lets her in again, without a booking, a mark
    // or the repeated-access block.
    db.insert(QStringLiteral("HISTÓRICO"), {{QStringLiteral("Aluno"), QStringLiteral("7")},
                                            {QStringLiteral("Data"), core::sqlDate(Today)},
                                            {QStringLiteral("ação"), QStringLiteral("ACESSO DE ALUNO POR CHECK-IN")}});
    // A check-in recorded today is not enough while the free passage is off: the run ends refused.
    EXPECT_EQ(runAt(QTime(19, 0)), StageResult::Ended);
    EXPECT_EQ(fakes.calls(QStringLiteral("LiberaAcesso")), QStringList{}) << "the free passage is off";
    set(FreeAfterCheckin, QStringLiteral("SIM"));
    // 19:01 is a minute after the 19:00 release and still releases, so the repeated-access block
    // does not apply.
    for (const QTime time : {QTime(19, 0), QTime(19, 1)}) {
        EXPECT_EQ(runAt(time), StageResult::Ended);
        EXPECT_EQ(fakes.calls(QStringLiteral("LiberaAcesso")), QStringList{AnaReleased});
        EXPECT_EQ(fakes.calls(QStringLiteral("GravaHistorico")),
                  QStringList{QStringLiteral("GravaHistorico|Acesso de aluno por check-in|7||")});
        EXPECT_EQ(fakes.calls(QStringLiteral("marcaAcesso")), QStringList{});
    }

    // With the mode off the member goes on to the next stage.
    set(OnlyScheduled, {});
    // An empty value turns the mode off, and the member passes on.
    EXPECT_EQ(runAt(QTime(19, 0)), StageResult::Next);
}

} // namespace
