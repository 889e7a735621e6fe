#include "core/window/StatusLine.h"

#include "core/settings/SettingKeys.h"

#include <QEvent>
#include <QFontMetrics>
#include <algorithm>

namespace core {

StatusLine::StatusLine(QWidget *parent) : QLabel(parent)
{
}

void StatusLine::setFullText(const QString &text)
{
    m_fullText = text;
    setToolTip(text);
    fit();
}

namespace {

const QString Cut = QStringLiteral("…");

// The narrowest a place's path is shown: its file name after a cut.
int pathLeast(const QString &path, const QFontMetrics &metrics)
{
    return metrics.horizontalAdvance(Cut + path.mid(path.lastIndexOf(u'/')).section(u',', 0, 0));
}

// The keys' names of a place without the section's words, as a narrow line shows them.
QString shortNames(const QString &text, const SettingKey::PlaceInText &place)
{
    return text.mid(place.opens, place.section - place.opens) + QLatin1Char(' ');
}

// The narrowest line that shows the place at the end of text (its keys' names and its file
// name) after a cut; 0 when text ends with no place.
int placeLeast(const QString &text, const QFontMetrics &metrics)
{
    const std::optional<SettingKey::PlaceInText> place = SettingKey::placeAtEndOf(text);
    if (!place)
        return 0;
    return metrics.horizontalAdvance(Cut + shortNames(text, *place)) + pathLeast(text.mid(place->file), metrics) + 1;
}

} // namespace

QString StatusLine::fitted(const QString &line, const QFontMetrics &metrics, int width)
{
    if (metrics.horizontalAdvance(line) <= width)
        return line;
    // A note appended in brackets keeps what the room left by the text before it allows: that
    // text keeps its place, or a third of the line.
    const qsizetype note = line.endsWith(QLatin1Char(']')) ? line.lastIndexOf(QStringLiteral(" [")) : -1;
    if (note > 0) {
        const QString head = line.left(note);
        const int headLeast = std::min(metrics.horizontalAdvance(head), std::max(placeLeast(head, metrics), width / 3));
        const QString appended = metrics.elidedText(line.mid(note), Qt::ElideRight, width - headLeast);
        return fittedPlace(head, metrics, width - metrics.horizontalAdvance(appended)) + appended;
    }
    return fittedPlace(line, metrics, width);
}

QString StatusLine::fittedPlace(const QString &text, const QFontMetrics &metrics, int width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    const std::optional<SettingKey::PlaceInText> place = SettingKey::placeAtEndOf(text);
    if (!place)
        return metrics.elidedText(text, Qt::ElideMiddle, width);
    // The keys' names stay whole and the file's path keeps at least its file name, losing its
    // start; the rest of the text keeps up to a third of the line, losing its middle, and the
    // section's words go first when they leave it less.
    const QString rest = text.left(place->opens);
    const QString path = text.mid(place->file);
    const int leastForPath = pathLeast(path, metrics);
    const int restShare = std::min(metrics.horizontalAdvance(rest), width / 3);
    QString names = text.mid(place->opens, place->file - place->opens);
    if (metrics.horizontalAdvance(names) + leastForPath + restShare > width)
        names = shortNames(text, *place);
    const int namesWidth = metrics.horizontalAdvance(names);
    if (namesWidth + leastForPath >= width)
        return metrics.elidedText(text, Qt::ElideMiddle, width);
    const int pathWidth = std::max(leastForPath, width - namesWidth - restShare);
    const QString shownPlace = names + metrics.elidedText(path, Qt::ElideLeft, pathWidth);
    return metrics.elidedText(rest, Qt::ElideMiddle, width - metrics.horizontalAdvance(shownPlace)) + shownPlace;
}

void StatusLine::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    fit();
}

void StatusLine::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        fit();
}

void StatusLine::fit()
{
    QStringList lines = m_fullText.split(QLatin1Char('\n'));
    for (QString &line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        line = fitted(line, fontMetrics(), contentsRect().width());
    }
    setText(lines.join(QLatin1Char('\n')));
}

} // namespace core
