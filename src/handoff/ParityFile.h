#pragma once

#include <QDate>
#include <QString>

namespace handoff {

// The day's entry/exit file "paridade_ddmmyyyy.ini" of the program folder: section
// "Paridade", one key per person code, "SIM" while the person is inside. A new file is used
// every day, so everybody starts the day outside.
class ParityFile
{
public:
    static inline const QString Section = QStringLiteral("Paridade");

    explicit ParityFile(const QDate &day);
    static ParityFile today();

    const QString &path() const { return m_path; }
    bool isInside(const QString &personCode) const;
    void setInside(const QString &personCode, bool inside) const;

private:
    QString m_path;
};

} // namespace handoff
