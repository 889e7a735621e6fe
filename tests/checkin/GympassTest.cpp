/*
 * Drives checkin::Gympass::ValidaCheckinGympass against local HTTPS servers in both connection
 * types that station.TipoConexaoGympass selects. Type 1 posts directly and leaves no files, while
 * type 2 leaves the request and answer in a GymPass folder as registro.json, retorno.log and
 * result.txt. Each case clears FreePassUso and the history table, runs one validation through
 * GympassTest::validate, then checks the returned acceptance, the status label, the history rows,
 * the passes written and how many requests the shared partner received. validate points the
 * settings at the peer under test and puts the partner's address back after the call, so a case
 * with another peer does not leave later cases pointed elsewhere. The error log and the folder's
 * files are also searched so that no case leaves "assinatura-secreta" in them.
 */
#include "CheckinFixture.h"

#include "checkin/Gympass.h"
#include "core/Clock.h"
#include "core/database/Database.h"
#include "support/ReadOnlyFile.h"

#include <QDir>
#include <QTcpServer>
#include <QTimer>

using namespace checkin_tests;
using fakes::HttpsStandIn;

namespace {

// The identifier each request body carries as "gympass_id" and each accepted history row repeats.
const QString Id = QStringLiteral("123456");
// Expected start of the status label for member 7 under the fixed clock; a read answer follows in
// braces, while an error code follows directly, as in "440 - ".
const QString Label = QStringLiteral("Gympass 10:00:00 {7} ");

// Accepted returns true with a pass and two history rows; Refused means an answer, or its absence,
// was judged and turned down with one history row naming why; Failed shows a numbered error in the
// label and in the row.
enum class Outcome { Accepted, Refused, Failed }; // Failed: the error path
// StandIn and Silent both use the shared partner, Silent with impatientClient so the wait runs
// out; SelfSigned and OtherName are servers whose certificates must be refused; ClosedPort has
// nothing listening.
enum class Peer { StandIn, SelfSigned, OtherName, ClosedPort, Silent };

// The reason phrase matters: it reappears in expected texts such as "HTTP/1.1 200 OK: resposta sem
// código - OK".
QByteArray json(int status, const QByteArray &body)
{
    return HttpsStandIn::httpAnswer(status, status == 200 ? "OK" : "Erro", body);
}

// Listens on a port the system picks and returns that number; the server is destroyed on return,
// so a connection to the port is refused.
quint16 closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

class GympassTest : public CheckinTest
{
protected:
    // One validation in connection type `type` against `peer`, answering `answer`.
    bool validate(int type, Peer peer, const HttpsStandIn::Answer &answer = {})
    {
        // Set before the Gympass is built, so the validation below runs in the requested type.
        station.TipoConexaoGympass = type;
        // Both servers are built on every call whatever the peer and live until validate returns,
        // so their addresses stay served during the validation.
        HttpsStandIn selfSigned(HttpsStandIn::Certificate::SelfSigned);
        HttpsStandIn otherName(HttpsStandIn::Certificate::OtherName);
        switch (peer) {
        case Peer::StandIn:
        case Peer::Silent:
            // These peers keep the settings on the shared partner; only its next answer changes.
            partner.answerWith(answer);
            break;
        case Peer::SelfSigned:
            writeSettings(selfSigned.url().toString());
            break;
        case Peer::OtherName:
            writeSettings(otherName.url().toString());
            break;
        case Peer::ClosedPort:
            writeSettings(QStringLiteral("https://127.0.0.1:%1").arg(closedPort()));
            break;
        }
        // Silent uses impatientClient so the partner's silence outlasts the client's limit.
        checkin::Gympass gympass(peer == Peer::Silent ? impatientClient : client, panel, station, historyRecord);
        const bool accepted = gympass.ValidaCheckinGympass(7, Id);
        // Restores the partner's address without any path, because the certificate and closed-port
        // cases wrote another one; a test that needs a path must write it again after each call.
        writeSettings(partner.url().toString());
        return accepted;
    }
};

// Runs every case in type 1 and then in type 2; the expected outcome is adjusted per type below,
// because a transport failure counts as Failed only in type 1.
TEST_F(GympassTest, AnswersInBothConnectionTypes)
{
    struct Case
    {
        const char *name;
        Peer peer;
        HttpsStandIn::Answer answer;
        Outcome outcome;
        QString summary; // the label's text between braces, for an answer read
    };
    // One mebibyte, far past the 64 KiB limit that the error log names.
    const QByteArray mebibyte(1024 * 1024, 'x');
    const QByteArray accepted = json(200, R"({"code": 0, "description": "ok"})");
    // Summaries keep the spacing of the body: the compact "code":0 gives "Status: 0  - ..." while
    // "code": 0 gives "Status:  0  -  ok". Code 7 and a 409 "already validated" are accepted
    // despite their error statuses, code 11 and 401 are refused, and answers that are not one JSON
    // object are refused as "resposta que não é JSON".
    const Case cases[] = {
        {"code 0 compact",
         Peer::StandIn,
         {json(200, R"({"code":0,"description":"Check-in validado","person_name":"Ana"})")},
         Outcome::Accepted,
         QStringLiteral("Status: 0  - Check-in validadoaluno: Ana")},
        {"code 0 with a blank", Peer::StandIn, {accepted}, Outcome::Accepted, QStringLiteral("Status:  0  -  ok")},
        {"used today",
         Peer::StandIn,
         {json(400, R"({"code": 7, "description": "Check-in já foi utilizado hoje"})")},
         Outcome::Accepted,
         QStringLiteral("Status:  7  -  Check-in já foi utilizado hoje")},
        {"used today in English",
         Peer::StandIn,
         {json(400, R"({"code": 7, "message": "it has been used today"})")},
         Outcome::Accepted,
         QStringLiteral("Status:  7 mensagem:  it has been used today")},
        {"already validated",
         Peer::StandIn,
         {json(409, R"({"error": "Check-in already validated"})")},
         Outcome::Accepted,
         {}},
        {"validated at",
         Peer::StandIn,
         {json(200, R"({"code": 3, "Validated_At": "2026-03-10T09:58"})")},
         Outcome::Accepted,
         QStringLiteral("Status:  3 ")},
        {"expired check-in",
         Peer::StandIn,
         {json(400, R"({"code": 11, "description": "Check-in expired"})")},
         Outcome::Refused,
         QStringLiteral("Status:  11  -  Check-in expired")},
        {"401 with a body",
         Peer::StandIn,
         {json(401, R"({"code": 401, "description": "Unauthorized"})")},
         Outcome::Refused,
         QStringLiteral("Status:  401  -  Unauthorized")},
        {"HTML page",
         Peer::StandIn,
         {HttpsStandIn::httpAnswer(502, "Bad Gateway", "<html><body>Bad Gateway</body></html>", "text/html")},
         Outcome::Refused,
         QStringLiteral("HTTP/1.1 502 Bad Gateway: resposta que não é JSON")},
        {"redirect",
         Peer::StandIn,
         {"HTTP/1.1 302 Found\r\nLocation: https://outro.invalid/\r\nContent-Length: 17\r\n\r\n<a>Movido</a>\r\n\r\n"},
         Outcome::Refused,
         QStringLiteral("HTTP/1.1 302 Found: resposta que não é JSON")},
        {"trailing code:",
         Peer::StandIn,
         {json(200, R"({"message": "falha", "code":)")},
         Outcome::Refused,
         QStringLiteral("HTTP/1.1 200 OK: resposta que não é JSON")},
        {"200 without a code",
         Peer::StandIn,
         {json(200, R"({"description": "OK"})")},
         Outcome::Refused,
         QStringLiteral("HTTP/1.1 200 OK: resposta sem código - OK")},
        {"key without a value", Peer::StandIn, {json(200, R"({"erro": "code"})")}, Outcome::Failed, {}},
        {"invalid UTF-8",
         Peer::StandIn,
         {json(400, "{\"code\": 3, \"description\": \"inv\xE1lido\"}")},
         Outcome::Refused,
         QStringLiteral("Status:  3  -  inv\uFFFDlido")},
        {"truncated", Peer::StandIn, {accepted, 0, false, accepted.size() - 8}, Outcome::Failed, {}},
        {"1 MiB", Peer::StandIn, {json(200, mebibyte)}, Outcome::Failed, {}},
        {"slow", Peer::Silent, {{}, 0, true}, Outcome::Failed, {}},
        {"closed port", Peer::ClosedPort, {}, Outcome::Failed, {}},
        {"self-signed certificate", Peer::SelfSigned, {}, Outcome::Failed, {}},
        {"certificate for another name", Peer::OtherName, {}, Outcome::Failed, {}},
    };
    for (const int type : {1, 2}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", type " + std::to_string(type));
            // Clearing both tables lets each case's history and passes be compared whole.
            core::runQuery(QStringLiteral("DELETE FROM FreePassUso"));
            core::runQuery(QStringLiteral("DELETE FROM \"HISTÓRICO\""));
            // The shared partner keeps its requests across cases, so counts are taken against this
            // baseline.
            const qsizetype requestsBefore = partner.requests().size();
            // Shown before each call so that the check below proves every outcome hides it again.
            progress.show();

            const bool result = validate(type, c.peer, c.answer);

            EXPECT_TRUE(progress.isHidden());
            if (c.peer == Peer::StandIn) {
                // The partner must see exactly one request per case; for the redirect, the summary
                // shows that the 302 itself was judged.
                EXPECT_EQ(partner.requests().size(), requestsBefore + 1) << "one request, no redirect followed";
            } else if (c.peer == Peer::Silent) { // on a slow machine the limit may pass before the request is read
                EXPECT_LE(partner.requests().size(), requestsBefore + 1);
            }
            // After every case, no file in the folder may hold the text "assinatura-secreta".
            EXPECT_TRUE(filesHolding(QStringLiteral("assinatura-secreta")).isEmpty());
            // Without an answer the direct request fails, while the files give an empty answer and a log.
            const bool noAnswer = c.outcome == Outcome::Failed && c.peer != Peer::StandIn;
            // Truncated and oversized answers reached the client but were unusable, so they join
            // the cases without an answer.
            const bool transportFailure =
                noAnswer || QByteArray(c.name) == "truncated" || QByteArray(c.name) == "1 MiB";
            // Example: "closed port" is Failed in type 1 but Refused in type 2, where the history
            // row reads "SEM RESPOSTA DO PARCEIRO".
            const Outcome outcome = transportFailure && type != 1 ? Outcome::Refused : c.outcome;
            EXPECT_EQ(result, outcome == Outcome::Accepted);
            const QStringList lines = history();
            switch (outcome) {
            case Outcome::Accepted:
                // For "already validated" the summary is empty, so the label ends in "{}".
                EXPECT_EQ(status.text(), Label + QLatin1Char('{') + c.summary + QLatin1Char('}'));
                // An accepted visit writes the row with the id and then the member's access row,
                // in that order.
                EXPECT_EQ(lines, (QStringList{QStringLiteral("{GYMPASS} 123456|7||ONLINE ACESSO"),
                                              QStringLiteral("ACESSO DE ALUNO POR GYMPASS|7||")}));
                EXPECT_EQ(writtenPasses().size(), 1);
                break;
            case Outcome::Refused:
                if (transportFailure) {
                    // In type 2 the label shows the method and the https address posted to, then
                    // the failure after "erro: ".
                    EXPECT_TRUE(status.text().startsWith(Label + QStringLiteral("{post https://127.0.0.1:")))
                        << status.text().toStdString();
                    EXPECT_TRUE(status.text().contains(QStringLiteral("/access/v1/validate\r\nerro: ")));
                    ASSERT_EQ(lines.size(), 1);
                    EXPECT_TRUE(
                        lines.first().startsWith(QStringLiteral("{GYMPASS NÃO VALIDADO} SEM RESPOSTA DO PARCEIRO: ")))
                        << lines.first().toStdString();
                } else {
                    EXPECT_EQ(status.text(), Label + QLatin1Char('{') + c.summary + QLatin1Char('}'));
                    // A refused row is the prefix and the summary upper-cased together, then the
                    // member and "ONLINE ACESSO" fields.
                    EXPECT_EQ(lines, QStringList{(QStringLiteral("{GYMPASS NÃO VALIDADO} ") + c.summary).toUpper()
                                                 + QStringLiteral("|7||ONLINE ACESSO")});
                }
                EXPECT_TRUE(writtenPasses().isEmpty());
                break;
            case Outcome::Failed: {
                // Only "key without a value" fails with 9, and it does so in both types because it
                // is not a transport failure; every other Failed case is a type 1 transport
                // failure with 440.
                const QString error =
                    QByteArray(c.name) == "key without a value" ? QStringLiteral("9 - ") : QStringLiteral("440 - ");
                EXPECT_TRUE(status.text().startsWith(Label + error)) << status.text().toStdString();
                ASSERT_EQ(lines.size(), 1);
                EXPECT_TRUE(lines.first().startsWith(QStringLiteral("{GYMPASS NÃO VALIDADO} ") + error));
                EXPECT_TRUE(writtenPasses().isEmpty());
                break;
            }
            }
        }
    }
    // The refused large answer is logged; the second connection type's refusal comes in the same
    // second of the fixed clock, so it is only counted.
    EXPECT_EQ(errorLog().filter(QStringLiteral("maior que 64 KiB")).size(), 1);
    // The error log, like the files, never holds the "assinatura-secreta" text.
    EXPECT_TRUE(errorLog().filter(QStringLiteral("assinatura-secreta")).isEmpty());
}

