/*
 * Drives checkin::TotalPass::ValidaCheckinTotalPass, which posts one identifier to
 * /service/v1/track_usages and judges the answer, also against the member's FreePassUso row for
 * today. Each case checks the returned acceptance, the label text under the fixed clock, the
 * number label, the history rows and the passes written. The TotalPass folder records each call in
 * registro.json and result.txt. Tests make that folder read-only or replace it with a plain file,
 * and expect only an error log line, with the outcome unchanged.
 */
#include "CheckinFixture.h"

#include "checkin/TotalPass.h"
#include "core/database/Database.h"
#include "decision/DecisionFailure.h"
#include "support/ReadOnlyFile.h"

#include <QDir>
#include <QTcpServer>

using namespace checkin_tests;
using fakes::HttpsStandIn;

namespace {

// Sent as the body's "identifier", shown in the number label and repeated in history rows and
// passes.
const QString Cpf = QStringLiteral("12345678901");

class TotalPassTest : public CheckinTest
{
protected:
    // Today's pass of member 7 with its TotalPass flag as stored.
    void todaysPass(const QVariant &totalPass) const
    {
        // The row is dated and valid for the same single day, with GymPass set and the TotalPass
        // flag stored as given.
        db.insert(QStringLiteral("FreePassUso"), {{QStringLiteral("codaluno"), 7},
                                                  {QStringLiteral("Data"), QStringLiteral("2026-03-10")},
                                                  {QStringLiteral("DataValidade"), QStringLiteral("2026-03-10")},
                                                  {QStringLiteral("GymPass"), 1},
                                                  {QStringLiteral("TotalPass"), totalPass}});
    }
};

// The label shows the message as "erro:  " plus the text, lower-cased; the 422 inside the body is
// not the HTTP status.
QByteArray errorAnswer(int status, const QByteArray &message)
{
    return HttpsStandIn::httpAnswer(status, "Erro", R"({"errors": [{"status": 422, "message": ")" + message + "\"}]}");
}

