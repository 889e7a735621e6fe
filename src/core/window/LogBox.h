#pragma once

#include <QPlainTextEdit>

namespace core {

// A protocol log box of the main window (Rich1, Rich2): each entry goes in front of the text,
// newest first, and the box keeps the newest MaxLines lines. An entry costs the same however
// long the station has run: it is inserted, the lines beyond the bound are cut from the end,
// and the rest of the text is left as it is.
class LogBox : public QPlainTextEdit
{
    Q_OBJECT
public:
    static constexpr int MaxLines = 1000;

    explicit LogBox(QWidget *parent = nullptr);

    // The entry's line endings at its end are dropped; those inside it start new lines.
    void prepend(const QString &entry);
};

} // namespace core
