#pragma once

#include <QString>
#include <stdexcept>

namespace decision {

// Error numbers the decision reports, after the ones the station has always shown.
namespace ErrorNumber {
constexpr int Overflow = 6;
constexpr int TypeMismatch = 13;
constexpr int PermissionDenied = 70;
constexpr int InvalidUseOfNull = 94;
constexpr int NoCurrentRecord = 3021;
constexpr int Database = 3146;
constexpr int ItemNotFound = 3265;
constexpr int ReadOnlyRow = 3027;
} // namespace ErrorNumber

// A run-time failure inside a decision: its number and description end in the error handler.
class DecisionFailure : public std::runtime_error
{
public:
    DecisionFailure(int number, const QString &description)
        : std::runtime_error(description.toStdString()), m_number(number), m_description(description)
    {
    }
    int number() const { return m_number; }
    QString description() const { return m_description; }

private:
    int m_number;
    QString m_description;
};

} // namespace decision

namespace decision {

// Number and description of any failure caught in a decision.
struct FailureInfo
{
    int number;
    QString description;
};
FailureInfo describe(const std::exception &failure);
// The error text the station shows and logs: number & " - " & description.
QString errorText(const std::exception &failure);

} // namespace decision