// A "used today" message is accepted unless today's pass already has a true TotalPass flag: 1 and
// -1 refuse, while 0 and Null accept; the match ignores case, and a Spanish message counts too.
TEST_F(TotalPassTest, AnswersAndTheirJudgement)
{
    // The stored TotalPass flag of today's pass, read as every yes/no column: non-zero true, Null false.
    enum class Today { NoPass, TotalPassPass, TotalPassStoredAsMinusOne, GympassPass, FlagNull };
    struct Case
    {
        const char *name;
        HttpsStandIn::Answer answer;
        Today today;
        bool accepted;
        QString result; // as the label shows it, lower-cased
    };
    // Of the other answers, only a 204 with no body is accepted, shown as "ok"; an answer without
    // a message lists its keys and values, an empty body shows only the status line, and malformed
    // or dropped answers show an error.
    const Case cases[] = {
        {"204 without a body", {"HTTP/1.1 204 No Content\r\n\r\n"}, Today::NoPass, true, QStringLiteral("ok")},
        {"used today",
         {errorAnswer(422, "O diário já foi utilizado")},
         Today::NoPass,
         true,
         QStringLiteral("erro:  o diário já foi utilizado")},
        {"used today, a Gympass pass on record",
         {errorAnswer(422, "O diário já foi utilizado")},
         Today::GympassPass,
         true,
         QStringLiteral("erro:  o diário já foi utilizado")},
        {"used today, its pass on record",
         {errorAnswer(422, "O Diário Já Foi Utilizado")},
         Today::TotalPassPass,
         false,
         QStringLiteral("erro:  o diário já foi utilizado")},
        {"used today, its pass on record with true stored as -1",
         {errorAnswer(422, "O diário já foi utilizado")},
         Today::TotalPassStoredAsMinusOne,
         false,
         QStringLiteral("erro:  o diário já foi utilizado")},
        {"used today, a pass on record whose flag is Null",
         {errorAnswer(422, "O diário já foi utilizado")},
         Today::FlagNull,
         true,
         QStringLiteral("erro:  o diário já foi utilizado")},
        {"used today in Spanish",
         {errorAnswer(422, "El diario ya fue utilizado")},
         Today::NoPass,
         true,
         QStringLiteral("erro:  el diario ya fue utilizado")},
        {"refused key",
         {errorAnswer(401, "Invalid API key")},
         Today::NoPass,
         false,
         QStringLiteral("erro:  invalid api key")},
        {"answer without message",
         {HttpsStandIn::httpAnswer(200, "OK", R"({"status": "queued", "id": 5})")},
         Today::NoPass,
         false,
         QStringLiteral("status :  queued\r\n id :  5")},
        {"only a log line",
         {HttpsStandIn::httpAnswer(200, "OK", {})},
         Today::NoPass,
         false,
         QStringLiteral("http/1.1 200 ok")},
        {"malformed",
         {HttpsStandIn::httpAnswer(500, "Erro", "<<{\"message\":")},
         Today::NoPass,
         false,
         QStringLiteral("erro: ")},
        {"dropped connection",
         {{}, 0, false, 0},
         Today::NoPass,
         false,
         QStringLiteral("erro: conexão encerrada pelo parceiro sem resposta")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        core::runQuery(QStringLiteral("DELETE FROM FreePassUso"));
        core::runQuery(QStringLiteral("DELETE FROM \"HISTÓRICO\""));
        switch (c.today) {
        case Today::NoPass:
            break;
        case Today::TotalPassPass:
            todaysPass(1);
            break;
        case Today::TotalPassStoredAsMinusOne:
            todaysPass(-1);
            break;
        case Today::GympassPass:
            todaysPass(0);
            break;
        case Today::FlagNull:
            todaysPass(QVariant());
            break;
        }
        // Counted after todaysPass, so the pass check below compares only the rows this call
        // added.
        const int passesBefore = db.count(QStringLiteral("FreePassUso"));
        const qsizetype requestsBefore = partner.requests().size();
        partner.answerWith(c.answer);
        progress.show();
        checkin::TotalPass totalPass(client, panel, station, historyRecord);

        EXPECT_EQ(totalPass.ValidaCheckinTotalPass(7, Cpf), c.accepted);
        // Even a "used today" answer with a pass on record costs exactly one request.
        EXPECT_EQ(partner.requests().size(), requestsBefore + 1) << "one call for the visit";

        EXPECT_EQ(status.text(), QStringLiteral("Totalpass 10:00:00 {7} {") + c.result + QLatin1Char('}'));
        EXPECT_EQ(number.text(), Cpf);
        EXPECT_TRUE(progress.isHidden());
        if (c.accepted) {
            // With no stay set here, both last fields of the new pass read <null>.
            EXPECT_EQ(writtenPasses().mid(passesBefore),
                      QStringList{QStringLiteral("7|1|1|12345678901|ONLINE ACESSO|<null>|<null>")});
            EXPECT_EQ(history(), (QStringList{QStringLiteral("{TOTALPASS} 12345678901|7||ONLINE ACESSO"),
                                              QStringLiteral("ACESSO DE ALUNO POR TOTALPASS|7||")}));
        } else {
            // A refusal adds no pass, whatever today's row held.
            EXPECT_EQ(db.count(QStringLiteral("FreePassUso")), passesBefore);
            ASSERT_EQ(history().size(), 1);
            EXPECT_TRUE(history().first().startsWith(QStringLiteral("{TOTALPASS NÃO VALIDADO} ")));
        }
    }
    // The API key is in no file of the folder.
    EXPECT_TRUE(filesHolding(ApiKey).isEmpty());
}

// Each case ends without a partner answer and is refused; the label shows the result lower-cased
// and the history row shows it upper-cased.
TEST_F(TotalPassTest, WithoutAnAnswerTheLastLogLineIsRefused)
{
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    const QString closedAddress = QStringLiteral("https://127.0.0.1:%1").arg(closed.serverPort());
    // Closed right after listening, so its port refuses connections.
    closed.close();
    struct Case
    {
        const char *name;
        QString address;
        bool patient;
        QString result;
    };
    const Case cases[] = {
        {"slow", partner.url().toString(), false, QStringLiteral("Erro: sem resposta em 300 ms")},
        {"unreachable", closedAddress, true, QStringLiteral("Erro: Connection refused")},
        {"no address", {}, true, QStringLiteral("endereço do serviço totalpass não configurado")},
    };
    // The partner stays silent for every case.
    partner.answerWith({{}, 0, true});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        core::runQuery(QStringLiteral("DELETE FROM \"HISTÓRICO\""));
        writeSettings(c.address);
        checkin::TotalPass totalPass(c.patient ? client : impatientClient, panel, station, historyRecord);
        EXPECT_FALSE(totalPass.ValidaCheckinTotalPass(7, Cpf));
        EXPECT_EQ(status.text(), QStringLiteral("Totalpass 10:00:00 {7} {") + c.result.toLower() + QLatin1Char('}'));
        EXPECT_EQ(history(), QStringList{(QStringLiteral("{TOTALPASS NÃO VALIDADO} ") + c.result).toUpper()
                                         + QStringLiteral("|7||ONLINE ACESSO")});
    }
    // No case wrote a pass.
    EXPECT_EQ(db.count(QStringLiteral("FreePassUso")), 0);
}

