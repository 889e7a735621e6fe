#pragma once

#include "checkin/PartnerFolder.h"
#include "checkin/PartnerPanel.h"
#include "checkin/PartnerPass.h"

namespace core {
struct StationState;
}

namespace checkin {

class HttpsClient;
struct HttpAnswer;

// The Gympass check-in validation. Connection type 1 posts directly; any other type goes
// through the files of the program folder's "GymPass" folder. The service address and the
// access token are settings; without them nothing is sent.
class Gympass
{
public:
    Gympass(HttpsClient &client, PartnerPanel panel, const core::StationState &station,
            handoff::HistoryRecord &history);

    // ValidaCheckinGympass: asks whether the member with this Gympass id has checked in;
    // accepted, it records today's pass and its history lines. Traps its own errors: they
    // are a refusal, shown on the status label and written to the history.
    bool ValidaCheckinGympass(qint64 codigo, const QString &id);
    // CarregaTempoGymPass: true when a stay above 0 minutes is set.
    bool CarregaTempoGymPass() { return m_stay.load(); }

    const PartnerPanel &panel() const { return m_panel; }

private:
    bool validate(qint64 codigo, const QString &id);
    // The answer text; log gets the folder's log when the answer is empty, http what came back.
    QString send(const QUrl &url, const QString &token, const QString &id, QString &log, HttpAnswer &http);
    void refuse(qint64 codigo, const QString &reason);
    QString labelStart(qint64 codigo) const;

    HttpsClient &m_client;
    PartnerPanel m_panel;
    const core::StationState &m_station;
    handoff::HistoryRecord &m_history;
    PartnerFolder m_folder;
    PartnerStay m_stay;
};

} // namespace checkin
