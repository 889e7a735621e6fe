#pragma once

#include <QtGlobal>

class QLabel;
class QString;

namespace core {

// Sets a one-line label's text, its font made smaller where the text would be wider than the
// label; the font never grows back.
void setFittedText(QLabel &label, const QString &text);

// Shows text in a word-wrapping label of fixed size, whole: at the label's font where it fits,
// else with the font made smaller, down to smallestPoints (0: never smaller). A text that does
// not fit even then loses characters from its middle, so that both its start and its end stay in
// view: a failure's text ends with where it happened ("NA LINHA n") and the setting to fix.
void showFittedInArea(QLabel &label, const QString &text, qreal smallestPoints = 0);

} // namespace core
