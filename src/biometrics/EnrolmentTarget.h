#pragma once

#include <QString>

namespace biometrics {

// The person an enrolment or deletion on a terminal is for, as the enrolment code dialog
// accepted her. Both empty when the operator cancelled.
struct EnrolmentTarget
{
    // The CodigoPessoa in upper case (A00123), with "X" and the database's index in front when
    // a database was picked (X1A00123).
    QString ID_CADASTRAR;
    // The name sent to the terminal, upper-cased and trimmed.
    QString NOME_CADASTRAR;

    bool cancelled() const { return ID_CADASTRAR.isEmpty(); }
};

} // namespace biometrics
