#pragma once

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QWidget>

class QLabel;

namespace widgets {

// A check box drawn from four ready-made 13 x 13 pictures (PicExemplo: unchecked, checked,
// and both greyed) shown in the picture box PicCheck, beside the caption LblTexto. The box
// takes the focus; with ShowFocusRect the caption gets a focus rectangle and the space bar
// toggles the box. Always 255 twips high.
//
// Enabled is the box's own state: the window stays enabled, so a disabled box still takes
// the focus and raises MouseUp. The window's font and cursor serve as Font, MouseIcon and
// MousePointer. The look properties are kept but draw the same pictures.
class eCheckFX : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QColor BoxColor READ BoxColor WRITE setBoxColor)
    Q_PROPERTY(QColor CheckColor READ CheckColor WRITE setCheckColor)
    Q_PROPERTY(int BoxStyle READ BoxStyle WRITE setBoxStyle)
    Q_PROPERTY(QString Caption READ Caption WRITE setCaption)
    Q_PROPERTY(bool Checked READ Checked WRITE setChecked)
    Q_PROPERTY(QColor BackColor READ BackColor WRITE setBackColor)
    Q_PROPERTY(QColor ForeColor READ ForeColor WRITE setForeColor)
    Q_PROPERTY(int Align READ Align WRITE setAlign)
    Q_PROPERTY(bool ShowFocusRect READ ShowFocusRect WRITE setShowFocusRect)
    Q_PROPERTY(bool Enabled READ Enabled WRITE setEnabled)
    Q_PROPERTY(QColor BorderColor READ BorderColor WRITE setBorderColor)
    Q_PROPERTY(int CheckDrawWidth READ CheckDrawWidth WRITE setCheckDrawWidth)
    Q_PROPERTY(int CheckStyle READ CheckStyle WRITE setCheckStyle)
    Q_PROPERTY(bool HotTracking READ HotTracking WRITE setHotTracking)
    Q_PROPERTY(QColor TrackingColor READ TrackingColor WRITE setTrackingColor)
    Q_PROPERTY(QPixmap Picture READ Picture WRITE setPicture)
    Q_PROPERTY(int StyleEx READ StyleEx WRITE setStyleEx)

public:
    explicit eCheckFX(QWidget *parent = nullptr);

    // The four box pictures: 0 unchecked, 1 checked, 2 unchecked greyed, 3 checked greyed.
    static QImage PicExemplo(int index);

    QColor BoxColor() const { return m_boxColor; }
    void setBoxColor(const QColor &colour) { storeAndRedraw(m_boxColor, colour); }
    QColor CheckColor() const { return m_checkColor; }
    void setCheckColor(const QColor &colour) { storeAndRedraw(m_checkColor, colour); }
    int BoxStyle() const { return m_boxStyle; }
    void setBoxStyle(int style) { storeAndRedraw(m_boxStyle, style); }
    QString Caption() const { return m_caption; }
    void setCaption(const QString &caption) { storeAndRedraw(m_caption, caption); }
    bool Checked() const { return m_checked; }
    void setChecked(bool checked); // raises CheckClick, also when the value stays
    QColor BackColor() const;
    void setBackColor(const QColor &colour);
    QColor ForeColor() const { return m_foreColor; }
    void setForeColor(const QColor &colour) { storeAndRedraw(m_foreColor, colour); }
    int Align() const { return m_align; }
    void setAlign(int align) { storeAndRedraw(m_align, align); }
    bool ShowFocusRect() const { return m_showFocusRect; }
    void setShowFocusRect(bool show) { m_showFocusRect = show; }
    bool Enabled() const { return m_enabled; }
    void setEnabled(bool enabled) { storeAndRedraw(m_enabled, enabled); } // the window stays enabled
    QColor BorderColor() const { return m_borderColor; }
    void setBorderColor(const QColor &colour) { storeAndRedraw(m_borderColor, colour); }
    int CheckDrawWidth() const { return m_checkDrawWidth; }
    void setCheckDrawWidth(int width) { storeAndRedraw(m_checkDrawWidth, width); }
    int CheckStyle() const { return m_checkStyle; }
    void setCheckStyle(int style) { storeAndRedraw(m_checkStyle, style); }
    bool HotTracking() const { return m_hotTracking; }
    void setHotTracking(bool on) { m_hotTracking = on; }
    QColor TrackingColor() const { return m_trackingColor; }
    void setTrackingColor(const QColor &colour) { m_trackingColor = colour; }
    QPixmap Picture() const;          // the picture now shown
    void setPicture(const QPixmap &); // redraws; the picture given is not kept
    int StyleEx() const { return m_styleEx; }
    void setStyleEx(int style) { storeAndRedraw(m_styleEx, style); }

    // Draws nothing: the pictures are fixed.
    void DrawCheck(int, int, int) {}

signals:
    void CheckClick();
    // Button: 1 left, 2 right, 4 middle. Shift: 1 shift, 2 control, 4 alt. In pixels.
    void MouseDown(int button, int shift, float x, float y);
    void MouseUp(int button, int shift, float x, float y);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    template<typename T>
    void storeAndRedraw(T &member, const T &value)
    {
        member = value;
        RedesenhaCheck();
    }
    void RedesenhaCheck();
    void toggle(int button, int shift, const QPointF &position);
    QRect shapeFoco() const;

    QLabel *m_picCheck;
    QLabel *m_lblTexto;
    QColor m_checkColor = Qt::black;
    QColor m_boxColor = Qt::white;
    QColor m_foreColor;
    QColor m_borderColor = QColor(0x65, 0xA1, 0xE5);
    QColor m_trackingColor = QColor(0x00, 0x00, 0xFF);
    int m_checkDrawWidth = 1;
    int m_boxStyle = 0;
    int m_align = 0;
    int m_checkStyle = 0;
    int m_styleEx = 0;
    QString m_caption = QStringLiteral("eCheckFX");
    bool m_checked = false;
    bool m_showFocusRect = false;
    bool m_enabled = true;
    bool m_hotTracking = false;
    bool m_focusFlag = false; // the focus rectangle shows
};

} // namespace widgets
