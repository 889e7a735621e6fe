/*
 * Checks the builders of the HTTP requests sent to a ControlId terminal and the parsers of its
 * answers, each as a pure function compared with literal JSON. setupRequests turns a SetupPlan
 * into an ordered list of configuration bodies that ends with a clock request. The other tests
 * cover the login body, URLs carrying a session, the device, user and enrolment bodies, and
 * release actions. They also cover reading a session, a created id and a change count from answer
 * bytes. Strings from a caller are expected escaped inside their JSON strings.
 */
#include "biometrics/controlid/ControlIdRequests.h"

#include "support/QStringPrinters.h"

#include <gtest/gtest.h>

using namespace biometrics::controlid;

namespace {

const QDateTime SevenMarch(QDate(2026, 3, 7), QTime(9, 5, 42));

// Keeps only the bodies so the order of steps compares as one list; the pages are checked
// separately.
QList<QString> bodiesOf(const QList<TerminalRequest> &requests)
{
    QList<QString> bodies;
    for (const TerminalRequest &request : requests)
        bodies << request.body;
    return bodies;
}

// Literal bodies each setup step is expected to send, spacing included, since bodies are compared
// as whole strings.
const QString ServerId = QStringLiteral("{ \"online_client\": { \"server_id\": \"42\" } }");
const QString Contingency = QStringLiteral("{ \"online_client\": { \"contingency_enabled\": \"0\" } }");
const QString Attempts = QStringLiteral("{ \"online_client\": { \"max_request_attempts\": \"1000\" } }");
const QString RequestTimeout = QStringLiteral("{ \"online_client\": { \"request_timeout\": \"5000\" } }");
const QString AliveInterval = QStringLiteral("{ \"online_client\": { \"alive_interval\": \"5000\" } }");
const QString Online = QStringLiteral("{\"general\": {\"online\": \"1\"}}");
const QString NoLocal = QStringLiteral("{   \"general\":{       \"local_identification\": \"0\" } }");
const QString NoExtract = QStringLiteral("{   \"online_client\":{       \"extract_template\": \"0\" } }");
const QString Local = QStringLiteral("{   \"general\":{       \"local_identification\": \"1\" } }");
const QString Mode = QStringLiteral("{\"catra\": {\"operation_mode\": \"Both\"}}");
const QString PasswordOnly = QStringLiteral("{   \"general\":{       \"password_only\": \"1\" } }");
const QString Clock =
    QStringLiteral("{    \"day\":7,    \"month\":3,    \"year\":2026,   \"hour\":9,   \"minute\":5,   \"second\":10 }");

} // namespace

