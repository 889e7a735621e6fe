#pragma once

#include <QDate>
#include <QString>
#include <QVariant>

namespace handoff {
class HistoryRecord;
}

namespace checkin {

// The user the partner passes and their history lines are written by.
inline const QString OnlineUser = QStringLiteral("ONLINE ACESSO");

// FormataMinutos: minutes as "hh:mm" (at least two digits of hours, not wrapped at midnight:
// 1470 gives "24:30") or, long, as "1h05min".
QString FormataMinutos(int minutos, bool formatoLongo = false);

// The stay of a partner pass, read again from "licença" at every use (CarregaTempoGymPass,
// CarregaTempoTotalPass).
class PartnerStay
{
public:
    // column: TempoMinutosGymPass or TempoMinutosTotalPass.
    explicit PartnerStay(const QString &column) : m_column(column) {}

    // Reads the stay; true when it is above 0. A value that is not a number, or any failure,
    // gives no stay.
    bool load();
    int minutes() const { return m_minutes; }
    // The stay window from now: "hh:mm hh:mm", the end not wrapped at midnight.
    QString window() const;
    // The end of a stay from now, as the history line gives it.
    QString end() const;

private:
    QString m_column;
    int m_minutes = 0;
};

// One partner pass of a member for today: the FreePassUso row.
struct PartnerPass
{
    qint64 codaluno = 0;
    QDate data; // Data and DataValidade
    bool totalPass = false;
    QString infoGymPass;
    QString retGymPass;
    QVariant usuario;             // Null: nothing is put into the column
    QString horarioValidadeDeAte; // empty: no stay

    // Records the accepted pass of partner ("gympass", "totalpass") for the member's id, with the
    // stay loaded before the partner was asked: the row dated today with GymPass true, kept in
    // the PartnerPassJournal before anything waits for the database, the partner's history line
    // (with the end of the stay, when one is set), then "Acesso de aluno por " + partner. The
    // row goes in with PartnerPassJournal::writeDue(), after the visit: until then, and while
    // the database does not take it, the kept row stands for it.
    void record(const PartnerStay &stay, const QString &partner, const QString &id, handoff::HistoryRecord &history);
};

} // namespace checkin
