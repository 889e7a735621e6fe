#pragma once

#include "checkin/PartnerFolder.h"
#include "checkin/PartnerPanel.h"
#include "checkin/PartnerPass.h"

namespace core {
struct StationState;
}

namespace checkin {

class HttpsClient;

// The TotalPass usage registration, always through the files of the program folder's
// "TotalPass" folder. The service address is a setting; without it nothing is sent.
class TotalPass
{
public:
    TotalPass(HttpsClient &client, PartnerPanel panel, const core::StationState &station,
              handoff::HistoryRecord &history);

    // ValidaCheckinTotalPass: registers the member's usage under this TotalPass id
    // (a CPF); accepted, it records today's pass and its history lines. Its failures
    // (files, database) are thrown to the caller, with the progress panel left shown.
    bool ValidaCheckinTotalPass(qint64 codigo, const QString &id);
    // CarregaTempoTotalPass: true when a stay above 0 minutes is set.
    bool CarregaTempoTotalPass() { return m_stay.load(); }

    const PartnerPanel &panel() const { return m_panel; }

private:
    QString resultOfCall(const QString &id);
    static bool judge(const QString &result, qint64 codigo);

    HttpsClient &m_client;
    PartnerPanel m_panel;
    const core::StationState &m_station;
    handoff::HistoryRecord &m_history;
    PartnerFolder m_folder;
    PartnerStay m_stay;
};

} // namespace checkin
