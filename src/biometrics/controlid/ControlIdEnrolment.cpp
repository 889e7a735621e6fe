/*
 * Enrols a person on a terminal, or removes her, through HTTP posts to the address of the main
 * session, carrying its session token. enrol posts a create-user body first and reads the new user
 * id from the answer. Only inside that callback does it post the capture request, so the two posts
 * always run one after the other. remove posts a single destroy body and shows the count of
 * changes it gets back. Each path through these callbacks ends by calling done: after the last
 * answer, after an answer it cannot use, or through failed when no answer came.
 */
#include "biometrics/controlid/ControlIdEnrolment.h"

#include "biometrics/controlid/ControlIdKeys.h"
#include "biometrics/controlid/ControlIdRequests.h"
#include "biometrics/controlid/ControlIdSession.h"
#include "core/log/ErrorLog.h"
#include "core/Screen.h"
#include "core/settings/SettingKeys.h"
#include "core/TextHelpers.h"

namespace biometrics::controlid {

namespace {

using core::CrLf;
// The kind used when the enrolment setting is empty; requestCapture also compares against it to
// decide where the command's log line goes.
const QString Biometry = QStringLiteral("biometry");
// Procedure names handed to the error log and to failed's on-screen message, one for each
// operation.
const QString Enrol = QStringLiteral("CadastrarDigitalFace");
const QString Delete = QStringLiteral("ExcluirFace");
// How much of an unexpected answer goes to the error log.
constexpr int LoggedAnswer = 200;

// All of the session token except its last four characters is masked, so the log lines never carry
// the whole token.
QString maskedSession(const ControlIdSession &terminal)
{
    return core::maskAllButLast(terminal.session(), 4);
}

// Terminal answers are read as UTF-8 wherever they are logged or shown.
QString answerText(const QByteArray &answer)
{
    return QString::fromUtf8(answer);
}

} // namespace

// The time limit is passed straight to m_client, so it covers every post made through this object.
ControlIdEnrolment::ControlIdEnrolment(core::Screen &screen, int timeLimitMs) : m_screen(screen), m_client(timeLimitMs)
{
}

QString ControlIdEnrolment::enrolmentKind()
{
    // The setting is lowered and returned as it stands. For example, "FACE" gives "face", and
    // enrol upper-cases it back for its title; an empty setting gives "biometry".
    const QString kind = core::key::EnrolmentMode.value().toLower();
    return kind.isEmpty() ? Biometry : kind;
}

// A code chosen in another database names it by its place in the setting; a place the setting
// does not hold names none.
QString ControlIdEnrolment::personLines(const EnrolmentTarget &person)
{
    // Codes without the 'X' prefix start on a new line under the title. For example, "A00012"
    // gives CrLf + "A00012 - " + name.
    const QString &code = person.ID_CADASTRAR;
    if (!code.startsWith(QLatin1Char('X')))
        return CrLf + code + QStringLiteral(" - ") + person.NOME_CADASTRAR;
    const QStringList names = biometrics::key::ControlIdDatabaseNames.value().split(QLatin1Char(';'));
    // For example, code "X2123" with the setting "A;B" gives position 2, so the database is "B",
    // and the result is " : B" + CrLf + "123 - " + name. A non-digit after 'X' reads as 0, and a
    // position past the list gives an empty database name.
    const int position = code.mid(1, 1).toInt();
    const QString database = position >= 1 && position <= names.size() ? names.at(position - 1) : QString();
    return QStringLiteral(" : ") + database + CrLf + code.mid(2) + QStringLiteral(" - ") + person.NOME_CADASTRAR;
}

void ControlIdEnrolment::enrol(const ControlIdSession &main, bool secondTerminal, const EnrolmentTarget &person,
                               Done done)
{
    // The title carries the upper-cased kind, and personLines supplies the lines that follow it.
    m_screen.MostraMensagem(QStringLiteral("CADASTRAR ") + enrolmentKind().toUpper() + personLines(person));
    log(1, QStringLiteral("Cadastrar sessao = ") + maskedSession(main));
    // Address and session are copied into the lambda so the callback no longer depends on main.
    const QString address = main.address();
    const QString session = main.session();
    // person and done are captured by value because the callback runs after enrol has returned.
    m_client.post(address, {CreatePage, createUserBody(person.ID_CADASTRAR)}, session,
                  [this, address, session, secondTerminal, person, done](const ControlIdClient::Outcome &outcome) {
                      // With no answer, failed logs the error, shows it and calls done, and the
                      // capture is never requested.
                      if (!outcome.answered) {
                          failed(Enrol, address, outcome, done);
                          return;
                      }
                      // The capture is requested only when the answer holds a created user id, and
                      // that id is what enrolBody receives.
                      if (const std::optional<qint64> userId = createdIdOf(outcome.answer)) {
                          requestCapture(address, session, *userId, secondTerminal, person, done);
                          return;
                      }
                      // Any other answer is logged, cut to LoggedAnswer characters, then shown,
                      // and done ends the enrolment.
                      core::logError(Enrol, QStringLiteral("Control iD %1: usuário não criado: %2")
                                                .arg(address, answerText(outcome.answer).left(LoggedAnswer)));
                      showAnswer(outcome.answer);
                      done();
                  });
}

void ControlIdEnrolment::requestCapture(const QString &address, const QString &session, qint64 userId,
                                        bool secondTerminal, const EnrolmentTarget &person, const Done &done)
{
    // The kind is read from the setting again, so it can differ from the one enrol showed if the
    // setting changed in between.
    const QString kind = enrolmentKind();
    const TerminalRequest capture{EnrolPage, enrolBody(kind, userId, person.NOME_CADASTRAR)};
    const QString line = QStringLiteral("comando de cadastramento: ") + CrLf + capture.body;
    // For the biometry kind the command is logged before it is posted, always to box 1. For any
    // other kind it is logged after the post is issued, to box 2 when secondTerminal is set.
    const bool biometry = kind == Biometry;
    if (biometry)
        log(1, line);
    m_client.post(address, capture, session, [this, address, kind, done](const ControlIdClient::Outcome &outcome) {
        if (!outcome.answered) {
            failed(Enrol, address, outcome, done);
            return;
        }
        // The full answer is logged, not cut to LoggedAnswer.
        log(1, QStringLiteral("Resposta pedido cadastramento ") + kind + QStringLiteral(" -> ")
                   + answerText(outcome.answer));
        showAnswer(outcome.answer);
        done();
    });
    if (!biometry)
        log(secondTerminal ? 2 : 1, line);
}

void ControlIdEnrolment::remove(const ControlIdSession &main, const EnrolmentTarget &person, Done done)
{
    // The title always reads "{FACE}", whatever enrolmentKind returns.
    m_screen.MostraMensagem(QStringLiteral("EXCLUIR {FACE}") + personLines(person));
    log(1, QStringLiteral("Excluir, sessao = ") + maskedSession(main));
    const QString address = main.address();
    // The session is read directly from main here because the callback does not use it.
    m_client.post(
        address, {DestroyPage, destroyUserBody(person.ID_CADASTRAR)}, main.session(),
        [this, address, done](const ControlIdClient::Outcome &outcome) {
            if (!outcome.answered) {
                failed(Delete, address, outcome, done);
                return;
            }
            // The answer is trimmed and upper-cased both for the comparison with "{}" and for what
            // the screen shows.
            const QString answer = answerText(outcome.answer).trimmed().toUpper();
            // A change count shows as "EXCLUSÕES: n". A bare "{}" shows nothing. Any other answer
            // is logged, cut to LoggedAnswer characters, and shown.
            if (const std::optional<qint64> changes = changesOf(outcome.answer)) {
                m_screen.MostraMensagem(QStringLiteral("EXCLUSÕES: %1").arg(*changes));
            } else if (answer != QLatin1String("{}")) {
                core::logError(
                    Delete,
                    QStringLiteral("Control iD %1: resposta inesperada: %2").arg(address, answer.left(LoggedAnswer)));
                m_screen.MostraMensagem(QStringLiteral("Resposta: ") + answer);
            }
            done();
        });
}

void ControlIdEnrolment::failed(const QString &procedure, const QString &address,
                                const ControlIdClient::Outcome &outcome, const Done &done)
{
    // The client's error number goes to the error log, and the procedure name goes into the screen
    // message.
    core::logError(procedure, QStringLiteral("Control iD %1: %2").arg(address, outcome.error), outcome.errorNumber);
    m_screen.MostraMensagem(QStringLiteral("Erro: %1 - %2 na linha 0 em %3")
                                .arg(QString::number(outcome.errorNumber), outcome.error, procedure));
    done();
}

// An answer of nothing but "{}" shows nothing.
void ControlIdEnrolment::showAnswer(const QByteArray &answer)
{
    // The raw bytes are compared, so "{}" with whitespace around it is still shown.
    if (answer != "{}")
        m_screen.MostraMensagem(answerText(answer));
}

void ControlIdEnrolment::log(int box, const QString &text)
{
    // Nothing is written while the log boxes are hidden; each line that is written ends with CrLf.
    if (m_screen.logBoxesVisible())
        m_screen.addLogLine(box, text + CrLf);
}

} // namespace biometrics::controlid
