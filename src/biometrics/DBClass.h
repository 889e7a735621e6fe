#pragma once

#include <QByteArray>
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

// The template store: its own connection to the shared database of the data folder (its
// SQLite file or the station's server database), apart from the shared connection. Every operation but OpenDB throws core::DatabaseError on failure.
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
    std::vector<TemplateRow> rows(const QString &condition, QVariantList values);

    std::function<bool()> m_staffOnly;
    QString m_connection;
    QString m_failure;
};

} // namespace biometrics
