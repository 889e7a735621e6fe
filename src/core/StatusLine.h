#pragma once

#include <QLabel>
#include <QString>

class QFontMetrics;

namespace core {

// The one-line status label of the title strip (LblInfoExtra). A text too wide for it loses its
// middle rather than its end, and a setting's place at its end (the keys and the file, as the
// complaints name them) stays in sight before the rest of the text; the whole text is its tool
// tip and stays what the window reads back.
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
    // What a line width pixels wide shows of text in metrics' font.
    static QString fitted(const QString &text, const QFontMetrics &metrics, int width);
    void fit();

    QString m_fullText;
};

} // namespace core