// Every case runs in both types; a refusal's single history row must contain its reason
// upper-cased, transport failures included, and only a 200 with code 0 is accepted.
TEST_F(GympassTest, OneCallPerVisitAndEveryRefusalNamesItsReason)
{
    struct Case
    {
        const char *name;
        Peer peer;
        HttpsStandIn::Answer answer;
        const char *reason; // in the refusal's history row, upper-cased; empty: accepted
    };
    const QByteArray mebibyte(1024 * 1024, 'x');
    const Case cases[] = {
        {"200 with code 0", Peer::StandIn, {json(200, R"({"code":0})")}, ""},
        {"500 with code 0",
         Peer::StandIn,
         {json(500, R"({"code":0})")},
         "STATUS: 0  - HTTP/1.1 500 INTERNAL SERVER ERROR"},
        {"garbage",
         Peer::StandIn,
         {HttpsStandIn::httpAnswer(200, "OK", "x\x01y", "text/plain")},
         "HTTP/1.1 200 OK: RESPOSTA QUE NÃO É JSON"},
        {"HTML error page",
         Peer::StandIn,
         {HttpsStandIn::httpAnswer(503, "Service Unavailable", "<html><body>{\"code\":0}</body></html>", "text/html")},
         "HTTP/1.1 503 SERVICE UNAVAILABLE: RESPOSTA QUE NÃO É JSON"},
        {"two JSON objects",
         Peer::StandIn,
         {json(200, R"({"message":"No check-in found"}{"code":1})")},
         "HTTP/1.1 200 OK: RESPOSTA QUE NÃO É JSON"},
        {"JSON without a code",
         Peer::StandIn,
         {json(200, R"({"status":"ok"})")},
         "HTTP/1.1 200 OK: RESPOSTA SEM CÓDIGO"},
        {"empty answer", Peer::StandIn, {json(200, "")}, "HTTP/1.1 200 OK: RESPOSTA VAZIA"},
        {"oversized answer", Peer::StandIn, {json(200, mebibyte)}, "RESPOSTA MAIOR QUE 64 KIB RECUSADA"},
        {"dropped connection", Peer::StandIn, {{}, 0, false, 0}, "CONEXÃO ENCERRADA PELO PARCEIRO SEM RESPOSTA"},
        {"partner down", Peer::ClosedPort, {}, "CONNECTION REFUSED"},
    };
    for (const int type : {1, 2}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", type " + std::to_string(type));
            core::runQuery(QStringLiteral("DELETE FROM FreePassUso"));
            core::runQuery(QStringLiteral("DELETE FROM \"HISTÓRICO\""));
            const qsizetype requestsBefore = partner.requests().size();

            const bool accepted = validate(type, c.peer, c.answer);

            // The closed port is never the shared partner, so it adds no request there; every
            // other case adds exactly one.
            EXPECT_EQ(partner.requests().size(), requestsBefore + (c.peer == Peer::StandIn ? 1 : 0));
            EXPECT_EQ(accepted, QByteArray(c.reason).isEmpty());
            // A pass is written only for an acceptance.
            EXPECT_EQ(writtenPasses().size(), accepted ? 1 : 0);
            const QStringList lines = history();
            // Accepted rows are checked in AnswersInBothConnectionTypes; here only refusals are.
            if (accepted)
                continue;
            ASSERT_EQ(lines.size(), 1);
            const QString refused = QStringLiteral("{GYMPASS NÃO VALIDADO} ");
            EXPECT_TRUE(lines.first().startsWith(refused)) << lines.first().toStdString();
            EXPECT_TRUE(lines.first().contains(QString::fromUtf8(c.reason))) << lines.first().toStdString();
        }
    }
}

} // namespace

