#pragma once

#include <QtGlobal>
#include <optional>

namespace decision {

// What the service-validity and enrolment stages of a visitor's decision look at, read in one
// statement at the first of them. A database without what the enrolments' query reads gets the
// services alone there, and the enrolments' query on its own at the enrolment stage, so that the
// failure is that stage's (a passport between them still lets the visitor in).
class ServiceAndEnrolment
{
public:
    // Throws core::DatabaseError.
    static ServiceAndEnrolment read(qint64 codaluno);

    // A ValidadeServ row of the member whose validity ended before today.
    bool expiredService() const { return m_expiredService; }
    // The member has a matrículas row. Throws core::DatabaseError.
    bool enrolled() const;

private:
    qint64 m_codaluno = 0;
    bool m_expiredService = false;
    std::optional<bool> m_enrolled; // none: not read with the services
};

} // namespace decision
