#pragma once

#include <QtGlobal>

namespace decision {

// What the service-validity and enrolment stages of a visitor's decision look at, read in one
// statement at the first of them.
struct ServiceAndEnrolment
{
    bool expiredService = false; // a ValidadeServ row of the member whose validity ended before today
    bool enrolled = false;       // the member has a matrículas row

    // Throws core::DatabaseError.
    static ServiceAndEnrolment read(qint64 codaluno);
};

} // namespace decision