namespace {

// The headers a client adds to every request, whatever it sends.
QList<std::pair<QByteArray, QByteArray>> partnerHeaders(const HttpsStandIn::Request &request)
{
    // Names are compared lower-cased, but each kept pair keeps its own spelling and order, so the
    // comparisons below check both.
    QList<std::pair<QByteArray, QByteArray>> headers;
    for (const auto &header : request.headers) {
        const QByteArray name = header.first.toLower();
        if (name != "host" && name != "content-length" && name != "connection" && name != "accept-encoding"
            && name != "accept-language" && name != "user-agent")
            headers.append(header);
    }
    return headers;
}

// Runs one type 1 and one type 2 validation and compares what the partner received and, for type
// 2, the folder's three files.
TEST_F(GympassTest, RequestsByteForByte)
{
    // A base address ending in "/academia/" makes the target "/academia/access/v1/validate", so
    // the relative path is resolved under it.
    writeSettings(partner.url().toString() + QStringLiteral("/academia/"));
    const QByteArray answer = json(200, R"({"code":0})");
    const QByteArray body = R"({"gympass_id": "123456"})";
    const QByteArray bearer = "Bearer " + Token.toUtf8();

    // Type 1 sends exactly three headers of its own, in this order and spelling, and a body with
    // no line end.
    ASSERT_TRUE(validate(1, Peer::StandIn, {answer}));
    const HttpsStandIn::Request direct = partner.requests().at(0);
    EXPECT_EQ(direct.method, "POST");
    EXPECT_EQ(direct.target, "/academia/access/v1/validate");
    EXPECT_EQ(partnerHeaders(direct),
              (QList<std::pair<QByteArray, QByteArray>>{
                  {"Content-Type", "application/json"}, {"authorization", bearer}, {"X-Gym-Id", "4321"}}));
    EXPECT_EQ(direct.body, body);
    EXPECT_EQ(direct.header("Content-Length"), QByteArray::number(body.size()));
    EXPECT_TRUE(QDir(folder.file(QStringLiteral("GymPass"))).isEmpty()) << "the direct request leaves no files";

    // validate put back the partner's bare address, so the path is written again.
    writeSettings(partner.url().toString() + QStringLiteral("/academia/"));
    ASSERT_TRUE(validate(2, Peer::StandIn, {answer}));
    const HttpsStandIn::Request throughFiles = partner.requests().at(1);
    EXPECT_EQ(throughFiles.target, "/academia/access/v1/validate");
    // Type 2 sends a lower-case content-type after the id header and adds accept and
    // cache-control.
    EXPECT_EQ(partnerHeaders(throughFiles),
              (QList<std::pair<QByteArray, QByteArray>>{{"authorization", bearer},
                                                        {"X-Gym-Id", "4321"},
                                                        {"content-type", "application/json"},
                                                        {"accept", "application/json"},
                                                        {"cache-control", "no-cache"}}));
    // In type 2 the body ends in CRLF, in the request and in registro.json alike.
    EXPECT_EQ(throughFiles.body, body + "\r\n");
    EXPECT_EQ(folder.readFile(QStringLiteral("GymPass/registro.json")), body + "\r\n");
    // retorno.log holds only the answer's body; result.txt holds the method and address, then the
    // status line.
    EXPECT_EQ(folder.readFile(QStringLiteral("GymPass/retorno.log")), R"({"code":0})");
    EXPECT_EQ(folder.readFile(QStringLiteral("GymPass/result.txt")),
              "POST " + partner.url().toString().toUtf8() + "/academia/access/v1/validate\r\nHTTP/1.1 200 OK\r\n");
}

// The stay in minutes comes from TempoMinutosGymPass and sets a start and end time on today's
// pass; an unusable stay leaves the window null and drops "ATÉ" from the history row.
TEST_F(GympassTest, AnAcceptedCheckInRecordsTodaysPassWithItsStay)
{
    struct Case
    {
        QVariant stay;
        QTime now;
        QString window; // "<null>": no stay
        QString historyLine;
    };
    // Worked examples: 22:45:30 plus 90 minutes gives "22:45 24:15", seconds dropped and the end
    // not wrapped past midnight; " 45,4 " is read as 45 minutes; 0, Null and text give no window.
    const Case cases[] = {
        {90, QTime(22, 45, 30), QStringLiteral("22:45 24:15"), QStringLiteral("{GYMPASS} 123456 ATÉ 24:15")},
        {60, QTime(9, 5), QStringLiteral("09:05 10:05"), QStringLiteral("{GYMPASS} 123456 ATÉ 10:05")},
        {QStringLiteral(" 45,4 "), QTime(10, 0), QStringLiteral("10:00 10:45"),
         QStringLiteral("{GYMPASS} 123456 ATÉ 10:45")},
        {0, QTime(10, 0), QStringLiteral("<null>"), QStringLiteral("{GYMPASS} 123456")},
        {QVariant(), QTime(10, 0), QStringLiteral("<null>"), QStringLiteral("{GYMPASS} 123456")},
        {QStringLiteral("uma hora"), QTime(10, 0), QStringLiteral("<null>"), QStringLiteral("{GYMPASS} 123456")},
    };
    // person_name pushes the body past 250 bytes, and the pass stores only its first 250 bytes.
    const QByteArray answer = R"({"code": 0, "description": "ok", "person_name": ")" + QByteArray(250, 'a') + "\"}";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.window.toStdString());
        core::runQuery(QStringLiteral("DELETE FROM FreePassUso"));
        core::runQuery(QStringLiteral("DELETE FROM \"HISTÓRICO\""));
        setStay(QStringLiteral("TempoMinutosGymPass"), c.stay);
        // The clock is fixed per case so the window starts at the case's time.
        core::Clock::setFixed(QDateTime(QDate(2026, 3, 10), c.now));
        EXPECT_TRUE(validate(1, Peer::StandIn, {json(200, answer)}));
        EXPECT_EQ(writtenPasses(), QStringList{QStringLiteral("7|1|0|{123456}  0 -  ok|") + QString::fromUtf8(answer.left(250))
                                        + QStringLiteral("|ONLINE ACESSO|") + c.window});
        EXPECT_EQ(history().value(0), c.historyLine.toUpper() + QStringLiteral("|7||ONLINE ACESSO"));
    }
}

