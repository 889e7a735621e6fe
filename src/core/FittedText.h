#pragma once

class QLabel;
class QString;

namespace core {

// Sets a one-line label's text, its font made smaller where the text would be wider than the
// label; the font never grows back.
void setFittedText(QLabel &label, const QString &text);

} // namespace core
