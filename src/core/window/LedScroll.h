#pragma once

#include <QtGlobal>

namespace core {

// The scroll arithmetic of the LED banner, apart from any drawing: which text columns one
// step draws and where, and where the text goes next. Columns are pixel columns of the
// text bitmap; position is the text column at the display's left edge.
class LedScroll
{
public:
    // What one step draws: the display is cleared or shifted left by shiftCells cells, then
    // text columns firstColumn..lastColumn are painted from cell firstCell on.
    struct Step
    {
        bool clear = false;
        qint64 shiftCells = 0;
        qint64 firstColumn = 0;
        qint64 lastColumn = 0;
        qint64 firstCell = 0;

        bool drawsNothing() const { return firstColumn > lastColumn; }
    };

    // A new text: it enters from the right edge and the next step draws the whole display.
    void reset(qint64 columns, qint64 textWidth, qint64 step);

    Step nextStep();
    // Moves the text on after a step. False once the text has left the display.
    bool advance();

    qint64 position() const { return m_position; }
    void setPosition(qint64 position) { m_position = position; }
    qint64 columns() const { return m_columns; }

private:
    qint64 m_columns = 0;
    qint64 m_textWidth = 0;
    qint64 m_step = 0;
    qint64 m_position = 0;
    qint64 m_lastPosition = 0;
    bool m_redraw = true;
};

} // namespace core
