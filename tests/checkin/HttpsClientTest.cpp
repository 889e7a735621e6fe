/*
 * Posts one JSON body through a checkin::HttpsClient built with HttpsStandIn::testCa() to a local
 * partner, expects an answer and exactly one received request, and prints that request's headers
 * as they arrived.
 */
#include "checkin/HttpsClient.h"
#include "fakes/HttpsStandIn.h"

#include <gtest/gtest.h>

using checkin::HttpsClient;
using fakes::HttpsStandIn;

namespace {

TEST(HttpsClient, Probe)
{
    HttpsStandIn partner;
    partner.answerWith({HttpsStandIn::httpAnswer(200, "OK", R"({"code":0})")});
    HttpsClient client(HttpsStandIn::testCa());
    const checkin::HttpAnswer answer = client.post(partner.url().resolved(QUrl("/access/v1/validate")),
                                                   {{"authorization", "Bearer x"}, {"X-Gym-Id", "12"},
                                                    {"content-type", "application/json"}, {"accept", "application/json"},
                                                    {"cache-control", "no-cache"}},
                                                   "{}\r\n");
    EXPECT_TRUE(answer.answered) << answer.failure.toStdString();
    ASSERT_EQ(partner.requests().size(), 1);
    // The headers are printed, not compared, so the test fails only on the answer or the request
    // count.
    for (const auto &[n, v] : partner.requests().first().headers)
        std::cout << n.toStdString() << ": " << v.toStdString() << "\n";
}

} // namespace
