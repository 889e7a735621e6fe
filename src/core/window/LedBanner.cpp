/*
 * Draws the scrolling LED sign. Messages are loaded from the broadcast table after an optional
 * built-in line, and each one is printed black on white into m_label. LedScroll then decides, tick
 * by tick, which text columns to paint. DrawNeon paints that step's cells into m_display, using
 * m_temp as a scratch copy for the left shift, and then advances. When the text has passed,
 * ResetParams prepares the next message; after the last one the list is reloaded. Any exception
 * while drawing switches the banner off and reports it.
 */
#include "core/window/LedBanner.h"

#include "core/database/Database.h"
#include "core/log/ErrorLog.h"
#include "core/log/Errors.h"
#include "core/window/MessageBox.h"
#include "core/settings/SettingKeys.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QSqlQuery>
#include <QtMath>
#include <cmath>
#include <limits>

namespace core {

const QString LedBanner::AdvertisementLine =
    QStringLiteral("Controle de acesso para academias - gestão completa da sua academia - fale com o seu revendedor");

namespace {

const QColor DisplayBackground(0xFF, 0x80, 0x00);
// 96 dots per inch over 0.0254 metres per inch is about 3779.5, rounded to 3780.
constexpr int DotsPerMeter96Dpi = 3780;
// Upper bound on LED rows in a column; the row loop in drawStep normally stops earlier, at the
// display's bottom edge.
constexpr int MaxRows = 2000;

QImage bitmap(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.setDotsPerMeterX(DotsPerMeter96Dpi);
    image.setDotsPerMeterY(DotsPerMeter96Dpi);
    return image;
}

// A 4 by 3 LED cell: body colour, corner colour and one highlight pixel.
QImage ledCell(QColor body, QColor corner, QColor highlight)
{
    QImage cell = bitmap(4, 3);
    cell.fill(body);
    // Corner pixels take the corner colour and pixel (1, 1) the highlight, which gives each cell a
    // rounded look.
    for (const QPoint corner_ : {QPoint(0, 0), QPoint(3, 0), QPoint(0, 2), QPoint(3, 2)})
        cell.setPixelColor(corner_, corner);
    cell.setPixelColor(1, 1, highlight);
    return cell;
}

std::optional<qint64> wholeNumber(const QString &text)
{
    bool ok = false;
    // Surrounding spaces are accepted; any text that toLongLong rejects gives no value.
    const qint64 value = text.trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

} // namespace

LedBanner::LedBanner(QWidget *parent)
    : QWidget(parent)
    , m_font(QStringLiteral("DejaVu Sans"))
    , m_textArea(1400, 35)
    , m_ledOn(ledCell(QColor(255, 0, 0), QColor(98, 0, 0), Qt::white))
    , m_ledOff(ledCell(QColor(89, 0, 0), Qt::black, QColor(151, 0, 0)))
{
    setObjectName(QStringLiteral("Picture2"));
    // Antialiasing is off, so each label pixel is either the black pen or the white fill, and
    // isLit can test for pure black.
    m_font.setPointSizeF(6.75);
    m_font.setBold(false);
    m_font.setStyleStrategy(QFont::NoAntialias);
    // Slot 0 plus MaxMessages broadcast rows, so CARREGA_BROADCAST can fill indices 1 to
    // MaxMessages.
    m_messages = QStringList(MaxMessages + 1, QString());
    // 4 pixels larger than the text area each way: 1404 by 39 for the default 1400 by 35.
    m_display = bitmap(m_textArea.width() + 4, m_textArea.height() + 4);
    m_display.fill(DisplayBackground);
    // m_temp must keep the same size as m_display; DrawNeon refuses to draw when they differ.
    m_temp = m_display;
    fitToDisplay();
}

std::optional<int> LedBanner::readInterval()
{
    const std::optional<qint64> value = wholeNumber(key::BannerInterval.value());
    // Negative values and values beyond int are rejected; "3000000000", for example, gives
    // nothing.
    if (!value || *value < 0 || *value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(*value);
}

void LedBanner::start()
{
    m_stepText = key::BannerStep.value();
    CARREGA_BROADCAST();
    m_text = m_messages.at(0);
    m_index = 0;
    ResetParams();
    // ResetParams puts the text just past the right edge. DrawNeon advances it, so the saved
    // position is put back, and the first frame shows the text without moving it.
    const qint64 position = m_scroll.position();
    DrawNeon();
    m_scroll.setPosition(position);
}

void LedBanner::CARREGA_BROADCAST()
{
    m_messages.fill(QString());
    // The list is rebuilt from scratch. Slot 0 always counts: it holds the built-in line, or an
    // empty message when the NoAdvertisement key is on.
    m_total = 1;
    m_messages[0] = key::NoAdvertisement.on() ? QString() : AdvertisementLine;
    trapErrors(QStringLiteral("CARREGA_BROADCAST"), [this] {
        QSqlQuery rows = runQuery(QStringLiteral("SELECT Mensagem FROM broadcast ORDER BY rowid"));
        while (rows.next()) {
            // More than MaxMessages rows stops the load with an out-of-range error. The rows
            // already read are kept.
            if (m_total > MaxMessages)
                throw StationError(ErrorNumber::SubscriptOutOfRange, QStringLiteral("Subscrito fora do intervalo"));
            const QVariant message = rows.value(0);
            // A null Mensagem also stops the load at that row, keeping the rows before it.
            if (message.isNull())
                throw StationError(ErrorNumber::InvalidUseOfNull, QStringLiteral("Uso inválido de Null"));
            m_messages[m_total++] = message.toString();
        }
    });
}

void LedBanner::ResetParams()
{
    trapErrors(QStringLiteral("ResetParams"), [this] {
        // Metrics taken on a 1-by-1 bitmap of the same resolution, so measured widths match what
        // the painter draws on m_label.
        const QImage reference = bitmap(1, 1);
        const QFontMetricsF metrics(m_font, &reference);
        // Label pixels are also LED columns, so m_textWidth is the text's length in columns.
        m_textWidth = qRound(metrics.horizontalAdvance(m_text));
        const int textHeight = qCeil(metrics.height());
        // The label gets the same 4-pixel margin as the display. An image too large to allocate
        // comes back null and raises the out-of-memory error.
        m_label = bitmap(m_textWidth + 4, textHeight + 4);
        if (m_label.isNull())
            throw StationError(ErrorNumber::OutOfMemory, QStringLiteral("Memória insuficiente"));
        m_label.fill(Qt::white);
        QPainter painter(&m_label);
        painter.setFont(m_font);
        painter.setPen(Qt::black);
        painter.drawText(QRectF(m_label.rect()), Qt::AlignLeft | Qt::AlignTop, m_text);
        painter.end();

        // A step that is not a whole number is logged and holds the text still, so the
        // error is written once instead of at every tick.
        const std::optional<qint64> step = wholeNumber(m_stepText);
        if (!step)
            logError(QStringLiteral("ResetParams"),
                     QStringLiteral("Tipos incompatíveis: passada \"%1\"").arg(m_stepText), ErrorNumber::TypeMismatch);

        const QSize displaySize(m_textArea.width() + 4, m_textArea.height() + 4);
        // The display is remade only when the text area changed. fitToDisplay is skipped for a
        // null bitmap, which DrawNeon then reports as an invalid picture.
        if (m_display.size() != displaySize) {
            m_display = bitmap(displaySize.width(), displaySize.height());
            m_temp = m_display;
            if (!m_display.isNull())
                fitToDisplay();
        }
        // Display pixels over cell width, rounded: a 1404-pixel display with 4-pixel cells gives
        // 351 columns.
        const qint64 columns = std::llround(double(m_display.width()) / m_ledOff.width());
        m_scroll.reset(columns, m_textWidth, step.value_or(0));
    });
}

void LedBanner::DrawNeon()
{
    try {
        // m_temp must match m_display because shiftLeft copies between them.
        if (m_display.isNull() || m_temp.size() != m_display.size())
            throw StationError(ErrorNumber::InvalidPicture, QStringLiteral("Imagem inválida"));
        drawStep();
        update();
        // advance returns false once the text has scrolled past; the next message is prepared
        // here, inside the same tick.
        if (!m_scroll.advance())
            nextMessage();
    } catch (const std::exception &error) {
        // Any std::exception from the checks, the drawing or the next message's preparation ends
        // the banner.
        switchOff(error);
    }
}

void LedBanner::drawStep()
{
    const LedScroll::Step step = m_scroll.nextStep();
    // Both bitmaps are blanked, so no old cells remain in the scratch copy either.
    if (step.clear) {
        m_display.fill(DisplayBackground);
        m_temp.fill(DisplayBackground);
    } else if (step.shiftCells > 0) {
        shiftLeft(step.shiftCells);
    }
    if (step.drawsNothing())
        return;

    const int cellWidth = m_ledOff.width();
    const int cellHeight = m_ledOff.height();
    QPainter painter(&m_display);
    // New columns start at cell firstCell: 0 after a clear, or the kept width after a shift.
    qint64 x = step.firstCell * cellWidth;
    for (qint64 column = step.firstColumn; column <= step.lastColumn; ++column) {
        int y = 0;
        // Rows continue until y passes the display height. With a 39-pixel display and 3-pixel
        // cells, rows 0 to 13 are drawn, and row 13 at y 39 is clipped.
        for (int row = 0; row <= MaxRows; ++row) {
            painter.drawImage(int(x), y, isLit(column, row) ? m_ledOn : m_ledOff);
            y += cellHeight;
            if (y > m_display.height())
                break;
        }
        x += cellWidth;
        if (x > m_display.width())
            break;
    }
}

void LedBanner::shiftLeft(qint64 cells)
{
    const int cellWidth = m_ledOff.width();
    // The kept part is the cells not shifted out. With 351 columns and a 2-cell shift, 349 cells
    // (1396 pixels) from x 8 are kept.
    const int keptWidth = int((m_scroll.columns() - cells) * cellWidth);
    const QRect kept(int(cells * cellWidth), 0, keptWidth, m_display.height());
    {
        QPainter temp(&m_temp);
        temp.drawImage(QPoint(0, 0), m_display, kept);
    }
    QPainter display(&m_display);
    display.drawImage(QPoint(0, 0), m_temp, QRect(0, 0, keptWidth, m_display.height()));
}

bool LedBanner::isLit(qint64 column, int row) const
{
    // Columns outside the text and pixels outside the label are unlit, so blank cells fill the
    // display before and after the text.
    if (column < 0 || column > m_textWidth || !m_label.valid(int(column), row))
        return false;
    // Only pure black counts as lit; the alpha byte is masked off.
    return (m_label.pixel(int(column), row) & 0xFFFFFF) == 0;
}

void LedBanner::nextMessage()
{
    ++m_index;
    // After the last message the list is reloaded from the database, so changes to the broadcast
    // table show on the next round.
    if (m_index == m_total) {
        CARREGA_BROADCAST();
        m_index = 0;
    }
    m_text = m_messages.at(m_index);
    ResetParams();
}

void LedBanner::switchOff(const std::exception &failure)
{
    // The on key is written as NÃO as well as clearing the in-memory flag that the tick checks.
    key::BannerOn.write(QStringLiteral("NÃO"));
    m_on = false;
    logFailure(QStringLiteral("DrawNeon"), failure);
    MensagemErro(errorText(failure), QStringLiteral("Erro de operação"));
}

void LedBanner::setTextArea(int width, int height)
{
    // Only stored here; ResetParams remakes the display at this size when the next message is
    // prepared.
    m_textArea = QSize(width, height);
}

void LedBanner::setScale(const LayoutScale &scale)
{
    m_scale = scale;
    fitToDisplay();
}

void LedBanner::fitToDisplay()
{
    // The widget takes the display's pixel size times the layout scale; paintEvent stretches the
    // bitmap into it.
    setFixedSize(m_scale.size(m_display.size()));
}

QSize LedBanner::sizeHint() const
{
    return m_scale.size(m_display.size());
}

void LedBanner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Smoothing softens the cell grid when the layout factor is not 1.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect(), m_display);
}

} // namespace core
