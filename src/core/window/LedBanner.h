#pragma once

#include "core/window/LayoutScale.h"
#include "core/window/LedScroll.h"

#include <QFont>
#include <QImage>
#include <QStringList>
#include <QWidget>
#include <exception>
#include <optional>

namespace core {

// The scrolling LED sign under the title strip. Each message is printed into a hidden
// bitmap; every pixel of it becomes one LED cell, lit where the pixel is the text colour.
// The text runs from right to left, one DrawNeon() per tick of the window's periodic timer.
class LedBanner : public QWidget
{
    Q_OBJECT
public:
    static constexpr int MaxMessages = 500;
    static const QString AdvertisementLine;

    explicit LedBanner(QWidget *parent = nullptr);

    // The interval of the periodic timer in milliseconds: the interval key as a whole number
    // of 0 or more; nothing when the key holds anything else.
    static std::optional<int> readInterval();

    // The banner's start: reads the step key, loads the list, prepares its first message and
    // paints the first frame without moving the text.
    void start();

    // NeonLigado: the periodic tick steps the banner only while it is on.
    bool isOn() const { return m_on; }
    void setOn(bool on) { m_on = on; }

    void CARREGA_BROADCAST();
    void ResetParams();
    void DrawNeon();

    // The text area of the display in pixels (the designed 1400 by 35); the display is
    // 4 pixels larger each way.
    void setTextArea(int width, int height);
    // The display is drawn at this scale of its pixels; the LED grid itself is unchanged.
    void setScale(const LayoutScale &scale);

    QString text() const { return m_text; } // TextNeon
    QStringList messages() const { return m_messages.mid(0, m_total); }
    int messageIndex() const { return m_index; }
    qint64 position() const { return m_scroll.position(); }
    int textWidth() const { return m_textWidth; }
    const QImage &display() const { return m_display; }  // Picture2
    const QImage &label() const { return m_label; }      // PictureLable
    const QImage &litCell() const { return m_ledOn; }    // PictureONp
    const QImage &unlitCell() const { return m_ledOff; } // PictureOFFp

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void drawStep();
    void shiftLeft(qint64 cells);
    bool isLit(qint64 column, int row) const;
    void nextMessage();
    void switchOff(const std::exception &failure);
    void fitToDisplay();

    bool m_on = false;
    QStringList m_messages;
    int m_total = 1;
    int m_index = 0;
    QString m_text;
    QString m_stepText;
    QFont m_font;
    QSize m_textArea;
    LayoutScale m_scale;
    int m_textWidth = 0;
    QImage m_display;
    QImage m_temp;
    QImage m_label;
    QImage m_ledOn;
    QImage m_ledOff;
    LedScroll m_scroll;
};

} // namespace core
