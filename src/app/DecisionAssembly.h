#pragma once

#include <memory>

namespace biometrics {
class DataCenter;
class Fingerprints;
} // namespace biometrics
namespace checkin {
class CheckinSQL;
class HttpsClient;
} // namespace checkin
namespace core {
class AccessTurn;
class MainWindow;
class SharedDatabase;
struct SettingsSnapshot;
struct StationState;
} // namespace core
namespace decision {
class AccessDecision;
class AccessRelease;
class LiveSettings;
class MemberWindow;
struct DecisionState;
} // namespace decision
namespace handoff {
class HistoryRecord;
class RealTimeBroadcast;
class ReleaseDispatch;
} // namespace handoff
namespace prescription {
class PrescriptionCheck;
class SessionRecord;
} // namespace prescription

class DataCenterOtherUnits;
class HistoryTable;

// The access decision and the services it calls, each answered by the part of the station that
// owns it: the release dispatch, the history, the real-time log, the PASSO denial, the workout
// check, the main window's panels, the partners' check-ins, the remote check-in store and the
// other units.
class DecisionAssembly
{
public:
    struct Parts
    {
        core::MainWindow &window;
        handoff::ReleaseDispatch &dispatch;
        handoff::RealTimeBroadcast &broadcast;
        handoff::HistoryRecord &historyRecord;
        decision::MemberWindow &memberWindow;
        prescription::PrescriptionCheck &prescriptionCheck;
        prescription::SessionRecord &sessionRecord;
        decision::DecisionState &state;
        checkin::HttpsClient &partnerClient;
        biometrics::DataCenter &dataCenter;
        biometrics::Fingerprints &fingerprints;
        const decision::LiveSettings &liveSettings;
        core::StationState &station;
        const core::SettingsSnapshot &snapshot;
        core::SharedDatabase &database;
        core::AccessTurn &turn;
    };

    explicit DecisionAssembly(Parts parts);
    ~DecisionAssembly();
    DecisionAssembly(const DecisionAssembly &) = delete;
    DecisionAssembly &operator=(const DecisionAssembly &) = delete;

    decision::AccessDecision &decision();
    // What the fingerprint identification and the Tecnibra turnstile share with the decision:
    // the release, the access's person, the history and the other units.
    decision::AccessRelease &release();
    decision::DecisionState &state();
    HistoryTable &history();
    DataCenterOtherUnits &otherUnits();
    checkin::CheckinSQL &checkinStore();

private:
    struct Services;
    std::unique_ptr<Services> m_services;
};
