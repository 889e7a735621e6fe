#pragma once

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>
#include <vector>

namespace biometrics {

// One row of the template table Biometrics.
struct TemplateRow
{
    qint32 Index = 0;
    QByteArray templateBytes;
    QString identificador;
    int dedo = 0;
};

// Reads the rows of Biometrics in Index order on db, those above `after` (all when none), staff
// users' only when asked, a page at a time: each page is one short statement, which the
// server's bound on a statement fits however large the table, so the whole read has no bound
// of its own. visit gets each page's rows and answers false to stop. Throws
// core::DatabaseError when a page fails (nothing logged: the caller may be on another thread);
// the pages before it were handed over.
class TemplatePages
{
public:
    static constexpr int PageRows = 1000; // at most 1.2 MB of templates

    struct Filter
    {
        std::optional<qint32> after;
        bool staffOnly = false;
    };
    static void read(const QSqlDatabase &db, const Filter &filter,
                     const std::function<bool(std::vector<TemplateRow> &&page)> &visit);
};

// The row of Biometrics whose Index is given, read by its key; nothing when there is none.
// Throws core::DatabaseError.
std::optional<TemplateRow> readTemplateRow(const QSqlDatabase &db, qint32 Index);

// The template store: its own connection to the shared database of the data folder (its
// SQLite file or the station's server database), apart from the shared connection. Every
// operation but OpenDB throws core::DatabaseError on failure.
class DBClass
{
public:
    // staffOnly is read at each query: then only staff users' templates ("U" codes) are read.
    explicit DBClass(std::function<bool()> staffOnly);
    ~DBClass();
    DBClass(const DBClass &) = delete;
    DBClass &operator=(const DBClass &) = delete;

    // Opens the existing shared database of the data folder PastaBancoDados; false, with the
    // reason in failure(), when it or one of its template tables is missing. Nothing is created.
    bool OpenDB(const QString &PastaBancoDados);
    void closeDB();
    QString failure() const { return m_failure; }

    void clearDB(); // empties enroll
    qint32 AddTemplate(const QByteArray &templateBytes, const QString &identificador, int IndiceDedo);
    std::vector<TemplateRow> getTemplates();
    std::vector<TemplateRow> getTemplatesAcimaIndex(qint32 Index);
    // The template of enroll's row ID; nothing when there is no such row.
    std::optional<QByteArray> getTemplate(int ID);

private:
    std::vector<TemplateRow> rows(std::optional<qint32> after);

    std::function<bool()> m_staffOnly;
    QString m_connection;
    QString m_failure;
};

} // namespace biometrics
