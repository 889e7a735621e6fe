/*
 * Drives IntelbrasCommands, the door-opening and face-enrolment requests, against a local
 * fakes::IntelbrasPeer that asks for Digest credentials. The checks cover the exact request lines
 * the peer received, the screen messages, the traffic log, the status label and the controle
 * column of a test database. Each test queues an answer or a stall per CGI path on a peer, then
 * runs one command through runToEnd, which waits for the finished signal. Afterwards it reads back
 * what the peer recorded. The fixture configures the commands once with its peer's port, and cases
 * that need a fresh peer configure them again with that peer's port first.
 */
#include "biometrics/intelbras/IntelbrasCommands.h"

#include "core/database/Database.h"
#include "core/Windows1252.h"
#include "fakes/intelbras/IntelbrasPeer.h"
#include "support/QStringPrinters.h"
#include "support/RecordingScreen.h"
#include "support/StationFolder.h"
#include "support/TestDatabase.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QUrlQuery>
#include <gtest/gtest.h>

using biometrics::intelbras::IntelbrasCommands;

namespace {

// Holds @, a blank, & and =, each of which changes under percent-encoding, so the last test can
// search the traffic for both the raw and the encoded form.
const QString Password = QStringLiteral("p@ss W0rd&x=1");
const QByteArray ListPath = "/cgi-bin/AccessUser.cgi";
const QByteArray RecordPath = "/cgi-bin/recordUpdater.cgi";
const QByteArray DoorPath = "/cgi-bin/accessControl.cgi";

// The commands against the stand-in CGI interface, which asks for Digest credentials.
class IntelbrasCommandsTest : public ::testing::Test
{
protected:
    IntelbrasCommandsTest()
    {
        // Seeds one member whose controle is '9' and one staff user; the enrolment cases read
        // controle back to see whether a successful card record overwrote it.
        database.insert(QStringLiteral("alunos"),
                        {{QStringLiteral("Codigo"), 123}, {QStringLiteral("controle"), QStringLiteral("9")}});
        database.insert(QStringLiteral("Usuário"), {{QStringLiteral("código"), 1}});
        screen.logVisible = true;
        // The commands go to the fixture's peer; a test that needs different answers per case
        // builds its own peer and calls configure again.
        commands.configure({QStringLiteral("127.0.0.1:%1").arg(cgi.port()), QStringLiteral("admin"), Password});
    }

    // Runs the operation and waits for its end.
    template<typename Operation>
    void runToEnd(Operation &&operation)
    {
        // The spy exists before the operation runs, so a finished signal emitted synchronously
        // inside it is still counted; otherwise the wait gives up after five seconds.
        QSignalSpy finished(&commands, &IntelbrasCommands::finished);
        operation();
        ASSERT_TRUE(finished.count() == 1 || finished.wait(5000));
    }

    // Table and key are pasted into the SQL text, so callers pass quoted identifiers for names
    // with accents, as the staff case does with "Usuário" and "código".
    QString controle(const QString &table, const QString &key, int code)
    {
        return core::queryValue(QStringLiteral("SELECT controle FROM %1 WHERE %2 = ?").arg(table, key), {code})
            .toString();
    }

