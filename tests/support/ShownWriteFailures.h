#pragma once

#include <QString>
#include <QStringList>

#include <mutex>

namespace testing_support {

// The write failures the station shows on its status line and withdraws from it while this
// lives, those that name the folder's files only: an earlier test's held-back lines name their
// own folder.
class ShownWriteFailures
{
public:
    explicit ShownWriteFailures(QString folder);
    ~ShownWriteFailures();
    ShownWriteFailures(const ShownWriteFailures &) = delete;
    ShownWriteFailures &operator=(const ShownWriteFailures &) = delete;

    QStringList shown() const;
    QStringList withdrawn() const;

private:
    void note(QStringList &texts, const QString &text);

    QString m_folder;
    mutable std::mutex m_lock;
    QStringList m_shown;
    QStringList m_withdrawn;
};

} // namespace testing_support
