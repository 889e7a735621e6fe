#pragma once

#include <QLabel>
#include <QString>

class QFontMetrics;

namespace core {

// A status label of the title strip (LblInfoExtra, LblTempo), each of its lines on one line. A
// line too wide for it loses its middle rather than its end: a setting's place (the keys and the
// file, as the complaints name them) stays in sight before the rest of the line, and so does a
// note in brackets appended after it ("[2 liberações seguidas sem a catraca]"). The whole text
// is its tool tip and stays what the window reads back.
class StatusLine : public QLabel
{
public:
    explicit StatusLine(QWidget *parent = nullptr);

    void setFullText(const QString &text);
    const QString &fullText() const { return m_fullText; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // What a line width pixels wide shows of a line of text in metrics' font.
    static QString fitted(const QString &line, const QFontMetrics &metrics, int width);
    // The same for a line whose end is no bracketed note.
    static QString fittedPlace(const QString &line, const QFontMetrics &metrics, int width);
    void fit();

    QString m_fullText;
};

} // namespace core