// An address that is empty or not https, and an empty token, each stop the call before any
// request, with their own reason in the label and the history row.
TEST_F(GympassTest, WithoutItsAddressOrTokenNothingIsSent)
{
    struct Case
    {
        QString address;
        QString token;
        QString reason;
    };
    const Case cases[] = {
        {{}, Token, QStringLiteral("endereço do serviço gympass não configurado")},
        {QStringLiteral("http://127.0.0.1:%1").arg(partner.port()), Token,
         QStringLiteral("endereço do serviço gympass não configurado")},
        {QStringLiteral("ftp://127.0.0.1"), Token, QStringLiteral("endereço do serviço gympass não configurado")},
        {partner.url().toString(), {}, QStringLiteral("token de acesso gympass não configurado")},
    };
    for (const Case &c : cases) {
        core::runQuery(QStringLiteral("DELETE FROM \"HISTÓRICO\""));
        writeSettings(c.address, c.token);
        checkin::Gympass gympass(client, panel, station, historyRecord);
        EXPECT_FALSE(gympass.ValidaCheckinGympass(7, Id));
        EXPECT_EQ(status.text(), Label + QLatin1Char('{') + c.reason + QLatin1Char('}'));
        EXPECT_EQ(history(), QStringList{QStringLiteral("{GYMPASS NÃO VALIDADO} ") + c.reason.toUpper()
                                         + QStringLiteral("|7||ONLINE ACESSO")});
    }
    // None of the four cases reached the partner.
    EXPECT_TRUE(partner.requests().isEmpty());
}

