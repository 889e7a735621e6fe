#pragma once

#include "biometrics/EnrolmentTarget.h"
#include "biometrics/controlid/ControlIdClient.h"
#include "biometrics/controlid/ControlIdEnrolment.h"

#include <QObject>
#include <QPointer>

class QWidget;

namespace core {
class Screen;
class SharedDatabase;
} // namespace core
namespace devices {
class FingerEnrolment;
}

namespace biometrics {

namespace controlid {
class ControlIdTerminals;
}
namespace intelbras {
class IntelbrasCommands;
}

// The face toolbar's operations: a person's face or fingerprint enrolled on the configured
// device (the SystemTech terminal, the Intelbras controller or the main Control iD terminal),
// or deleted from the Control iD terminal. The person comes from the caller or, when none is
// given, from the enrolment code dialog. One operation runs at a time; finished() follows each.
class TerminalEnrolment : public QObject
{
    Q_OBJECT
public:
    // The configured families' parts; none where a family is not configured.
    struct Devices
    {
        devices::FingerEnrolment *systemTech = nullptr;
        intelbras::IntelbrasCommands *intelbras = nullptr;
        controlid::ControlIdTerminals *controlId = nullptr;
    };

    TerminalEnrolment(core::Screen &screen, core::SharedDatabase &database,
                      QWidget *dialogParent = nullptr, int timeLimitMs = controlid::ControlIdClient::TimeLimitMs);

    void setDevices(const Devices &devices) { m_devices = devices; }
    bool busy() const { return m_busy; }

    // An empty person is asked for. Refused (with a log line) while another operation runs.
    void CadastrarDigitalFace(const EnrolmentTarget &person);
    void ExcluirFace(const EnrolmentTarget &person);

signals:
    void busyChanged(bool busy);
    void finished();

private:
    bool begin(const QString &procedure);
    void end();
    void enrol(const EnrolmentTarget &person);
    void remove(const EnrolmentTarget &person);
    bool hasSession() const;
    // The enrolment code dialog, with the databases the person may come from.
    EnrolmentTarget askForPerson(bool deletion);

    core::Screen &m_screen;
    core::SharedDatabase &m_database;
    QPointer<QWidget> m_dialogParent;
    controlid::ControlIdEnrolment m_controlId;
    Devices m_devices;
    bool m_busy = false;
};

} // namespace biometrics
