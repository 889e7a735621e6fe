/*
 * Tests ControlIdClient::post against a fake terminal, each request ending in one callback with an
 * Outcome: answered, the answer, or an error. The body is sent in Windows-1252 with the session in
 * the page's query. Stalls, closed connections and 1 MiB answers end within the limit, with an
 * error free of the session, while the event loop keeps running. An unreachable terminal fails,
 * and dropPending stops the callback of a request in flight.
 */
#include "biometrics/controlid/ControlIdClient.h"
#include "biometrics/controlid/ControlIdRequests.h"

#include "fakes/controlid/ControlIdPeer.h"
#include "support/QStringPrinters.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace biometrics::controlid;

namespace {

// Long enough for a request answered on a loaded machine under the sanitizers; a stalled
// terminal still ends within it.
constexpr int ClientLimitMs = 1000;

// Filled by the single callback; done tells a finished request from one still pending.
struct Posted
{
    bool done = false;
    ControlIdClient::Outcome outcome;
};

void post(ControlIdClient &client, const QString &address, const TerminalRequest &request, const QString &session,
          Posted &posted)
{
    // The callback keeps a reference, so posted must outlive the request unless dropPending ends
    // it first.
    client.post(address, request, session, [&posted](const ControlIdClient::Outcome &outcome) {
        posted.done = true;
        posted.outcome = outcome;
    });
}

bool finishes(Posted &posted)
{
    return QTest::qWaitFor([&] { return posted.done; }, 5000);
}

} // namespace

TEST(ControlIdClient, PostsTheBodyInWindows1252WithItsHeaderAndSession)
{
    fakes::ControlIdPeer terminal;
    terminal.answer("/execute_actions.fcgi", "{\"ok\":1}");
    ControlIdClient client(ClientLimitMs);
    Posted posted;
    post(client, terminal.address(), {ActionsPage, QStringLiteral("{\"nome\": \"JOÃO\"}")}, QStringLiteral("s3ss"),
         posted);
    ASSERT_TRUE(finishes(posted));
    EXPECT_TRUE(posted.outcome.answered);
    EXPECT_EQ(posted.outcome.answer, "{\"ok\":1}");
    ASSERT_EQ(terminal.requests().size(), 1);
    const auto &request = terminal.requests().first();
    EXPECT_EQ(request.target, "/execute_actions.fcgi?session=s3ss");
    EXPECT_EQ(request.contentType, "application/json; charset=utf-8");
    // Ã becomes the single byte C3, although the header names utf-8.
    EXPECT_EQ(request.body, "{\"nome\": \"JO\xC3O\"}");
}

TEST(ControlIdClient, FailuresEndWithAnErrorThatHidesTheSession)
{
    fakes::ControlIdPeer terminal;
    terminal.stall("/login.fcgi");
    terminal.drop("/set_configuration.fcgi");
    terminal.answer("/create_objects.fcgi", QByteArray(1024 * 1024, 'x'));
    const struct
    {
        const char *name;
        QString page;
    } cases[] = {{"stalled", LoginPage}, {"closed", ConfigurationPage}, {"1 MiB answer", CreatePage}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ControlIdClient client(ClientLimitMs);
        Posted posted;
        int ticks = 0;
        // Ticks counted during the wait show post does not block the event loop.
        QTimer ui;
        QObject::connect(&ui, &QTimer::timeout, [&] { ++ticks; });
        ui.start(20);
        QElapsedTimer elapsed;
        elapsed.start();
        post(client, terminal.address(), {c.page, QStringLiteral("{}")}, QStringLiteral("SECRET"), posted);
        ASSERT_TRUE(finishes(posted));
        EXPECT_LT(elapsed.elapsed(), 3000);
        EXPECT_GT(ticks, 0);
        EXPECT_FALSE(posted.outcome.answered);
        EXPECT_FALSE(posted.outcome.error.isEmpty());
        EXPECT_FALSE(posted.outcome.error.contains(QLatin1String("SECRET")));
    }
}

TEST(ControlIdClient, UnreachableTerminalFails)
{
    quint16 port = 0;
    {
        fakes::ControlIdPeer gone;
        port = gone.port();
    }
    ControlIdClient client(ClientLimitMs);
    Posted posted;
    post(client, QStringLiteral("127.0.0.1:%1").arg(port), {LoginPage, QStringLiteral("{}")}, {}, posted);
    ASSERT_TRUE(finishes(posted));
    EXPECT_FALSE(posted.outcome.answered);
}

TEST(ControlIdClient, DroppedRequestsNeverCallBack)
{
    fakes::ControlIdPeer terminal;
    terminal.stall("/login.fcgi");
    ControlIdClient client(ClientLimitMs);
    Posted posted;
    post(client, terminal.address(), {LoginPage, QStringLiteral("{}")}, {}, posted);
    // Waits until the fake holds the request, so the drop hits a request in flight; two limits
    // cover the time its stall would end.
    ASSERT_TRUE(terminal.waitForRequests(1));
    client.dropPending();
    QTest::qWait(ClientLimitMs * 2);
    EXPECT_FALSE(posted.done);
}
