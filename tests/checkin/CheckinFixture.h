#pragma once

#include "checkin/HttpsClient.h"
#include "checkin/PartnerPanel.h"
#include "core/StationState.h"
#include "fakes/HttpsStandIn.h"
#include "handoff/HistoryRecord.h"
#include "support/QStringPrinters.h"
#include "support/StationFolder.h"
#include "support/TestDatabase.h"

#include <QLabel>
#include <QStringList>
#include <QWidget>
#include <gtest/gtest.h>

#include <ostream>

inline void PrintTo(const QByteArray &bytes, std::ostream *out)
{
    *out << '"' << bytes.toStdString() << '"';
}

namespace checkin_tests {

// A program folder whose "acesso.ini" names the stand-in as both partners' service, with
// both partner folders; a database from the schema with its "licença" row; one partner's
// panel; and clients that trust only the test CA. The clock stands on 10 March 2026, 10:00.
class CheckinTest : public ::testing::Test
{
protected:
    static inline const QString Token = QStringLiteral("eyJhbGciOiJIUzI1NiJ9.eyJneW0iOjQzMjF9.assinatura-secreta");
    static inline const QString ApiKey = QStringLiteral("chave-api-secreta");
    static constexpr int ShortLimitMs = 300;

    CheckinTest();

    // The partners' service keys.
    void writeSettings(const QString &address, const QString &token = Token) const;
    void setStay(const QString &column, const QVariant &minutes) const;

    // The history rows, oldest first, as "ação|aluno|personal|usuário" (Null as "").
    static QStringList history();
    // The FreePassUso rows, oldest first, as "codaluno|GymPass|TotalPass|InfoGymPass|RetGymPass|Usuario|window"
    // (Null as "<null>").
    static QStringList passes();
    // The same once the kept passes are written, as the decision has them written after the visit.
    static QStringList writtenPasses();
    // The values of the error-log section of "acesso.ini".
    QStringList errorLog() const;
    // The files below the program folder, "acesso.ini" left out, whose bytes hold text.
    QStringList filesHolding(const QString &text) const;

    testing_support::StationFolder folder;
    testing_support::TestDatabase db;
    fakes::HttpsStandIn partner;
    checkin::HttpsClient client{fakes::HttpsStandIn::testCa()};
    checkin::HttpsClient impatientClient{fakes::HttpsStandIn::testCa(), ShortLimitMs};
    core::StationState station;
    handoff::HistoryRecord historyRecord; // the one writer of the rows history() reads
    QLabel status;
    QWidget progress;
    QLabel number;
    checkin::PartnerPanel panel{&status, &progress, &number};
};

} // namespace checkin_tests