// In type 2, a second call made while the first is waiting for its answer is refused with code 75
// and logged, and it leaves the first call's files as they are.
TEST_F(GympassTest, ASecondCallIntoTheBusyFolderIsRefusedAndLogged)
{
    station.TipoConexaoGympass = 2;
    partner.answerWith({json(200, R"({"code": 0})"), 200});
    checkin::Gympass gympass(client, panel, station, historyRecord);
    QLabel otherStatus;
    // Its own label lets the second call's status be read apart from the first's.
    checkin::Gympass second(client, {&otherStatus, nullptr, nullptr}, station, historyRecord);
    bool secondAccepted = true;
    // As soon as the first request reached the partner, while its answer is awaited.
    QTimer poll;
    // The poll fires while the first validation waits, so the event loop runs during that wait;
    // once a request has arrived it stops itself and starts the second validation.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (partner.requests().isEmpty())
            return;
        poll.stop();
        secondAccepted = second.ValidaCheckinGympass(8, QStringLiteral("999"));
    });
    poll.start(5);

    EXPECT_TRUE(gympass.ValidaCheckinGympass(7, Id));
    EXPECT_FALSE(secondAccepted);
    EXPECT_TRUE(otherStatus.text().startsWith(QStringLiteral("Gympass 10:00:00 {8} 75 - ")))
        << otherStatus.text().toStdString();
    // The refused second call sent nothing.
    EXPECT_EQ(partner.requests().size(), 1);
    EXPECT_EQ(errorLog().filter(QStringLiteral("em uso por outra chamada")).size(), 1);
    // registro.json still holds the first call's body, not the second call's id.
    EXPECT_EQ(folder.readFile(QStringLiteral("GymPass/registro.json")), QByteArray("{\"gympass_id\": \"123456\"}\r\n"));
}

