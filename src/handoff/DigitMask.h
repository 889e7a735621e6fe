#pragma once

#include <QString>

namespace handoff {

// A text for the status line, the screen or a log with every digit shown as "*": a PIN, and
// the card digits a PIN is taken from, never show in the clear.
inline QString maskDigits(QString text)
{
    for (QChar &c : text) {
        if (c.isDigit())
            c = QLatin1Char('*');
    }
    return text;
}

} // namespace handoff