TEST(ControlIdRequests, SetupStepsInTheirOrder)
{
    // Plan fields, in order as the case names read them: second terminal, device id, whether the
    // station identifies, turnstile mode and now. With a device id, the five online-client
    // settings and Online come first. On the main terminal, station identification sends NoLocal
    // and NoExtract, otherwise Local, and the second terminal always sends Local. The mode is sent
    // only when given, and PasswordOnly and Clock always close the list.
    const struct
    {
        const char *name;
        SetupPlan plan;
        QList<QString> expected;
    } cases[] = {
        {"main, station identifies, mode",
         {false, 42, true, QStringLiteral("Both"), SevenMarch},
         {ServerId, Contingency, Attempts, RequestTimeout, AliveInterval, Online, NoLocal, NoExtract, Mode,
          PasswordOnly, Clock}},
        {"main, terminal identifies, no mode",
         {false, 42, false, {}, SevenMarch},
         {ServerId, Contingency, Attempts, RequestTimeout, AliveInterval, Online, Local, PasswordOnly, Clock}},
        {"second always identifies itself, 5 and 6 swapped",
         {true, 42, true, QStringLiteral("Both"), SevenMarch},
         {ServerId, Contingency, Attempts, AliveInterval, RequestTimeout, Online, Local, Mode, PasswordOnly, Clock}},
        {"no device id skips the online settings",
         {false, std::nullopt, true, QStringLiteral("Both"), SevenMarch},
         {Mode, PasswordOnly, Clock}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<TerminalRequest> requests = setupRequests(c.plan);
        EXPECT_EQ(bodiesOf(requests), c.expected);
        // Every step but the last goes to the configuration page; the clock goes to the time page.
        for (qsizetype i = 0; i + 1 < requests.size(); ++i)
            EXPECT_EQ(requests[i].page, ConfigurationPage);
        EXPECT_EQ(requests.last().page, TimePage);
    }
}

TEST(ControlIdRequests, ValuesArriveEscapedAndAsTyped)
{
    // With no device id the mode body comes first; the quote in the mode must arrive escaped with
    // a backslash.
    SetupPlan plan{false, std::nullopt, false, QStringLiteral("a\"b"), SevenMarch};
    EXPECT_EQ(setupRequests(plan).first().body, QStringLiteral("{\"catra\": {\"operation_mode\": \"a\\\"b\"}}"));
    EXPECT_EQ(loginBody(QStringLiteral("roziv"), QStringLiteral("p\"w")),
              QStringLiteral("{\"login\": \"roziv\",\"password\": \"p\\\"w\"}"));
    // A year below 1000 is still written with four digits, as 0987.
    plan.now = QDateTime(QDate(987, 12, 31), QTime(23, 59, 0));
    EXPECT_TRUE(setupRequests(plan).last().body.contains(QLatin1String("\"year\":0987")));
}

TEST(ControlIdRequests, NodeServerTakesThePortDirectly)
{
    const auto body = [](const QString &rest) {
        return QStringLiteral("{ \"object\": \"devices\", \"values\": [ { \"name\": \"Node Server\",  \"ip\": \"")
               + rest + QStringLiteral("\", \"public_key\": \"\" }  ] }");
    };
    // Address and port are joined with a colon as given: digits inside the address are left alone,
    // and an empty address still yields ":3002".
    EXPECT_EQ(nodeServerBody(QStringLiteral("192.168.0.5"), QStringLiteral("3001")),
              body(QStringLiteral("192.168.0.5:3001")));
    EXPECT_EQ(nodeServerBody(QStringLiteral("10.3001.0.1"), QStringLiteral("4000")),
              body(QStringLiteral("10.3001.0.1:4000")));
    EXPECT_EQ(nodeServerBody({}, QStringLiteral("3002")), body(QStringLiteral(":3002")));
}

TEST(ControlIdRequests, UrlsCarryTheSessionOnlyWhereThePageAsks)
{
    // The login page gets no session; other pages append ?session= with the given value, even when
    // it is empty.
    EXPECT_EQ(requestUrl(QStringLiteral("10.0.0.9"), LoginPage, QStringLiteral("abc")),
              QStringLiteral("http://10.0.0.9/login.fcgi"));
    EXPECT_EQ(requestUrl(QStringLiteral("10.0.0.9:8080"), ActionsPage, QStringLiteral("abc")),
              QStringLiteral("http://10.0.0.9:8080/execute_actions.fcgi?session=abc"));
    EXPECT_EQ(requestUrl(QStringLiteral("10.0.0.9"), CreatePage, {}),
              QStringLiteral("http://10.0.0.9/create_objects.fcgi?session="));
}

TEST(ControlIdRequests, LoginAnswers)
{
    // A session is returned only from a JSON object whose session member is a non-empty string;
    // wrong types, broken JSON, an array, invalid UTF-8 and a 1 MiB answer all give nothing.
    const struct
    {
        const char *answer;
        std::optional<QString> session;
    } cases[] = {
        {R"({"session":"apx7NM2CErTcvXpuvExuzaZ="})", QStringLiteral("apx7NM2CErTcvXpuvExuzaZ=")},
        {R"({"error":"no session for you","code":1})", std::nullopt},
        {"session", std::nullopt},
        {R"({"session":""})", std::nullopt},
        {R"({"session":12})", std::nullopt},
        {R"({"session":"abc")", std::nullopt},
        {"", std::nullopt},
        {"[\"session\"]", std::nullopt},
        {"{\"session\":\"\xff\xfe\"}", std::nullopt}, // invalid UTF-8
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.answer);
        EXPECT_EQ(sessionOf(c.answer), c.session);
    }
    EXPECT_EQ(sessionOf(QByteArray(1024 * 1024, 'x')), std::nullopt);
}

TEST(ControlIdRequests, CreationAnswers)
{
    // The first element of ids is taken when it is a non-negative whole number; later elements are
    // ignored, and strings or fractions give nothing.
    const struct
    {
        const char *answer;
        std::optional<qint64> id;
    } cases[] = {
        {R"({"ids":[17]})", 17},
        {R"({"ids":[17,18]})", 17},
        {R"({"ids":[]})", std::nullopt},
        {R"({"ids":["17"]})", std::nullopt},
        {R"({"ids":[-1]})", std::nullopt},
        {R"({"ids":[1.5]})", std::nullopt},
        {R"({"error":"ids"})", std::nullopt},
        {R"({"ids":[17)", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.answer);
        EXPECT_EQ(createdIdOf(c.answer), c.id);
    }
}

