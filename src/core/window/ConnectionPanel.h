#pragma once

#include <QColor>
#include <QFrame>

class QLabel;

namespace core {

// The panel of the main window that follows a turnstile's connection attempts (PicToletus for
// the Toletus turnstile): a header bar with the family's title, the picture shown while an
// attempt runs and the attempt count, then a detail line and a status line. Hidden until the
// first attempt; hidden again once connected. Its controls are named after the family:
// Pic<family>, PicFundo<family>, PicConectanto<family>, LblConta<family>, LblDados<family>,
// LblStat<family>.
class ConnectionPanel : public QFrame
{
public:
    static inline const QColor Connecting = QColor(0x10, 0xB6, 0xED);
    static inline const QColor Failed = QColor(0xFE, 0x69, 0x69);

    ConnectionPanel(const QString &family, const QFont &font, QWidget *parent = nullptr);

    // An attempt started: the header in the connecting colour, the picture, "#" + attempt.
    void showAttempt(quint32 attempt, const QString &status);
    void showConnected();
    // An attempt failed: the header in the failure colour, the picture hidden.
    void showFailure(const QString &details, const QString &status);

    QColor headerColour() const;
    bool attemptRunning() const;
    QString count() const;
    QString details() const;
    QString status() const;

private:
    void paintHeader(const QColor &colour);

    QFrame *m_header;
    QLabel *m_connecting;
    QLabel *m_count;
    QLabel *m_details;
    QLabel *m_status;
};

} // namespace core
