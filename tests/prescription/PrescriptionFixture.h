#pragma once

#include "handoff/HistoryRecord.h"
#include "prescription/FormConfirma.h"
#include "prescription/PrescriptionCheck.h"
#include "prescription/PrintConfirmation.h"
#include "prescription/RecordingWorkoutPrinter.h"
#include "prescription/SessionRecord.h"
#include "prescription/WorkoutPrint.h"
#include "support/RecordingScreen.h"
#include "support/StationFolder.h"
#include "support/TestDatabase.h"

#include <QStringList>
#include <QVariant>
#include <functional>
#include <gtest/gtest.h>

namespace prescription_tests {

// A station folder on Tuesday 10 March 2026, 10:00, a database from the schema, the workout
// check and print entry on a recording printer, and a modal answerer that drives the
// countdown form tick by tick and answers error boxes OK.
class PrescriptionTest : public ::testing::Test
{
protected:
    static constexpr qint64 Member = 7;

    PrescriptionTest();
    ~PrescriptionTest() override;

    // The member's prescription with workouts "TREINO A", "TREINO B"... of two exercises each.
    void addPrescription(const QVariant &sequence, int workouts = 3, qint64 member = Member) const;
    void set(const QString &key, const QString &value) const;
    void addHistory(const QString &acao, const QDate &day, qint64 member = Member) const;
    // The stored sequence; "<Null>" for Null.
    QString storedSequence(qint64 member = Member) const;
    int historyLines(const QString &acao) const;

    testing_support::StationFolder folder;
    testing_support::TestDatabase db;
    testing_support::RecordingScreen screen;
    testing_support::RecordingWorkoutPrinter printer;
    prescription::PrintConfirmation confirmation;
    handoff::HistoryRecord history;
    prescription::SessionRecord session{history}; // written where a test reaches the turnstile
    prescription::WorkoutPrint print{session};
    prescription::PrescriptionCheck check{screen, confirmation, print};

    // Called before each tick of the countdown, with the tick's number from 0.
    std::function<void(prescription::FormConfirma &, int tick)> beforeTick;
    int forms = 0;
    QStringList digitsAtTicks; // LblTempo as each tick found it
    QString finalDigit;
    QStringList formTexts; // LblQuantos and Label1 of the last form
    QStringList errorBoxes;

private:
    int answer(QDialog &dialog);
};

} // namespace prescription_tests
