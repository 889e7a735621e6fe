#include "core/StatusLine.h"

#include "core/SettingKeys.h"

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

QString StatusLine::fitted(const QString &text, const QFontMetrics &metrics, int width)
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
    const QString fileName = path.mid(path.lastIndexOf(u'/')).section(u',', 0, 0);
    const int pathLeast = metrics.horizontalAdvance(QStringLiteral("…") + fileName);
    const int restShare = std::min(metrics.horizontalAdvance(rest), width / 3);
    QString names = text.mid(place->opens, place->file - place->opens);
    if (metrics.horizontalAdvance(names) + pathLeast + restShare > width)
        names = text.mid(place->opens, place->section - place->opens) + QLatin1Char(' ');
    const int namesWidth = metrics.horizontalAdvance(names);
    if (namesWidth + pathLeast >= width)
        return metrics.elidedText(text, Qt::ElideMiddle, width);
    const int pathWidth = std::max(pathLeast, width - namesWidth - restShare);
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
    setText(fitted(m_fullText, fontMetrics(), contentsRect().width()));
}

} // namespace core