    testing_support::StationFolder folder;
    testing_support::TestDatabase database;
    testing_support::RecordingScreen screen;
    fakes::IntelbrasPeer cgi{"admin", Password.toUtf8()};
    // Declared after cgi, so the peer is built first and its port exists when the constructor
    // configures the commands.
    IntelbrasCommands commands{screen, {2000, 2000}};
};

TEST_F(IntelbrasCommandsTest, TheDoorCommandIsAuthenticatedAndLogged)
{
    cgi.answer(DoorPath, "OK\r\n");
    runToEnd([&] { commands.LiberaIntelbras(); });

    EXPECT_EQ(cgi.requestLines(),
              QList<QByteArray>{"GET /cgi-bin/accessControl.cgi?action=openDoor&channel=1 HTTP/1.1"});
    // At least one challenge shows the request was first refused and then repeated with Digest
    // credentials.
    EXPECT_GE(cgi.challenges(), 1);
    ASSERT_EQ(screen.log1.size(), 1);
    // The log entry is a time stamp, a blank line, the answer as CR LF lines, another blank line
    // and a rule of 30 dashes.
    EXPECT_EQ(screen.log1.first(),
              QStringLiteral("10/03/2026 10:00:00\r\n\r\nOK\r\n\r\n") + QString(30, QLatin1Char('-')));
    EXPECT_EQ(screen.label(core::Screen::Label::Tempo),
              QStringLiteral("10:00:00 catraca intelbras, comando finalizado."));
}

// A door that was not opened is never reported as done: the status line names why.
TEST_F(IntelbrasCommandsTest, ADoorCommandWithoutItsMarkOrAnswerNamesItsFailure)
{
    const QString failed = QStringLiteral("10:00:00 catraca intelbras, porta não aberta: ");
    const struct
    {
        const char *name;
        std::function<void()> setUp;
        QString logged; // "" : no traffic log entry
        QString status; // the status line begins with it
    } cases[] = {
        {"not found", [] {}, QStringLiteral("HTTP 404 Not Found"),
         failed + QStringLiteral("controlador respondeu HTTP 404")},
        {"answer without OK", [&] { cgi.answer(DoorPath, "Error"); }, QStringLiteral("HTTP 200 OK"),
         failed + QStringLiteral("controlador não confirmou a abertura (Error)")},
        {"stalled", [&] { cgi.stall(DoorPath); }, {}, failed + QStringLiteral("sem resposta do controlador (")},
        {"nobody listening",
         [&] {
             // The server lives only inside this lambda; once it is destroyed its port has no
             // listener, so the command meets a refused connection rather than a silent one.
             QTcpServer closed;
             closed.listen(QHostAddress::LocalHost, 0);
             commands.configure(
                 {QStringLiteral("127.0.0.1:%1").arg(closed.serverPort()), QStringLiteral("admin"), Password});
         },
         {},
         failed + QStringLiteral("sem resposta do controlador (")},
    };
    // The cases share the fixture's peer and run in order, so "not found" must come first, before
    // any answer is queued for the door path.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        screen.log1.clear();
        c.setUp();
        std::shared_ptr<IntelbrasCommands::DoorCommand> door;
        runToEnd([&] { door = commands.LiberaIntelbras(); });
        // ended and opened are read from the returned command after finished, so a failed command
        // must still be marked as ended.
        EXPECT_TRUE(door->ended);
        EXPECT_FALSE(door->opened);
        EXPECT_TRUE(screen.label(core::Screen::Label::Tempo).startsWith(c.status))
            << screen.label(core::Screen::Label::Tempo).toStdString();
        // The status line is exactly the fixed prefix followed by the command's own failure text,
        // so the two cannot disagree.
        EXPECT_EQ(screen.label(core::Screen::Label::Tempo),
                  QStringLiteral("10:00:00 catraca intelbras, porta não aberta: ") + door->failure);
        // A stall or a refused connection adds nothing to the traffic log, while an HTTP answer of
        // any status adds one entry.
        EXPECT_EQ(screen.log1.size(), c.logged.isEmpty() ? 0 : 1);
        if (!c.logged.isEmpty() && !screen.log1.isEmpty()) {
            EXPECT_TRUE(screen.log1.first().contains(c.logged));
        }
    }
}

