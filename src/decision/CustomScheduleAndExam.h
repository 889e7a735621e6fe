#pragma once

#include <QtGlobal>
#include <optional>

namespace decision {

// What the custom-schedule and medical-exam stages of a member's decision look at, read in one
// statement at the first of them. A database without what the exam's query reads gets the
// custom schedule alone there, and the exam's query on its own at the exam stage, so that the
// failure is that stage's.
class CustomScheduleAndExam
{
public:
    // Throws core::DatabaseError.
    static CustomScheduleAndExam read(qint64 codaluno);

    // The first HorarioPersonalizado row says NaoTrancar.
    bool neverLocked() const { return m_neverLocked; }
    // A blocking ExameMedico row whose validity ended before today. Throws core::DatabaseError.
    bool expiredBlockingExam() const;

private:
    qint64 m_codaluno = 0;
    bool m_neverLocked = false;
    std::optional<bool> m_expiredBlockingExam; // none: not read with the schedule
};

} // namespace decision
