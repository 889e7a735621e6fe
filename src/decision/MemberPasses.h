#pragma once

#include <QList>
#include <QVariant>
#include <optional>

namespace decision {

// The member's rows of FreePassUso that the rules of one decision look at, read in one
// statement: the partner check-ins of today, the free passes covering today and whatever is
// valid today or later. The database judges each rule's condition on each row, as the rules'
// own queries would, and the rules pick the rows from here.
class MemberPasses
{
public:
    struct Pass
    {
        QVariant HorarioValidadeDeAte;
        QVariant DescrFreePass;
        bool ofToday = false;       // Data is today
        bool gymPass = false;       // GymPass true (Null false)
        bool totalPass = false;     // TotalPass true (Null false)
        bool freePassToday = false; // no partner's (GymPass false) and Data <= today <= DataValidade
        bool validToday = false;    // DataValidade today or later
    };

    // Throws core::DatabaseError.
    static MemberPasses read(qint64 codaluno);

    // The newest check-in of today that matches.
    template<typename Accept>
    std::optional<Pass> newestOfToday(Accept accept) const
    {
        for (auto pass = m_passes.crbegin(); pass != m_passes.crend(); ++pass) {
            if (pass->ofToday && accept(*pass))
                return *pass;
        }
        return std::nullopt;
    }
    // The first free pass covering today, in the order the passes were recorded.
    std::optional<Pass> freePassOfToday() const;
    bool anyValidToday() const;

private:
    QList<Pass> m_passes; // in the order of their keys
};

} // namespace decision
