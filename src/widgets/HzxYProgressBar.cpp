/*
 * Draws a bar of repeated picture tiles into the off-screen image m_canvas, and paintEvent only
 * copies that image out. Look setters, resizes and enabled changes go through repaintWhole, which
 * sets m_repaintPending and calls Refresh; setValue calls Refresh directly. Refresh rebuilds
 * background, border and geometry only while that flag is set, then draws the bar for BarStyle and
 * asks Qt to repaint just the region m_drawn that the drawing helpers collected. CalculaGeometria
 * fills the track fields that position, drawTile, fillAlong and drawAlong share, all counted along
 * the bar and turned into rectangles by alongTheBar.
 */
#include "widgets/HzxYProgressBar.h"

#include "core/log/ErrorLog.h"
#include "core/log/Errors.h"
#include "widgets/BarPictures.h"

#include <QBitmap>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

namespace widgets {

namespace {

const QColor DisabledBorder(195, 195, 176);

// numerator / denominator (denominator > 0) to the nearest whole number, halves to even.
qint64 roundHalfEven(qint64 numerator, qint64 denominator)
{
    // C++ division truncates towards zero, so a negative numerator is moved to floor division with
    // a remainder in [0, denominator): -7/2 gives quotient -3 and remainder -1, which become -4
    // and 1.
    qint64 quotient = numerator / denominator;
    qint64 remainder = numerator % denominator;
    if (remainder < 0) {
        --quotient;
        remainder += denominator;
    }
    // Above half rounds up, and exactly half rounds to the even quotient: 7/2 gives 4 because 3 is
    // odd, 5/2 gives 2, and -7/2 stays -4.
    if (2 * remainder > denominator || (2 * remainder == denominator && quotient % 2 != 0))
        ++quotient;
    return quotient;
}

} // namespace

HzxYProgressBar::HzxYProgressBar(QWidget *parent) : QWidget(parent), m_barPic(barPicture(QStringLiteral("PRG10")))
{
    // paintEvent fills every pixel it is asked for from the canvas, so Qt need not clear the
    // background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void HzxYProgressBar::setBackColor(const QColor &colour)
{
    changeLook(m_backColor, colour);
}

void HzxYProgressBar::setBarBorderStyle(int style)
{
    changeLook(m_barBorderStyle, style);
}

void HzxYProgressBar::setBorderColor(const QColor &colour)
{
    changeLook(m_borderColor, colour);
}

void HzxYProgressBar::setBarColorSet(int set)
{
    m_barColorSet = set;
    // Set 0 keeps the current picture with no redraw; when the set's picture cannot be loaded, the
    // old picture and the canvas stay as they are.
    if (set != 0 && CarregaImagemBarra())
        repaintWhole();
}

void HzxYProgressBar::setBarFillDirection(int direction)
{
    m_barFillDirection = direction;
    repaintWhole();
}

void HzxYProgressBar::setBar_Pic(const QImage &picture)
{
    m_barPic = picture;
    repaintWhole();
}

void HzxYProgressBar::setBarSpaceBetweenImages(int pixels)
{
    m_barSpaceBetweenImages = pixels;
    repaintWhole();
}

void HzxYProgressBar::setBarStyle(int style)
{
    changeLook(m_barStyle, style);
}

void HzxYProgressBar::setMin(int min)
{
    // Keeping Min below Max keeps the range in position above zero, which roundHalfEven needs.
    if (min >= m_max)
        return;
    m_min = min;
    repaintWhole();
}

void HzxYProgressBar::setMax(int max)
{
    if (max <= m_min)
        return;
    m_max = max;
    repaintWhole();
}

void HzxYProgressBar::setValue(int value)
{
    // Value is not clamped; the draw methods decide what a value outside Min..Max draws.
    m_value = value;
    Refresh();
}

void HzxYProgressBar::Refresh()
{
    // Only a whole repaint rebuilds the background and geometry; a value change draws over the
    // canvas as it stands.
    if (m_repaintPending) {
        PintaFundo();
        CalculaGeometria();
    }
    if (m_barStyle == 0)
        DesenhaBarraPreenchida();
    else if (m_barStyle == 1)
        DesenhaBarraMovel();
    m_repaintPending = false;
    // The next value change starts from here, so only the difference is drawn.
    m_lastDrawnValue = m_value;
    update(m_drawn);
    m_drawn = QRegion();
}

void HzxYProgressBar::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.drawImage(event->rect(), m_canvas, event->rect());
}

void HzxYProgressBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    repaintWhole();
}

