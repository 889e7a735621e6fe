/*
 * Tracks the text column at the display's left edge. From how far it moved since the last step, it
 * chooses a full redraw, a left shift that paints only the new columns, or no painting.
 */
#include "core/window/LedScroll.h"

#include <cstdlib>

namespace core {

void LedScroll::reset(qint64 columns, qint64 textWidth, qint64 step)
{
    m_columns = columns;
    m_textWidth = textWidth;
    m_step = step;
    // Starting at minus the column count puts the text's first column just past the right edge.
    m_position = -columns;
    m_redraw = true;
}

LedScroll::Step LedScroll::nextStep()
{
    Step step;
    step.firstColumn = m_position;
    step.lastColumn = m_position + m_columns;
    const qint64 moved = std::llabs(m_position - m_lastPosition);
    // A move of a whole display or more, or the redraw pending after reset, clears and repaints
    // every column.
    if (moved >= m_columns || m_redraw) {
        step.clear = true;
        m_redraw = false;
    } else if (m_position > m_lastPosition) {
        // With 351 columns and a step of 2: keep 349 cells, shift 2, and paint columns
        // position+349 to position+351 from cell 349.
        const qint64 keep = m_columns - moved;
        step.shiftCells = moved;
        step.firstColumn = m_position + keep;
        step.firstCell = keep;
    } else {
        // No move, or a move to the right: firstColumn passes lastColumn, so nothing is drawn.
        step.firstColumn = step.lastColumn + 1;
    }
    return step;
}

bool LedScroll::advance()
{
    m_lastPosition = m_position;
    // Scrolling ends once position reaches textWidth, when the text's last column has left the
    // left edge.
    if (m_position < m_textWidth) {
        m_position += m_step;
        return true;
    }
    return false;
}

} // namespace core