// The folder's files are the call's record: a folder that takes no file (a full disk, a folder
// set read-only, empty or still holding the last call's files) is logged and changes nothing of
// the check-in; a refusal is the partner's, with its history row.
TEST_F(GympassTest, AFolderThatTakesNoFileChangesNoCheckIn)
{
    const QString gympassFolder = folder.file(QStringLiteral("GymPass"));
    // The folder is created first so that it exists in the empty case too.
    ASSERT_TRUE(QDir().mkpath(gympassFolder));
    const QByteArray lastCall = "{\"gympass_id\": \"1\"}\r\n";
    // Runs each answer with the folder empty and then with the last call's registro.json in it.
    for (const bool holdingLastCall : {false, true}) {
        if (holdingLastCall)
            folder.writeFile(QStringLiteral("GymPass/registro.json"), lastCall);
        for (const QByteArray &answer : {QByteArray(R"({"code": 0})"), QByteArray(R"({"code": 1, "message": "recusado"})")}) {
            SCOPED_TRACE(answer.toStdString() + (holdingLastCall ? ", holding the last call" : ", empty"));
            core::runQuery(QStringLiteral("DELETE FROM FreePassUso"));
            core::runQuery(QStringLiteral("DELETE FROM \"HISTÓRICO\""));
            const qsizetype callsBefore = partner.requests().size();
            bool accepted = false;
            {
                // The block ends readOnly's scope right after the one validation.
                const testing_support::ReadOnlyFile readOnly(gympassFolder);
                accepted = validate(2, Peer::StandIn, {json(200, answer)});
            }
            EXPECT_EQ(accepted, answer.contains("\"code\": 0"));
            // The partner still gets exactly one request, so a folder that takes no file does not
            // stop the call.
            EXPECT_EQ(partner.requests().size(), callsBefore + 1);
            EXPECT_EQ(writtenPasses().size(), accepted ? 1 : 0);
            // A refusal's row carries the partner's "message" text.
            EXPECT_EQ(history().value(0), accepted ? QStringLiteral("{GYMPASS} 123456|7||ONLINE ACESSO")
                                                   : QStringLiteral("{GYMPASS NÃO VALIDADO} STATUS:  1 MENSAGEM:  "
                                                                    "RECUSADO|7||ONLINE ACESSO"));
            // The folder keeps its files as they were: empty stays empty, and the last call's
            // registro.json stays the only file.
            EXPECT_EQ(QDir(gympassFolder).entryList(QDir::Files),
                      holdingLastCall ? QStringList{QStringLiteral("registro.json")} : QStringList{});
        }
    }
    // The error log names registro.json for the write that could not happen.
    EXPECT_FALSE(errorLog().filter(QStringLiteral("registro.json")).isEmpty()) << errorLog().join('\n').toStdString();
}

} // namespace