void HzxYProgressBar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        repaintWhole();
}

void HzxYProgressBar::repaintWhole()
{
    m_repaintPending = true;
    Refresh();
}

// The picture of the colour set for the fill direction. A set without pictures keeps the
// picture there is.
bool HzxYProgressBar::CarregaImagemBarra()
{
    // For example, set 3 with direction 2 asks for "prg31"; a direction outside 0..3 adds no
    // digit.
    QString name = QStringLiteral("prg%1").arg(m_barColorSet);
    if (m_barFillDirection == 0 || m_barFillDirection == 1)
        name += QLatin1Char('0');
    else if (m_barFillDirection == 2 || m_barFillDirection == 3)
        name += QLatin1Char('1');
    const QImage picture = barPicture(name);
    // The error is logged and false returned, so setBarColorSet skips the redraw.
    if (picture.isNull()) {
        core::logError(QStringLiteral("HzxYProgressBar.BarColorSet"),
                       QStringLiteral("Recurso com identificador '%1' não encontrado").arg(name),
                       core::ErrorNumber::ResourceNotFound);
        return false;
    }
    m_barPic = picture;
    return true;
}

void HzxYProgressBar::PintaFundo()
{
    if (m_canvas.size() != size())
        m_canvas = QImage(size(), QImage::Format_RGB32);
    m_canvas.fill(m_backColor);
    // A zero-size widget leaves a null canvas that cannot be painted on.
    if (m_barBorderStyle == 1 && !m_canvas.isNull())
        PintaBorda();
    AjustaRegiao();
    m_drawn = rect();
}

// A one-pixel frame with a quarter arc inside each corner.
void HzxYProgressBar::PintaBorda()
{
    const int w = width();
    const int h = height();
    QPainter painter(&m_canvas);
    painter.setPen(isEnabled() ? m_borderColor : DisabledBorder);
    painter.drawRect(0, 0, w - 1, h - 1);
    // Angles are in sixteenths of a degree, so each arc is a quarter circle in an 8-pixel corner
    // box, starting at 90°, 0°, 180° and 270° for the four corners.
    painter.drawArc(0, 0, 7, 7, 90 * 16, 90 * 16);
    painter.drawArc(w - 8, 0, 7, 7, 0, 90 * 16);
    painter.drawArc(0, h - 8, 7, 7, 180 * 16, 90 * 16);
    painter.drawArc(w - 8, h - 8, 7, 7, 270 * 16, 90 * 16);
}

void HzxYProgressBar::AjustaRegiao()
{
    const int w = width();
    const int h = height();
    if (m_barBorderStyle != 1) {
        setMask(QRegion(0, 0, w, h));
        return;
    }
    // color1 marks the visible pixels; the rounded rectangle, one pixel wider than the widget and
    // reaching past its top and bottom, rounds the corners with radius 4.
    QBitmap rounded(w + 1, h + 1);
    rounded.fill(Qt::color0);
    QPainter painter(&rounded);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::color1);
    painter.drawRoundedRect(QRectF(0, -1, w + 1, h + 2), 4, 4);
    painter.end();
    setMask(rounded);
}

