#pragma once

#include <QColor>
#include <QImage>
#include <QRegion>
#include <QWidget>

namespace widgets {

// A progress bar of tiles: copies of a small picture (Bar_Pic) repeated along a track with
// BarSpaceBetweenImages pixels between them, in one of four fill directions, over a background
// with an optional rounded border (the window is then cut to the same shape). BarStyle 1 shows
// instead a block of three tiles whose place follows Value.
//
// Everything is drawn into a picture the control keeps; a paint only copies it. A change of
// Value draws only the tiles between the value last drawn and the new one (or clears the
// track beyond the new fill edge); a change of look, a resize or setEnabled draws it whole.
// The window's enabled state serves as Enabled (a disabled bar has a grey border).
class HzxYProgressBar : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QColor BackColor READ BackColor WRITE setBackColor)
    Q_PROPERTY(int BarBorderStyle READ BarBorderStyle WRITE setBarBorderStyle)
    Q_PROPERTY(QColor BorderColor READ BorderColor WRITE setBorderColor)
    Q_PROPERTY(int BarColorSet READ BarColorSet WRITE setBarColorSet)
    Q_PROPERTY(int BarFillDirection READ BarFillDirection WRITE setBarFillDirection)
    Q_PROPERTY(QImage Bar_Pic READ Bar_Pic WRITE setBar_Pic)
    Q_PROPERTY(int BarSpaceBetweenImages READ BarSpaceBetweenImages WRITE setBarSpaceBetweenImages)
    Q_PROPERTY(int BarStyle READ BarStyle WRITE setBarStyle)
    Q_PROPERTY(int Min READ Min WRITE setMin)
    Q_PROPERTY(int Max READ Max WRITE setMax)
    Q_PROPERTY(int Value READ Value WRITE setValue)

public:
    explicit HzxYProgressBar(QWidget *parent = nullptr);

    QColor BackColor() const { return m_backColor; }
    void setBackColor(const QColor &colour);
    int BarBorderStyle() const { return m_barBorderStyle; }
    void setBarBorderStyle(int style); // 1: rounded border and window
    QColor BorderColor() const { return m_borderColor; }
    void setBorderColor(const QColor &colour);
    int BarColorSet() const { return m_barColorSet; }
    void setBarColorSet(int set); // 1 to 8 loads the set's picture for the fill direction
    int BarFillDirection() const { return m_barFillDirection; }
    void setBarFillDirection(int direction); // 0 right to left, 1 left to right, 2 upwards, 3 downwards
    QImage Bar_Pic() const { return m_barPic; }
    void setBar_Pic(const QImage &picture);
    int BarSpaceBetweenImages() const { return m_barSpaceBetweenImages; }
    void setBarSpaceBetweenImages(int pixels);
    int BarStyle() const { return m_barStyle; }
    void setBarStyle(int style); // 0 filled bar, 1 moving block, any other no bar
    int Min() const { return m_min; }
    void setMin(int min); // ignored unless below Max
    int Max() const { return m_max; }
    void setMax(int max); // ignored unless above Min
    int Value() const { return m_value; }
    void setValue(int value); // any value; drawn on from the value last drawn

    void Refresh();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    template<typename T>
    void changeLook(T &member, const T &value)
    {
        if (member == value)
            return;
        member = value;
        repaintWhole();
    }
    void repaintWhole();
    bool CarregaImagemBarra();
    void PintaFundo();
    void PintaBorda();
    void AjustaRegiao();
    void CalculaGeometria();
    void DesenhaBarraPreenchida();
    void DesenhaBarraMovel();
    qint64 position(qint64 value, qint64 length) const;
    bool forwards() const;
    void drawTile(qint64 index, qint64 length, bool whole);
    QRect alongTheBar(qint64 start, qint64 length) const;
    void fillAlong(qint64 start, qint64 length);
    void drawAlong(qint64 start, qint64 length, qint64 sourceStart);

    QColor m_backColor = QColor(0xFF, 0xFC, 0xFF);
    int m_barBorderStyle = 1;
    QColor m_borderColor = QColor(0x98, 0x9C, 0xA0);
    int m_barColorSet = 1;
    int m_barFillDirection = 1;
    QImage m_barPic;
    int m_barSpaceBetweenImages = 2;
    int m_barStyle = 0;
    int m_min = 0;
    int m_max = 100;
    int m_value = 0;
    int m_lastDrawnValue = 0;
    bool m_repaintPending = true;

    QImage m_canvas;
    QRegion m_drawn; // what the drawing since the last Refresh changed

    // Geometry, in pixels, along the bar in fill order.
    bool m_hasTrack = false; // room for at least one pixel of a tile
    qint64 m_tile = 0;       // tile length along the bar
    qint64 m_thickness = 0;  // tile thickness across it
    qint64 m_step = 0;
    qint64 m_trackStart = 0;
    qint64 m_trackEnd = 0;
    qint64 m_trackLength = 0;
    qint64 m_usable = 0; // how many pixels the value range maps onto
};

} // namespace widgets
