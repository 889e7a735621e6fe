#pragma once

#include "biometrics/DBClass.h"
#include "biometrics/SqlWorker.h"
#include "biometrics/TemplateBuffers.h"
#include "core/database/Database.h"

#include <QObject>
#include <QString>
#include <functional>
#include <vector>

namespace biometrics {

// A page of Biometrics with its templates prepared for matching; bytes that were no template
// of ours give null, counted in refused.
struct PreparedPage
{
    std::vector<TemplateRow> rows;
    std::vector<Prepared> prepared;
    int refused = 0;
    QString firstRefusal;
};

// Whether the work under way was asked to stop; readable from any thread.
using Stopped = std::function<bool()>;

// Prepares a page's templates on all cores while the calling thread waits. Once stopped says
// so, the templates not prepared yet are left null.
PreparedPage preparePage(std::vector<TemplateRow> &&rows, const Stopped &stopped = {});

// The connection of a TemplateReader as its reads see it, on the reader's thread.
class TemplateConnection
{
public:
    TemplateConnection(QSqlDatabase &db, QString name, core::Database::NamedOpener opener);
    // The open connection, opened first when it is not; throws core::DatabaseError when it
    // cannot be.
    const QSqlDatabase &open();
    // After a failure: the next read opens it afresh.
    void close();

private:
    QSqlDatabase &m_db;
    QString m_name;
    core::Database::NamedOpener m_opener;
};

// The template table read on a connection of its own, on a thread of its own: the buffer's
// load and an identification's table search never hold the window. The connection is opened
// by the first read, and again by the read after one that failed.
class TemplateReader : public QObject
{
public:
    using Reply = SqlWorker::Reply;
    // Runs on the reader's thread; answers through reply. A core::DatabaseError it throws
    // closes the connection and goes to the read's Failed. Once stopped says so (the reader is
    // stopping) it ends at its next step, and answers nothing more.
    using Read = std::function<void(TemplateConnection &connection, const Reply &reply, const Stopped &stopped)>;
    // On the window's thread: the reason a read could not open or read the table.
    using Failed = std::function<void(const QString &reason)>;

    // The connection's name is connectionPrefix followed by a number of this reader's own.
    explicit TemplateReader(const QString &connectionPrefix);

    // The connection goes to the shared database of dataFolder, set up as now. False when the
    // reader is stopped.
    bool post(const QString &dataFolder, Read read, Failed failed);
    // The read under way ends at its next step; the thread is joined.
    void stop();

private:
    SqlWorker m_worker;
};

} // namespace biometrics