TEST_F(IntelbrasCommandsTest, AnEnrolmentRecordsTheCardUnderTheUserIdAndAsksForTheFace)
{
    const struct
    {
        const char *name;
        QString code;
        QByteArray listed; // the user list's answer
        QByteArray record; // the card record's answer; "" : stalled
        QStringList shown; // after "CADASTRAR FACE"
        QString table;
        QString key;
        int number;
        QString controle;
    } cases[] = {
        {"recorded",
         "A00123",
         "found=0",
         "RecNo=17",
         {"CADASTRO REALIZADO COM SUCESSO\r\nRecNo=17\r\n", "ENVIADO SOLICITAÇÃO PARA CADASTRAMENTO FACIAL...",
          "SOLICITAÇÃO DE CADASTRAMENTO FACIAL, TIME OUT EM 10s"},
         "alunos",
         "Codigo",
         123,
         "100123"},
        {"staff user recorded",
         "U00001",
         "found=0",
         "RecNo=18",
         {"CADASTRO REALIZADO COM SUCESSO\r\nRecNo=18\r\n", "ENVIADO SOLICITAÇÃO PARA CADASTRAMENTO FACIAL...",
          "SOLICITAÇÃO DE CADASTRAMENTO FACIAL, TIME OUT EM 10s"},
         "\"Usuário\"",
         "\"código\"",
         1,
         "200001"},
        {"known to the controller",
         "A00123",
         "found=1\r\nrecords[0].userid=100123",
         "RecNo=19",
         {"ID 100123 JÁ ESTA SENDO USADO NO CONTROLADOR FACIAL", "ENVIADO SOLICITAÇÃO PARA CADASTRAMENTO FACIAL...",
          "SOLICITAÇÃO DE CADASTRAMENTO FACIAL, TIME OUT EM 10s"},
         "alunos",
         "Codigo",
         123,
         "9"},
        {"lower-case recno is no success",
         "A00123",
         "found=0",
         "recno=17",
         {"ID 100123 JÁ ESTA SENDO USADO, SOLICITANDO CAD FACE", "ENVIADO SOLICITAÇÃO PARA CADASTRAMENTO FACIAL...",
          "SOLICITAÇÃO DE CADASTRAMENTO FACIAL, TIME OUT EM 10s"},
         "alunos",
         "Codigo",
         123,
         "9"},
        {"card record unanswered", "A00123", "found=0", "", {}, "alunos", "Codigo", 123, "9"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own peer, so its request list starts empty and no answer carries over
        // from the case before.
        fakes::IntelbrasPeer controller{"admin", Password.toUtf8()};
        controller.answer(ListPath, c.listed);
        if (c.record.isEmpty())
            controller.stall(RecordPath);
        else
            controller.answer(RecordPath, c.record);
        controller.answer(DoorPath, "OK");
        commands.configure({QStringLiteral("127.0.0.1:%1").arg(controller.port()), QStringLiteral("admin"), Password});
        screen.messages.clear();
        // Resets the member's controle, which a successful case overwrites; the staff row is
        // touched only by its own case.
        core::runQuery(QStringLiteral("UPDATE alunos SET controle = '9' WHERE Codigo = 123"));

        runToEnd([&] { commands.CadastraFaceIntelbras({c.code, QStringLiteral("ANA  MARIA")}); });

        // Every enrolment first shows the code and name, the double blank kept; what follows
        // depends on the user list answer and the card record answer.
        EXPECT_EQ(screen.messageTexts(),
                  QStringList{QStringLiteral("CADASTRAR FACE\r\n") + c.code + QStringLiteral(" - ANA  MARIA")}
                      + c.shown);
        // On success controle becomes the user id, e.g. A00123 gives 100123 and U00001 gives
        // 200001; a known id, a lower-case recno or no record answer leaves '9'.
        EXPECT_EQ(controle(c.table, c.key, c.number), c.controle);
        const QList<QByteArray> lines = controller.requestLines();
        ASSERT_FALSE(lines.isEmpty());
        const QByteArray id = c.code.startsWith(u'A') ? "100123" : "200001";
        // The user list query, keyed by the derived user id, is always the first request.
        EXPECT_EQ(lines.first(), "GET /cgi-bin/AccessUser.cgi?action=list&UserIDList[0]=" + id + " HTTP/1.1");
        // With no message after the first one the capture request is never sent, so the last line
        // is checked only otherwise.
        if (!c.shown.isEmpty()) {
            EXPECT_EQ(lines.last(), "GET /cgi-bin/accessControl.cgi?action=captureCmd&type=1&UserID=" + id
                                        + "&heartbeat=5&timeout=10 HTTP/1.1");
        }
    }
}

// The name reaches the controller in its single-byte code page: É and Á are one byte each.
TEST_F(IntelbrasCommandsTest, TheCardRecordCarriesTheNameIntactInWindows1252)
{
    cgi.answer(ListPath, "found=0");
    cgi.answer(RecordPath, "RecNo=3");
    cgi.answer(DoorPath, "OK");
    const QString name = QStringLiteral("JOSÉ D'ÁVILA & CIA");
    runToEnd([&] { commands.CadastraFaceIntelbras({QStringLiteral("A00123"), name}); });

    // Three requests are expected, the card record being the second.
    ASSERT_EQ(cgi.requestLines().size(), 3);
    const QByteArray line = cgi.requestLines().at(1);
    const QByteArray target = line.split(' ').value(1);
    EXPECT_TRUE(target.startsWith(
        "/cgi-bin/recordUpdater.cgi?action=insert&name=AccessControlCard&CardNo=100123&CardStatus=0&CardName="));
    // É and Á each become one escape, and the blank, the apostrophe and the ampersand are escaped,
    // so the & in the name cannot begin a new parameter.
    EXPECT_TRUE(target.contains("&CardName=JOS%C9%20D%27%C1VILA%20%26%20CIA&")) << target.toStdString();
    const QUrlQuery query(QUrl::fromEncoded(target).query(QUrl::FullyEncoded));
    const QString cardName = query.queryItemValue(QStringLiteral("CardName"), QUrl::FullyEncoded);
    // Undoing the escapes and then the code page gives back the name unchanged.
    EXPECT_EQ(core::fromWindows1252(QByteArray::fromPercentEncoding(cardName.toLatin1())), name);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("UserID")), QStringLiteral("100123"));
    // Nine parameters: the escaped & inside CardName adds no tenth.
    EXPECT_EQ(query.queryItems().size(), 9);
}

