/*
 * Sends HTTP GET commands to a controller through one network manager; run calls a callback with
 * an Answer (whether a status came, the status, the answer text and a log line) when each reply
 * finishes. LiberaIntelbras hands back a shared DoorCommand that its callback fills and that abort
 * can cancel. Face enrolment is a chain of callbacks: CadastraFaceIntelbras,
 * UsuarioExisteIntelbras, recordCard when the id is not listed, captureFace, and endEnrolment,
 * which emits enrolmentFinished then finished. storeControle saves the controller user id on the
 * person's row. Messages go to the screen through show, status and trace.
 */
#include "biometrics/intelbras/IntelbrasCommands.h"

#include "biometrics/intelbras/IntelbrasFrames.h"
#include "core/Clock.h"
#include "core/database/Database.h"
#include "core/log/ErrorLog.h"
#include "core/Screen.h"

#include <QAuthenticator>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace biometrics::intelbras {

namespace {

const char *const CredentialsGiven = "intelbrasCredentialsGiven";

// The table and key column of controle for each kind that has an IdIntelbras.
QString controleUpdate(QChar kind)
{
    // The first character of the person code picks the table; any kind other than A, U or P goes
    // to Terceirizados.
    switch (kind.unicode()) {
    case 'A':
        return QStringLiteral("UPDATE alunos SET controle = ? WHERE Codigo = ?");
    case 'U':
        return QStringLiteral("UPDATE \"Usuário\" SET controle = ? WHERE \"código\" = ?");
    case 'P':
        return QStringLiteral("UPDATE personal SET controle = ? WHERE codigo = ?");
    default:
        return QStringLiteral("UPDATE Terceirizados SET controle = ? WHERE chave = ?");
    }
}

// Why a door command did not open the door.
QString doorFailure(const QString &answerText, bool answered, int status, const QString &log, int abortedAfterMs)
{
    // An abort is checked first because an aborted request also arrives with no status, and it
    // needs its own wording.
    if (abortedAfterMs > 0)
        return QStringLiteral(
                   "sem resposta em %1 ms; comando cancelado (o controlador ainda pode abrir a porta se já o recebeu)")
            .arg(abortedAfterMs);
    if (!answered)
        return QStringLiteral("sem resposta do controlador (%1)").arg(log.trimmed());
    if (status / 100 != 2)
        return QStringLiteral("controlador respondeu HTTP %1").arg(status);
    // Only the first 80 characters of the answer are quoted.
    return QStringLiteral("controlador não confirmou a abertura (%1)").arg(answerText.trimmed().left(80));
}

} // namespace

IntelbrasCommands::IntelbrasCommands(core::Screen &screen, CommandBounds bounds, QObject *parent)
    : QObject(parent)
    , m_screen(screen)
    , m_bounds(bounds)
{
    connect(&m_network, &QNetworkAccessManager::authenticationRequired, this, &IntelbrasCommands::giveCredentials);
}

// Requests still running end without an outcome.
IntelbrasCommands::~IntelbrasCommands()
{
    // Disconnecting before aborting keeps the finished callbacks, which use this, from running
    // during destruction.
    for (QNetworkReply *reply : m_network.findChildren<QNetworkReply *>()) {
        reply->disconnect(this);
        reply->abort();
    }
}

// Once per request: credentials the controller refuses end the request instead of looping.
void IntelbrasCommands::giveCredentials(QNetworkReply *reply, QAuthenticator *authenticator)
{
    // The mark lives on the reply, so a second authenticationRequired leaves the authenticator
    // empty and the request ends with an authentication error.
    if (reply->property(CredentialsGiven).toBool())
        return;
    reply->setProperty(CredentialsGiven, true);
    authenticator->setUser(m_settings.user);
    authenticator->setPassword(m_settings.password);
}

QNetworkReply *IntelbrasCommands::run(const QByteArray &command, int timeoutMs, Done done)
{
    QNetworkRequest request(QUrl::fromEncoded("http://" + m_settings.address.toUtf8() + command));
    // When no data moves for timeoutMs the request is aborted, which ends it with no status, so
    // answered is false.
    request.setTransferTimeout(timeoutMs);
    // The credentials go to the controller alone.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = m_network.get(request);
    connect(reply, &QNetworkReply::finished, this, [reply, done = std::move(done)] {
        // The reply is released only after the slot returns, because it is still emitting
        // finished.
        reply->deleteLater();
        Answer answer;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // A status attribute exists only when an HTTP answer came back, so network errors and
        // timeouts count as not answered.
        answer.answered = status.isValid();
        answer.status = status.toInt();
        if (reply->isOpen())
            answer.text = answerText(reply->readAll());
        // The log line is "HTTP <status> <reason>" for an answer, or the network error text
        // otherwise.
        answer.log = answer.answered ? QStringLiteral("HTTP %1 %2\r\n")
                                           .arg(status.toInt())
                                           .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString())
                                     : reply->errorString() + QStringLiteral("\r\n");
        done(answer);
    });
    return reply;
}

// Opened only with a success status whose answer holds "OK"; any other end is named on the
// status line.
std::shared_ptr<IntelbrasCommands::DoorCommand> IntelbrasCommands::LiberaIntelbras()
{
    // The callback holds its own shared reference to the command, so it stays valid whether or not
    // the caller keeps it.
    auto door = std::make_shared<DoorCommand>();
    status(core::Clock::timeText()
           + QStringLiteral(" catraca intelbras, aguardando retorno de comando de liberação avulsa..."));
    door->reply = run(openDoorCommand(), m_bounds.commandMs, [this, door](const Answer &answer) {
        if (answer.answered)
            trace(answer.text.contains(QLatin1String("OK")) ? answer.text : answer.log);
        door->ended = true;
        // A 204 answer counts as success (204 / 100 = 2), but only if the text also contains "OK".
        door->opened = answer.answered && answer.status / 100 == 2 && answer.text.contains(QLatin1String("OK"));
        if (door->opened) {
            status(core::Clock::timeText() + Finalizado);
        } else {
            door->failure = doorFailure(answer.text, answer.answered, answer.status, answer.log, door->abortedAfterMs);
            status(core::Clock::timeText() + QStringLiteral(" catraca intelbras, porta não aberta: ") + door->failure);
        }
        emit finished();
    });
    return door;
}

