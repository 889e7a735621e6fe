#include "decisionbench/QuietServices.h"

namespace decisionbench {

// Uppercases the text except for that one style, and clears the PIN unless keepPin is set.
void QuietScreen::MostraMensagem(const QString &text, const QString &style, bool, bool keepPin)
{
    m_message = style == QLatin1String("14211288") ? text : text.toUpper();
    if (!keepPin)
        m_pin.clear();
}

} // namespace decisionbench
