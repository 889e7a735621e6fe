/*
 * Builds the access decision and the services it is handed in one Services object, in member
 * order, and exposes the pieces other assemblies need. Several members share the same parts:
 * release and passo both take dispatch, and history and both partner check-ins take the history
 * record. decision::Services is filled from members built above it and from parts, then handed
 * with the decision state to AccessDecision. state is a reference to the caller's DecisionState,
 * which state() returns.
 */
#include "app/DecisionAssembly.h"

#include "app/DecisionServices.h"
#include "checkin/CheckinSQL.h"
#include "checkin/Gympass.h"
#include "checkin/TotalPass.h"
#include "core/window/MainWindow.h"
#include "decision/AccessDecision.h"

// Built in the order they need one another.
struct DecisionAssembly::Services
{
    explicit Services(const Parts &parts)
        : release(parts.dispatch)
        , history(parts.historyRecord)
        , realTimeLog(parts.broadcast)
        , passo(parts.dispatch)
        , workoutCheck(parts.prescriptionCheck, parts.sessionRecord, parts.state)
        , panels(parts.window, parts.database)
        , gympass(parts.partnerClient, OnlineCheckins::panelOf(parts.window, decision::CheckinPartner::Gympass),
                  parts.station, parts.historyRecord)
        , totalPass(parts.partnerClient, OnlineCheckins::panelOf(parts.window, decision::CheckinPartner::TotalPass),
                    parts.station, parts.historyRecord)
        , partners(gympass, totalPass)
        , checkinStore(parts.window, &parts.window, parts.station)
        , checkinBookings(checkinStore)
        , otherUnits(parts.dataCenter, parts.fingerprints)
        , services{parts.window,   release,        history,          realTimeLog, parts.memberWindow, passo,
                   workoutCheck,   otherUnits,     panels,           partners,    parts.liveSettings, parts.station,
                   parts.snapshot, parts.database, &checkinBookings, &parts.turn}
        , state(parts.state)
        , decision(services, parts.state)
    {
    }

    ReleaseThroughDispatch release;
    HistoryTable history;
    RealTimeChannels realTimeLog;
    DenialToPasso passo;
    WorkoutCheckAtRelease workoutCheck;
    MainWindowPanels panels;
    checkin::Gympass gympass;
    checkin::TotalPass totalPass;
    OnlineCheckins partners;
    checkin::CheckinSQL checkinStore;
    RemoteCheckinBookings checkinBookings;
    DataCenterOtherUnits otherUnits;
    decision::Services services;
    decision::DecisionState &state;
    decision::AccessDecision decision;
};

DecisionAssembly::DecisionAssembly(Parts parts) : m_services(std::make_unique<Services>(parts))
{
}

DecisionAssembly::~DecisionAssembly() = default;

decision::AccessDecision &DecisionAssembly::decision()
{
    return m_services->decision;
}

decision::AccessRelease &DecisionAssembly::release()
{
    return m_services->release;
}

decision::DecisionState &DecisionAssembly::state()
{
    // Returns the caller's DecisionState itself, not a member owned here.
    return m_services->state;
}

HistoryTable &DecisionAssembly::history()
{
    return m_services->history;
}

DataCenterOtherUnits &DecisionAssembly::otherUnits()
{
    return m_services->otherUnits;
}

checkin::CheckinSQL &DecisionAssembly::checkinStore()
{
    return m_services->checkinStore;
}
