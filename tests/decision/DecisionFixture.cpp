/*
 * Implements the recording test doubles and the decision fixture. RecordingServices appends one
 * "Name|arg|…" line to events for each call it receives. Its flags (turnstileFails,
 * windowFillFails, partnersAccept and the stay flags) choose what it returns or throws, and the
 * duringModal and duringWorkout callbacks let a test act while the decision is in the middle of a
 * run. DecisionTest plugs that single object into every service slot, seeds the settings row, and
 * runs the decision either whole through decide or one stage at a time through runOn.
 * OtherProgramWriting holds the database write lock from a second named connection for as long as
 * it lives.
 */
#include "DecisionFixture.h"

#include "core/Clock.h"
#include "core/settings/ConfigStore.h"
#include "core/database/Database.h"
#include "core/log/ErrorLog.h"
#include "core/files/IniFile.h"
#include "decision/DecisionFailure.h"

#include <QSqlDatabase>
#include <QSqlQuery>

namespace decision_tests {

bool RecordingServices::LiberaAcesso(const QString &texto, bool semResposta)
{
    // The bool goes through arg as an integer, so false is recorded as 0, which is the "|0" the
    // tests expect.
    events.append(QStringLiteral("LiberaAcesso|%1|%2").arg(texto).arg(semResposta));
    // Even when the turnstile fails, the call is still recorded; only the returned answer changes.
    return !turnstileFails;
}

namespace {

// GravaHistorico and keep both use this line, so a kept row that is written later looks exactly
// like a direct history call. Empty personal and usuario give "…|123||".
QString historyLine(const QString &acao, const QString &aluno, const QString &personal, const QString &usuario)
{
    return QStringList{QStringLiteral("GravaHistorico"), acao, aluno, personal, usuario}.join(QLatin1Char('|'));
}

} // namespace

void RecordingServices::GravaHistorico(const QString &acao, const QString &aluno, const QString &personal,
                                       const QString &usuario)
{
    events.append(historyLine(acao, aluno, personal, usuario));
}

qint64 RecordingServices::keep(const QString &acao, const QString &aluno, const QString &personal,
                               const QString &usuario, const QDateTime &moment)
{
    // A key is the row's 1-based position: the first keep returns 1. Rows are never removed, so
    // every key handed out stays valid for writeKept and dropKept.
    keptRows.append({historyLine(acao, aluno, personal, usuario), moment});
    return keptRows.size();
}

void RecordingServices::writeKept(qint64 key)
{
    events.append(keptRows.at(key - 1).line);
}

void RecordingServices::dropKept(qint64 key)
{
    events.append(QStringLiteral("dropKept|") + keptRows.at(key - 1).line);
}

void RecordingServices::EnviaLog(const QString &texto)
{
    events.append(QStringLiteral("EnviaLog|") + texto);
}

void RecordingServices::verificaAvisos(decision::TableRow &pessoa, const QString &tipo)
{
    // The throw comes before anything is appended, so a failed fill leaves no event behind;
    // fillPassport behaves the same way.
    if (windowFillFails)
        throw decision::DecisionFailure(core::ErrorNumber::NoCurrentRecord, QStringLiteral("Sem registro"));
    events.append(QStringLiteral("verificaAvisos|%1|%2").arg(pessoa.text(QStringLiteral("Nome")), tipo));
}

void RecordingServices::verificaAvisosVisitante(decision::TableRow &pessoa, const QString &tipo)
{
    events.append(QStringLiteral("verificaAvisosVisitante|%1|%2").arg(pessoa.text(QStringLiteral("Nome")), tipo));
}

void RecordingServices::verificaAcessoManual()
{
    events.append(QStringLiteral("verificaAcessoManual"));
}

void RecordingServices::fillPassport(const decision::PassportWindowText &text)
{
    if (windowFillFails)
        throw decision::DecisionFailure(core::ErrorNumber::NoCurrentRecord, QStringLiteral("Sem registro"));
    events.append(QStringList{QStringLiteral("fillPassport"), text.lblNome0, text.lblNome1, text.lblTipo,
                              text.lblAviso1, text.lblTreino, text.lblAviso1A, text.foto}
                      .join(QLatin1Char('|')));
}

void RecordingServices::showModal()
{
    events.append(QStringLiteral("showModal"));
    // The callback runs after "showModal" is recorded, so anything it triggers appears later in
    // events, as if it happened while the window was open.
    if (duringModal)
        duringModal();
}

void RecordingServices::AvisoAcessoNegado(const QString &texto)
{
    events.append(QStringLiteral("AvisoAcessoNegado|") + texto);
}

void RecordingServices::VerificarPrescricoes(qint64 codigo)
{
    events.append(QStringLiteral("VerificarPrescricoes|%1").arg(codigo));
    // Runs after the VerificarPrescricoes line is recorded, so a test can change state in the
    // middle of the workout check.
    if (duringWorkout)
        duringWorkout();
}

std::optional<decision::OtherUnitMember> RecordingServices::findBySenha(const QString &senha) const
{
    // The first member whose senha matches wins, so later duplicates are never returned; no match
    // gives nullopt.
    for (const decision::OtherUnitMember &member : otherUnitMembers) {
        if (member.senha == senha)
            return member;
    }
    return std::nullopt;
}

bool RecordingServices::GravaLogIntegracaoAluno(const QString &idSede, qint64 codaluno, const QString &acao)
{
    events.append(QStringLiteral("GravaLogIntegracaoAluno|%1|%2|%3").arg(idSede).arg(codaluno).arg(acao));
    return true;
}

void RecordingServices::setBordaVisible(bool visible)
{
    events.append(QStringLiteral("LblBorda|%1").arg(visible));
}

bool RecordingServices::ValidaCheckinGympass(qint64 codigo, const QString &idParceiro)
{
    events.append(QStringLiteral("ValidaCheckinGympass|%1|%2").arg(codigo).arg(idParceiro));
    // Both partner validations return the same partnersAccept answer.
    return partnersAccept;
}

bool RecordingServices::ValidaCheckinTotalPass(qint64 codigo, const QString &idParceiro)
{
    events.append(QStringLiteral("ValidaCheckinTotalPass|%1|%2").arg(codigo).arg(idParceiro));
    return partnersAccept;
}

void RecordingServices::setPartnerStatus(decision::CheckinPartner partner, const QString &text)
{
    const bool gympass = partner == decision::CheckinPartner::Gympass;
    // Any partner other than Gympass is recorded as an LblTotalPass line.
    events.append((gympass ? QStringLiteral("LblGymPass|") : QStringLiteral("LblTotalPass|")) + text);
}

QStringList RecordingServices::calls(const QString &name) const
{
    QStringList found;
    for (const QString &event : events) {
        // section(…, 0, 0) takes the text before the first '|', or the whole event when there is
        // none. So "GravaHistorico" matches only direct history lines, not
        // "dropKept|GravaHistorico|…", and "showModal" matches itself.
        if (event.section(QLatin1Char('|'), 0, 0) == name)
            found.append(event);
    }
    return found;
}

DecisionTest::DecisionTest()
    : services{screen, fakes, fakes, fakes,    fakes,   fakes,    fakes,
               fakes,  fakes, fakes, settings, station, snapshot, database}
    , decision(services, state)
{
    // With these grace values, a due date of yesterday with no counted accesses is still within
    // grace: 3 days and 5 accesses.
    db.insert(QStringLiteral("configurações"), {{QStringLiteral("tempoextrapend"), 5},
                                                {QStringLiteral("barrarpessoascompend"), 0},
                                                {QStringLiteral("acessolivrepersonal"), 0},
                                                {QStringLiteral("tempoextradias"), 3},
                                                {QStringLiteral("tempoextraacessos"), 5}});
    snapshot.BloqAcessoRepetidoAntesDe = 5;
    station.PastaLiberacao = folder.makeDir(QStringLiteral("liberacao"));
}

namespace {

// What the start-up's MostraToleranciaCheckin leaves: "15" in each check-in tolerance key
// that does not read as a number.
void writeStartupTolerances()
{
    for (const QChar digit : {QLatin1Char('0'), QLatin1Char('1')}) {
        const QString key = QStringLiteral("Tolerancia checkin e agendamento ") + digit;
        bool numeric = false;
        // The value is trimmed before the number test, so " 7 " counts as a number and is kept;
        // empty or non-numeric text is replaced by 15.
        core::LeIni(core::GeneralSection, key).trimmed().toInt(&numeric);
        if (!numeric)
            core::GravaIni(core::GeneralSection, key, QStringLiteral("15"));
    }
}

} // namespace

void DecisionTest::decide(const QString &box)
{
    // The tolerances are written before each run. EnrolmentTest's "=0" lines are numeric, so they
    // stay as they are.
    writeStartupTolerances();
    screen.setPin(box);
    decision.TESTA_ACESSO();
}

decision::DecisionRun DecisionTest::runOn(const decision::TableRow &rsAcesso)
{
    // The run is built from state, so RsAcesso has to be set before the DecisionRun is
    // constructed.
    state.RsAcesso = rsAcesso;
    decision::DecisionRun run(services, state);
    run.setPath(decision::DecisionRun::Path::Found);
    return run;
}

decision::TableRow DecisionTest::acessoRow(qint64 codigo)
{
    return decision::TableRow::first(QStringLiteral("acesso"), QStringLiteral("\"código\" = ?"), {codigo});
}

void DecisionTest::setSetting(const QString &column, const QVariant &value)
{
    // Without a WHERE clause this updates every settings row. The fixture seeds exactly one.
    // settings is then rebuilt from the table.
    core::runQuery(QStringLiteral("UPDATE \"configurações\" SET \"%1\" = ?").arg(column), {value});
    settings = decision::ConfiguracoesTable(); // as a station started after the change reads it
}

void DecisionTest::setClock(const QDate &date, const QTime &time) const
{
    core::Clock::setFixed(QDateTime(date, time));
}

namespace {

const QString OtherProgram = QStringLiteral("gym-management");

} // namespace

OtherProgramWriting::OtherProgramWriting(const testing_support::TestDatabase &db) : m_db(db)
{
    // A 50 ms busy timeout makes the station's database access give up quickly while the other
    // connection holds the lock.
    core::Database::setBusyTimeout(50);
    EXPECT_TRUE(m_db.reopen());
    QSqlDatabase other = m_db.openOther(OtherProgram);
    EXPECT_TRUE(other.isOpen());
    // Each statement that fails is reported on its own, and the constructor carries on.
    for (const QString &statement : testing_support::TestDatabase::holdWriteLock())
        EXPECT_TRUE(QSqlQuery(other).exec(statement));
}

OtherProgramWriting::~OtherProgramWriting()
{
    {
        QSqlDatabase other = QSqlDatabase::database(OtherProgram);
        QSqlQuery(other).exec(testing_support::TestDatabase::releaseWriteLock());
        other.close();
    }
    QSqlDatabase::removeDatabase(OtherProgram);
    // Restores the default timeout before the main connection is reopened.
    core::Database::setBusyTimeout(core::Database::DefaultBusyTimeoutMs);
    EXPECT_TRUE(m_db.reopen());
}

QStringList DecisionTest::errorLog() const
{
    return folder.errorLog();
}

} // namespace decision_tests
