#pragma once

#include "DecisionFixture.h"

#include "core/database/Database.h"
#include "core/database/SharedDatabase.h"

#include <QFile>

namespace decision_tests {

// A day's timetable of a plan (24 characters) or a class (32): open from 08:00 to 12:00, or
// from 14:00 to 18:00, when the fixture's clock at 10:00 finds it closed.
inline const QString PlanOpen = QStringLiteral("080012000000000000000000");
inline const QString PlanClosed = QStringLiteral("140018000000000000000000");
inline const QString ClassOpen = QStringLiteral("08001200000000000000000000000000");
inline const QString ClassClosed = QStringLiteral("14001800000000000000000000000000");

// The check-in store with one booking at 10:00, the time the fixture's clock stands at.
class BookingAtTen : public decision::CheckinBookings
{
public:
    bool ConectaCheckin(bool) override { return true; }
    std::optional<QList<decision::CheckinBooking>> reservasDeHoje(qint64) override
    {
        return QList<decision::CheckinBooking>{{1, QStringLiteral("10:00")}};
    }
    void marcaAcesso(const QVariant &) override {}
    void DesconectaCheckin() override {}
};

// A member "Ana Maria", code 123, in acesso and in alunos, with closed free flags on both
// timetables; the runs it gives carry the identification A00123.
class EnrolmentTest : public DecisionTest
{
protected:
    static inline const QString Nome = QStringLiteral("Ana Maria");

    EnrolmentTest()
    {
        db.insert(QStringLiteral("acesso"), {{QStringLiteral("Tipo"), QStringLiteral("ALUNO")},
                                             {QStringLiteral("código"), 123},
                                             {QStringLiteral("Nome"), Nome},
                                             {QStringLiteral("horáriolivre"), 0},
                                             {QStringLiteral("horáriolivreTurma"), 0}});
        db.insert(QStringLiteral("alunos"), {{QStringLiteral("Codigo"), 123}, {QStringLiteral("Nome"), Nome}});
        writeGeneral({});
    }

    // Section "Geral" of "acesso.ini": the appointment tolerances that a whole member path
    // reads, and the given lines.
    void writeGeneral(const QStringList &lines) const
    {
        folder.writeIni(QStringList{QStringLiteral("[Geral]"), QStringLiteral("Tolerancia checkin e agendamento 0=0"),
                                    QStringLiteral("Tolerancia checkin e agendamento 1=0")}
                        + lines);
    }

    void setMember(const QString &column, const QVariant &value) const
    {
        core::runQuery(QStringLiteral("UPDATE acesso SET \"%1\" = ?").arg(column), {value});
    }
    // The first value of a query as text; "Null" for Null.
    static QString valueOf(const QString &sql)
    {
        const QVariant value = core::queryValue(sql);
        return value.isNull() ? QStringLiteral("Null") : value.toString();
    }

    decision::DecisionRun memberRun(const QString &identification = QStringLiteral("A00123"))
    {
        decision::DecisionRun run = runOn(acessoRow(123));
        run.setIdentification(identification);
        return run;
    }
    void addHistory(const QDate &day, const QString &acao, const QString &aluno = QStringLiteral("123")) const
    {
        db.insert(QStringLiteral("HISTÓRICO"), {{QStringLiteral("Aluno"), aluno},
                                                {QStringLiteral("Data"), core::sqlDate(day)},
                                                {QStringLiteral("Hora"), QStringLiteral("09:00:00")},
                                                {QStringLiteral("ação"), acao}});
    }
    // The member's plan enrolment 20 days ago, of plan 1, whose daily limit is 3 accesses.
    void planEnrolment() const
    {
        db.insert(QStringLiteral("log_maximo_mat_remat"), {{QStringLiteral("codaluno"), 123},
                                                           {QStringLiteral("geral_tipo"), 1},
                                                           {QStringLiteral("Geral_Codigo"), 1},
                                                           {QStringLiteral("Operacional_Data_evento"),
                                                            core::sqlDate(Today.addDays(-20))}});
        db.insert(QStringLiteral("plano"), {{QStringLiteral("CodPlano"), 1}, {QStringLiteral("AccMaxDia"), 3}});
    }
    // Forgets the last-access stamps, so that the repeated-access block lets the next access in.
    static void forgetLastAccesses() { core::runQuery(QStringLiteral("DELETE FROM LogAcesso")); }

    // Gympass and TotalPass set up, with the member's id in both id files of the data folder.
    void partnersSetUp()
    {
        writeGeneral(db.settingLines());
        EXPECT_TRUE(database.openAtStartup());
        for (const QString &partner : {QStringLiteral("GymPass"), QStringLiteral("TotalPass")}) {
            QFile file(db.folder() + partner + QStringLiteral(".ini"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QStringLiteral("[%1]\r\n123=555\r\n").arg(partner).toUtf8());
        }
        station.GymNumber = QStringLiteral("4321");
        station.ChaveApiTotalPass = QStringLiteral("chave");
        station.TotalPassCodIntegracao = QStringLiteral("55");
    }
    // A partner check-in or free pass of the member for today, with its stay window.
    void passOfToday(const QVariant &gymPass, const QVariant &totalPass, const QVariant &window = {}) const
    {
        db.insert(QStringLiteral("FreePassUso"), {{QStringLiteral("codaluno"), 123},
                                                  {QStringLiteral("Data"), core::sqlDate(Today)},
                                                  {QStringLiteral("DataValidade"), core::sqlDate(Today)},
                                                  {QStringLiteral("GymPass"), gymPass},
                                                  {QStringLiteral("TotalPass"), totalPass},
                                                  {QStringLiteral("HorarioValidadeDeAte"), window}});
    }
};

} // namespace decision_tests
