#pragma once

#include <QString>
#include <stdexcept>

namespace core {

// The station's error numbers: the screen, the boxes and the error log show these, whatever
// part of the station failed.
namespace ErrorNumber {
constexpr int None = 0; // a failure without a number of its own
constexpr int Overflow = 6;
constexpr int OutOfMemory = 7;
constexpr int SubscriptOutOfRange = 9;
constexpr int TypeMismatch = 13;
constexpr int FileNotFound = 53;
constexpr int PermissionDenied = 70;
constexpr int PathNotFound = 76;
constexpr int InvalidUseOfNull = 94;
constexpr int ResourceNotFound = 326;
constexpr int InvalidPropertyValue = 380;
constexpr int InvalidPropertyIndex = 381;
constexpr int NotInList = 383;
constexpr int InvalidPicture = 481;
constexpr int NoCurrentRecord = 3021;
constexpr int CannotOpenDatabase = 3024;
constexpr int ReadOnlyRow = 3027;
constexpr int Database = 3146; // a statement the database refused
constexpr int ItemNotFound = 3265;
constexpr int InvalidPort = 8002;
} // namespace ErrorNumber

// A failure of the station's own: its number (ErrorNumber) and a description that may reach
// the screen.
class StationError : public std::runtime_error
{
public:
    StationError(int number, const QString &description)
        : std::runtime_error(description.toStdString())
        , m_number(number)
        , m_description(description)
    {
    }
    // A problem and where what caused it is set (a setting's key and file): the description is
    // "problem (where)", and a cut of it keeps its end from " (" whole.
    StationError(int number, const QString &problem, const QString &where)
        : StationError(number, QStringLiteral("%1 (%2)").arg(problem, where))
    {
        m_whereEnd = m_description.size() - where.size() - 3;
    }
    // The same failure with a note in brackets after its description ("problem (where) [note]"),
    // which a cut keeps whole with where.
    StationError withNote(const QString &note) const
    {
        StationError noted(m_number, QStringLiteral("%1 [%2]").arg(m_description, note));
        noted.m_whereEnd = m_whereEnd;
        return noted;
    }
    int number() const { return m_number; }
    QString description() const { return m_description; }
    // The end of the description that names where the failure is set; empty when it names none.
    QString where() const { return m_description.mid(m_whereEnd); }

private:
    int m_number;
    QString m_description;
    qsizetype m_whereEnd = m_description.size();
};

// Number and description of any failure: a StationError's own; anything else has no number
// and its what() as description. where: the end of the description that a cut keeps whole.
struct FailureInfo
{
    int number;
    QString description;
    QString where;
};
FailureInfo describe(const std::exception &failure);
// The error text the station shows and logs: number & " - " & description.
QString errorText(const std::exception &failure);

} // namespace core
