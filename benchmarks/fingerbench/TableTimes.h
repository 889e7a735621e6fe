#pragma once

#include <QByteArray>
#include <QString>

namespace fingerbench {

// The template table of a data folder as the station uses it: the buffer's load of every row,
// a finger enrolled again behind the loaded buffer (its first placement, which the table
// settles, and the next), and an identification that searches the table row by row with the
// buffer off. Each is timed from its start to its end on the window's thread, with the longest
// the window's event loop went without turning meanwhile.
struct TableTimes
{
    int loaded = 0;
    double loadS = 0, loadStallMs = 0;
    QString againResult, againNextResult;
    double againFirstS = 0, againNextS = 0;
    QString searchResult;
    double searchS = 0, searchStallMs = 0;

    // False when the folder's database could not be opened.
    static bool measure(const QString &folder, const QByteArray &probe, TableTimes &times);
};

} // namespace fingerbench