void HzxYProgressBar::CalculaGeometria()
{
    m_hasTrack = false;
    // A missing picture or an unknown direction leaves no track, so nothing is drawn.
    if (m_barPic.isNull() || m_barFillDirection < 0 || m_barFillDirection > 3)
        return;
    const bool horizontal = m_barFillDirection <= 1;
    const qint64 length = horizontal ? width() : height();
    m_tile = horizontal ? m_barPic.width() : m_barPic.height();
    // Three pixels stay free on each side across the bar, and alongTheBar places the tiles inside
    // them.
    m_thickness = (horizontal ? height() : width()) - 6;
    m_step = m_tile + m_barSpaceBetweenImages;
    // The horizontal track keeps 4 pixels after its end, the vertical one 3.
    const qint64 first = 3;
    const qint64 last = length - (horizontal ? 4 : 3);
    // For example, width 100 gives a track from 3 to 96, 94 pixels long; directions 0 and 2 swap
    // its start and end.
    m_trackStart = forwards() ? first : last;
    m_trackEnd = forwards() ? last : first;
    m_trackLength = last - first + 1;
    // A zero or negative step would break the tile arithmetic below.
    if (m_step <= 0)
        return;
    if (m_barStyle == 0)
        m_usable = (m_trackLength / m_step) * m_tile + std::min(m_trackLength % m_step, m_tile);
    else if (m_barStyle == 1)
        m_usable = m_trackLength;
    m_hasTrack = m_tile > 0 && m_thickness > 0 && m_usable > 0;
}

// Tiles from the value last drawn up to Value, the last one partly when Value ends inside it;
// or, when Value went down, the track cleared beyond the new fill edge.
void HzxYProgressBar::DesenhaBarraPreenchida()
{
    if (!m_hasTrack)
        return;
    // A whole repaint draws from Min over a fresh background; otherwise drawing starts from the
    // value last drawn.
    qint64 from = m_repaintPending ? m_min : m_lastDrawnValue;
    const qint64 range = qint64(m_max) - m_min;
    if (m_value > from) {
        if (m_value <= m_min)
            return;
        from = std::max(from, qint64(m_min));
        // Value's pixel on the usable stretch: with range 0..100, usable 80 and Value 45 this is
        // 36, which lies in tile 3 at pixel 6.
        const qint64 last = position(m_value, m_usable);
        // Tiles past the end of the track would draw nothing.
        for (qint64 i = position(from, m_usable) / m_tile; i <= last / m_tile && i * m_step < m_trackLength; ++i) {
            // This is the value at the end of tile i, truncated; once it passes Value, the tile is
            // drawn only in part and drawing stops. In the example, tiles 0..2 end at 12, 25 and
            // 37 and are drawn whole, while tile 3 ends at 50 > 45, so 6 pixels of it are drawn.
            if (range * (i + 1) * m_tile / m_usable > m_value - m_min) {
                drawTile(i, last % m_tile, false);
                return;
            }
            drawTile(i, m_tile, true);
        }
    } else if (m_value < from && m_value < m_max) {
        const qint64 fill = position(m_value, m_usable);
        // Turns tile pixels back into track pixels by adding the gaps, so fill 36 becomes 3 × 12 +
        // 6 = 42; a value below Min gives a negative fill, which is clamped to 0.
        const qint64 offset = std::max<qint64>(m_step * (fill / m_tile) + fill % m_tile, 0);
        // Clears from the new fill edge to the far end of the track; forwards in the example, that
        // is 51 pixels from 45 to 95.
        if (forwards())
            fillAlong(m_trackStart + offset, m_trackEnd - (m_trackStart + offset));
        else
            fillAlong(m_trackEnd, m_trackStart - offset - m_trackEnd);
    }
}