TEST(ControlIdRequests, ReleaseBodies)
{
    const auto body = [](const char *action, const char *parameters) {
        return QStringLiteral("{ \"actions\":[ { \"action\":\"%1\", \"parameters\":\"%2\" } ] }")
            .arg(QLatin1String(action), QLatin1String(parameters));
    };
    // Only the exact commands 1 to 4 pick a specific action; anything else, including an empty
    // value, a leading space or text, releases both directions.
    const QString both = body("catra", "allow=both");
    const struct
    {
        const char *command;
        QString expected;
    } cases[] = {
        {"1", body("catra", "allow=anticlockwise")},
        {"2", body("catra", "allow=clockwise")},
        {"3", body("door", "door=1")},
        {"4", body("sec_box", "id=65793, reason=3")},
        {"0", both},
        {"", both},
        {"5", both},
        {"LIBERA", both},
        {" 1", both},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(releaseBody(QString::fromLatin1(c.command)), c.expected);
    }
    const QString door = releaseBody(QStringLiteral("3"));
    // secondReleaseBody keeps the given body when its command is empty or 0; otherwise, as with 2,
    // it builds the body for its own command.
    EXPECT_EQ(secondReleaseBody({}, door), door);
    EXPECT_EQ(secondReleaseBody(QStringLiteral("0"), door), door);
    EXPECT_EQ(secondReleaseBody(QStringLiteral("2"), releaseBody(QStringLiteral("1"))),
              body("catra", "allow=clockwise"));
}

TEST(ControlIdRequests, EnrolmentAndDeletionBodies)
{
    // The code fills both name and registration, with an empty password.
    EXPECT_EQ(
        createUserBody(QStringLiteral("X2A00123")),
        QStringLiteral(
            R"({ "object":"users", "values":[ {"name": "X2A00123", "password": "", "registration":"X2A00123" } ] })"));
    EXPECT_EQ(enrolBody(QStringLiteral("biometry"), 7, QStringLiteral("ANA")),
              QStringLiteral(R"({ "type":"biometry", "user_id":7, "message":"Cadastrar ANA", "save":true })"));
    // Both face and an unknown word give the face body with its extra fields; only biometry gives
    // the short one.
    for (const char *face : {"face", "word"}) {
        EXPECT_EQ(
            enrolBody(QString::fromLatin1(face), 7, QStringLiteral("ANA")),
            QStringLiteral(
                R"({ "type":"face", "user_id":7, "message":"Cadastrar ANA", "save":true, "synce":false, "auto":true, "countdown":1  })"));
    }
    EXPECT_EQ(destroyUserBody(QStringLiteral("A00123")),
              QStringLiteral(R"({ "object":"users", "where": {  "users": {"name": "A00123" } } })"));
    // What the person's code and name carry stays inside their strings.
    EXPECT_EQ(
        enrolBody(QStringLiteral("biometry"), 7, QStringLiteral("ANA \"Jr\" \\")),
        QStringLiteral(R"({ "type":"biometry", "user_id":7, "message":"Cadastrar ANA \"Jr\" \\", "save":true })"));
    EXPECT_EQ(destroyUserBody(QStringLiteral("A1\", \"x\": \"")),
              QStringLiteral(R"({ "object":"users", "where": {  "users": {"name": "A1\", \"x\": \"" } } })"));
}

TEST(ControlIdRequests, DeletionAnswers)
{
    // changes is read only from a complete, valid UTF-8 JSON object where it is a number; 0 is a
    // real count, while strings, arrays, truncated text and 1 MiB of digits give nothing.
    const struct
    {
        QByteArray answer;
        std::optional<qint64> changes;
    } cases[] = {
        {R"({"changes":1})", 1},
        {R"({"changes":0})", 0},
        {"{}", std::nullopt},
        {R"({"changes":"1"})", std::nullopt},
        {R"({"changes":[1]})", std::nullopt},
        {R"({"changes":1)", std::nullopt},
        {"{\"changes\":1,\"x\":\"\xff\"}", std::nullopt}, // invalid UTF-8
        {R"({"error":"changes 3"})", std::nullopt},
        {QByteArray(1024 * 1024, '1'), std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.answer.left(40).toStdString());
        EXPECT_EQ(changesOf(c.answer), c.changes);
    }
}