TEST_F(IntelbrasCommandsTest, CodesWithoutAUserIdAreRefusedAndNothingIsSent)
{
    // A code with a prefix, the kind letter D and a code too short all map to no user id.
    for (const QString &code : {QStringLiteral("X1A00123"), QStringLiteral("D00005"), QStringLiteral("B1")}) {
        screen.messages.clear();
        runToEnd([&] { commands.CadastraFaceIntelbras({code, QStringLiteral("ANA")}); });
        EXPECT_EQ(screen.messageTexts().last(),
                  QStringLiteral("Código %1 não pode ser cadastrado no controlador facial").arg(code));
    }
    // Not even the user list query is sent for a refused code.
    EXPECT_TRUE(cgi.received().isEmpty());
}

TEST_F(IntelbrasCommandsTest, ThePasswordIsNeverSentShownOrLogged)
{
    cgi.answer(ListPath, "found=0");
    cgi.answer(RecordPath, "Error");
    cgi.answer(DoorPath, "Error");
    runToEnd([&] { commands.LiberaIntelbras(); });
    runToEnd([&] { commands.CadastraFaceIntelbras({QStringLiteral("A00123"), QStringLiteral("ANA")}); });

    // The door command and three enrolment requests, each of which could have carried the
    // password.
    EXPECT_EQ(cgi.requestLines().size(), 4);
    EXPECT_FALSE(cgi.received().contains(Password.toUtf8()));
    EXPECT_FALSE(cgi.received().contains(QUrl::toPercentEncoding(Password)));
    // Messages, traffic log, error log file and every status label are searched together as one
    // text.
    QStringList seen = screen.messageTexts() + screen.log1 + folder.errorLog();
    for (const QString &label : std::as_const(screen.labels))
        seen << label;
    EXPECT_FALSE(seen.join(QLatin1Char('\n')).contains(Password));
}

} // namespace