// Three whole tiles at the place of Value, over a cleared track.
void HzxYProgressBar::DesenhaBarraMovel()
{
    // Values outside (Min, Max] draw nothing, not even a cleared track.
    if (!m_hasTrack || m_value <= m_min || m_value > m_max)
        return;
    // Clears from pixel 2 over usable + 2 pixels, one pixel beyond each end of the track.
    fillAlong(2, m_usable + 2);
    // The block of three tiles and two gaps is 3 × step − gap long, so its leading edge moves over
    // what is left: 94 − 36 + 2 = 60 pixels for tile 10 and gap 2, and Value = Max gives offset
    // 60.
    const qint64 offset = position(m_value, m_usable - 3 * m_step + m_barSpaceBetweenImages);
    for (qint64 k = 0; k < 3; ++k) {
        // Forwards, with that offset the tiles start at 3 + 60 − 1 = 62, then 74 and 86; backwards
        // they are laid out downwards from trackStart.
        if (forwards())
            drawAlong(m_trackStart + offset + k * m_step - 1, m_tile, 0);
        else
            drawAlong(m_trackStart - offset - (k + 1) * m_step + m_barSpaceBetweenImages + 1, m_tile, 0);
    }
}

// Where value lies on a stretch of `length` pixels that the value range maps onto.
qint64 HzxYProgressBar::position(qint64 value, qint64 length) const
{
    // Min maps to 0 and Max to length; the product is taken in 64 bits, and the divisor is
    // positive because setMin and setMax keep Min below Max.
    return roundHalfEven((value - m_min) * length, qint64(m_max) - m_min);
}

// Directions 1 and 3 fill from the lower coordinate up.
bool HzxYProgressBar::forwards() const
{
    return m_barFillDirection == 1 || m_barFillDirection == 3;
}

// Tile `index` of the filled bar, whole or its first `length` pixels from the fill origin, cut
// at the end of the track.
void HzxYProgressBar::drawTile(qint64 index, qint64 length, bool whole)
{
    if (forwards()) {
        const qint64 start = m_trackStart + index * m_step;
        if (start + length > m_trackEnd)
            length = m_trackEnd - start;
        drawAlong(start, std::max<qint64>(length, 0), 0);
        return;
    }
    const qint64 end = m_trackStart - index * m_step; // just past the tile
    // Backwards, the tile lies below end; a part tile takes the picture's last length pixels, so
    // with length 6 of a 10-pixel tile the source is 4..9, drawn at end − 6 to end − 1.
    qint64 start = whole ? end - m_step + m_barSpaceBetweenImages : end - length;
    // A tile that reaches past the far end of the track is cut there.
    if (start < m_trackEnd) {
        start = m_trackEnd;
        length = end - m_trackEnd;
    }
    length = std::max<qint64>(length, 0);
    drawAlong(start, length, m_tile - length);
}

QRect HzxYProgressBar::alongTheBar(qint64 start, qint64 length) const
{
    // A horizontal bar puts the stretch at x = start, 3 pixels down; a vertical one puts it at y =
    // start, 3 pixels in.
    if (m_barFillDirection <= 1)
        return QRect(int(start), 3, int(length), int(m_thickness));
    return QRect(3, int(start), int(m_thickness), int(length));
}

void HzxYProgressBar::fillAlong(qint64 start, qint64 length)
{
    // Clipping to the canvas first means m_drawn only grows by pixels that exist.
    const QRect area = alongTheBar(start, length).intersected(m_canvas.rect());
    if (area.isEmpty())
        return;
    QPainter(&m_canvas).fillRect(area, m_backColor);
    m_drawn += area;
}

// Stretches `length` pixels of the picture, from sourceStart along the bar, onto the bar.
void HzxYProgressBar::drawAlong(qint64 start, qint64 length, qint64 sourceStart)
{
    const QRect area = alongTheBar(start, length);
    if (area.isEmpty())
        return;
    // The source takes the picture's whole thickness across the bar, and drawImage stretches it to
    // m_thickness.
    const QRect source = m_barFillDirection <= 1 ? QRect(int(sourceStart), 0, int(length), m_barPic.height())
                                                 : QRect(0, int(sourceStart), m_barPic.width(), int(length));
    QPainter(&m_canvas).drawImage(area, m_barPic, source);
    m_drawn += area.intersected(m_canvas.rect());
}

} // namespace widgets