// A quote and a backslash in TotalPassCodIntegracao must reach the body escaped, and a 30 minute
// stay gives the window "10:00 10:30".
TEST_F(TotalPassTest, RequestByteForByteWithItsValuesEscaped)
{
    station.TotalPassCodIntegracao = QStringLiteral("5\"5\\");
    setStay(QStringLiteral("TempoMinutosTotalPass"), 30);
    partner.answerWith({"HTTP/1.1 204 No Content\r\n\r\n"});
    checkin::TotalPass totalPass(client, panel, station, historyRecord);
    ASSERT_TRUE(totalPass.ValidaCheckinTotalPass(7, Cpf));

    const QByteArray body = R"({ "data": {"type": "string","attributes": {"type": "cpf","identifier": "12345678901",)"
                            R"("service_provider_code": "5\"5\\"}}})";
    const HttpsStandIn::Request request = partner.requests().at(0);
    EXPECT_EQ(request.target, "/service/v1/track_usages");
    EXPECT_EQ(request.header("x-api-key"), ApiKey.toUtf8());
    QList<QByteArray> names;
    for (const auto &header : request.headers)
        names.append(header.first);
    // The first received header is skipped; the client's own four follow in this order.
    EXPECT_EQ(names.mid(1, 4), (QList<QByteArray>{"x-api-key", "content-type", "accept", "cache-control"}));
    EXPECT_EQ(request.body, body + "\r\n");
    EXPECT_EQ(folder.readFile(QStringLiteral("TotalPass/registro.json")), body + "\r\n");
    // result.txt records the method and the full address, then the status line.
    EXPECT_EQ(folder.readFile(QStringLiteral("TotalPass/result.txt")),
              "POST " + partner.url().toString().toUtf8() + "/service/v1/track_usages\r\nHTTP/1.1 204 No Content\r\n");
    EXPECT_EQ(writtenPasses(), QStringList{QStringLiteral("7|1|1|12345678901|ONLINE ACESSO|<null>|10:00 10:30")});
    EXPECT_EQ(history().value(0), QStringLiteral("{TOTALPASS} 12345678901 ATÉ 10:30|7||ONLINE ACESSO"));
}

// A read-only folder still holding the last call's files: the call goes on, logged; a refusal is
// the partner's, with its history row.
TEST_F(TotalPassTest, AReadOnlyFolderHoldingTheLastCallChangesNoCheckIn)
{
    const QString totalPassFolder = folder.file(QStringLiteral("TotalPass"));
    // Writing result.txt first leaves a last call's file in the folder that is then made
    // read-only.
    folder.writeFile(QStringLiteral("TotalPass/result.txt"), "HTTP/1.1 204 No Content\r\n");
    struct Case
    {
        QByteArray answer;
        QString history;
    };
    const Case cases[] = {
        {"HTTP/1.1 204 No Content\r\n\r\n", QStringLiteral("{TOTALPASS} 12345678901|7||ONLINE ACESSO")},
        {HttpsStandIn::httpAnswer(400, "Bad Request", R"({"message": "CPF inválido"})"),
         QStringLiteral("{TOTALPASS NÃO VALIDADO} ERRO:  CPF INVÁLIDO|7||ONLINE ACESSO")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answer.toStdString());
        core::runQuery(QStringLiteral("DELETE FROM \"HISTÓRICO\""));
        partner.answerWith({c.answer});
        checkin::TotalPass totalPass(client, panel, station, historyRecord);
        bool accepted = false;
        {
            const testing_support::ReadOnlyFile readOnly(totalPassFolder);
            accepted = totalPass.ValidaCheckinTotalPass(7, Cpf);
        }
        // Only the 204 is accepted.
        EXPECT_EQ(accepted, c.answer.contains("204"));
        EXPECT_EQ(history().value(0), c.history);
    }
    // Of the two cases, only the 204 wrote a pass.
    EXPECT_EQ(writtenPasses().size(), 1);
    // The error log names result.txt, the file that could not be rewritten.
    EXPECT_FALSE(errorLog().filter(QStringLiteral("result.txt")).isEmpty()) << errorLog().join('\n').toStdString();
}

// The folder's files are the call's record: one that takes no file changes nothing of the visit.
TEST_F(TotalPassTest, AFolderThatCannotBeWrittenChangesNoCheckIn)
{
    QDir(folder.file(QStringLiteral("TotalPass"))).removeRecursively();
    // A plain file takes the folder's name, so no file can be made under it.
    folder.writeFile(QStringLiteral("TotalPass"), "not a folder");
    partner.answerWith({"HTTP/1.1 204 No Content\r\n\r\n"});
    checkin::TotalPass totalPass(client, panel, station, historyRecord);
    // Still accepted, with one request, its pass and its history row.
    EXPECT_TRUE(totalPass.ValidaCheckinTotalPass(7, Cpf));
    EXPECT_EQ(partner.requests().size(), 1);
    EXPECT_EQ(writtenPasses(), QStringList{QStringLiteral("7|1|1|12345678901|ONLINE ACESSO|<null>|<null>")});
    EXPECT_EQ(history().value(0), QStringLiteral("{TOTALPASS} 12345678901|7||ONLINE ACESSO"));
    // The failed write of registro.json is logged.
    EXPECT_FALSE(errorLog().filter(QStringLiteral("registro.json")).isEmpty());
}

} // namespace
