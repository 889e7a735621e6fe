#pragma once

#include <QtGlobal>

namespace decision {

// What the custom-schedule and medical-exam stages of a member's decision look at, read in one
// statement at the first of them.
struct CustomScheduleAndExam
{
    bool neverLocked = false;         // the first HorarioPersonalizado row says NaoTrancar
    bool expiredBlockingExam = false; // a blocking ExameMedico row whose validity ended before today

    // Throws core::DatabaseError.
    static CustomScheduleAndExam read(qint64 codaluno);
};

} // namespace decision