void IntelbrasCommands::abort(DoorCommand &door, int afterMs)
{
    // Does nothing once the callback has run or when no request was started.
    if (door.ended || !door.reply)
        return;
    // The delay is stored before aborting so that the callback, run by the abort, names the cancel
    // in its failure text.
    door.abortedAfterMs = afterMs;
    door.reply->abort();
}

void IntelbrasCommands::UsuarioExisteIntelbras(const QString &userId, std::function<void(bool)> done)
{
    run(userListCommand(userId), m_bounds.commandMs, [this, userId, done = std::move(done)](const Answer &answer) {
        // A missing answer reports the id as not listed, so enrolment goes on to record the card.
        if (!answer.answered) {
            done(false);
            return;
        }
        // The answer is uppercased before the search: a text holding "UserID=42" matches userId
        // 42.
        const bool listed = answer.text.toUpper().contains(QStringLiteral("USERID=") + userId);
        trace(listed ? answer.text : answer.log);
        done(listed);
    });
}

void IntelbrasCommands::CadastraFaceIntelbras(const EnrolmentTarget &person)
{
    const QString &codigoPessoa = person.ID_CADASTRAR;
    const QString &nome = person.NOME_CADASTRAR;
    show(QStringLiteral("CADASTRAR FACE\r\n") + codigoPessoa + QStringLiteral(" - ") + nome);
    const QString userId = IdIntelbras(codigoPessoa);
    // An empty id ends enrolment at once, so enrolmentFinished and finished are still emitted.
    if (userId.isEmpty()) {
        show(QStringLiteral("Código ") + codigoPessoa
             + QStringLiteral(" não pode ser cadastrado no controlador facial"));
        endEnrolment();
        return;
    }
    UsuarioExisteIntelbras(userId, [this, codigoPessoa, userId, nome](bool exists) {
        if (!exists) {
            recordCard(codigoPessoa, userId, nome);
            return;
        }
        show(QStringLiteral("ID ") + userId + QStringLiteral(" JÁ ESTA SENDO USADO NO CONTROLADOR FACIAL"));
        captureFace(userId);
    });
}

void IntelbrasCommands::recordCard(const QString &codigoPessoa, const QString &userId, const QString &nome)
{
    run(cardRecordCommand(userId, nome), m_bounds.commandMs, [this, codigoPessoa, userId](const Answer &answer) {
        if (!answer.answered) {
            endEnrolment();
            return;
        }
        // Only an answer starting with "RecNo=" counts as a new record, and only then is the id
        // stored. Either way face capture is requested next.
        if (answer.text.startsWith(QLatin1String("RecNo="))) {
            show(QStringLiteral("CADASTRO REALIZADO COM SUCESSO\r\n") + answer.text);
            storeControle(codigoPessoa, userId);
        } else {
            show(QStringLiteral("ID ") + userId + QStringLiteral(" JÁ ESTA SENDO USADO, SOLICITANDO CAD FACE"));
        }
        captureFace(userId);
    });
}

void IntelbrasCommands::captureFace(const QString &userId)
{
    show(QStringLiteral("ENVIADO SOLICITAÇÃO PARA CADASTRAMENTO FACIAL..."));
    // This uses the capture bound instead of the command bound, and enrolment ends whatever the
    // answer.
    run(faceCaptureCommand(userId), m_bounds.captureMs, [this](const Answer &answer) {
        if (answer.answered) {
            const bool requested = answer.text.contains(QLatin1String("OK"));
            if (requested)
                show(QStringLiteral("SOLICITAÇÃO DE CADASTRAMENTO FACIAL, TIME OUT EM 10s"));
            trace(requested ? answer.text : answer.log);
        }
        endEnrolment();
    });
}

// The controller reports the user id, so the listener finds the person by it.
void IntelbrasCommands::storeControle(const QString &codigoPessoa, const QString &userId)
{
    try {
        // The code after the kind character is the row key: "A123" updates alunos where Codigo is
        // 123.
        core::runQuery(controleUpdate(codigoPessoa.at(0)), {userId, codigoPessoa.mid(1).toLongLong()});
    } catch (const core::DatabaseError &error) {
        // A database error is logged and not passed on, so enrolment continues to face capture.
        core::logError(QStringLiteral("CadastraFaceIntelbras"), error.description(), error.number());
    }
}

void IntelbrasCommands::endEnrolment()
{
    emit enrolmentFinished();
    emit finished();
}

void IntelbrasCommands::trace(const QString &text)
{
    // Nothing is built or written unless the log boxes are shown.
    if (!m_screen.logBoxesVisible())
        return;
    // Each entry goes to log box 1 as a timestamp, a blank line, the text and a 30-dash separator.
    m_screen.addLogLine(1, core::Clock::dateTimeText()
                               + QStringLiteral("\r\n\r\n") + text + QStringLiteral("\r\n")
                               + QString(30, QLatin1Char('-')));
}

void IntelbrasCommands::show(const QString &text)
{
    m_screen.MostraMensagem(text);
}

void IntelbrasCommands::status(const QString &text)
{
    m_screen.setLabel(core::Screen::Label::Tempo, text);
}

} // namespace biometrics::intelbras
