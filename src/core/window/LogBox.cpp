/*
 * Read-only text box that puts each entry at the top and trims blocks past MaxLines from the
 * bottom.
 */
#include "core/window/LogBox.h"

#include <QTextBlock>
#include <QTextCursor>

namespace core {

LogBox::LogBox(QWidget *parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setUndoRedoEnabled(false); // an undo history would keep every entry
}

void LogBox::prepend(const QString &entry)
{
    QString text = entry;
    // Trailing line breaks are stripped, so the separator added below never leaves an empty line.
    while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    QTextDocument *log = document();
    QTextCursor front(log);
    // The separator goes after the new entry, and only when older text exists.
    if (!log->isEmpty())
        text += QLatin1Char('\n');
    front.insertText(text);
    if (log->blockCount() <= MaxLines)
        return;
    const QTextBlock lastKept = log->findBlockByNumber(MaxLines - 1);
    QTextCursor cut(log);
    // Cuts from the end of block MaxLines-1, just before its paragraph break, to the end of the
    // document, leaving exactly MaxLines blocks.
    cut.setPosition(lastKept.position() + lastKept.length() - 1);
    cut.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cut.removeSelectedText();
}

} // namespace core
