#include "core/IniLines.h"

#include <QSet>

namespace core::ini {

namespace {

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

QList<Line> splitLines(const QString &text)
{
    QList<Line> lines;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        const qsizetype next = end < 0 ? text.size() : end + 1;
        if (end < 0)
            end = text.size();
        qsizetype length = end - start;
        if (length > 0 && text.at(start + length - 1) == QLatin1Char('\r'))
            --length;
        lines.append({start, length, QStringView(text).mid(start, length)});
        start = next;
    }
    return lines;
}

std::optional<QString> sectionName(QStringView line)
{
    const QStringView trimmed = line.trimmed();
    if (!trimmed.startsWith(QLatin1Char('[')))
        return std::nullopt;
    const qsizetype close = trimmed.indexOf(QLatin1Char(']'));
    return trimmed.mid(1, close < 0 ? -1 : close - 1).trimmed().toString();
}

std::optional<QString> entryName(QStringView line)
{
    const QStringView trimmed = line.trimmed();
    const qsizetype equals = trimmed.indexOf(QLatin1Char('='));
    if (equals < 0 || trimmed.startsWith(QLatin1Char(';')) || trimmed.startsWith(QLatin1Char('#')))
        return std::nullopt;
    return trimmed.left(equals).trimmed().toString();
}

QStringView rawValue(QStringView line)
{
    return line.mid(line.indexOf(QLatin1Char('=')) + 1).trimmed();
}

Place locate(const QList<Line> &lines, const QString &section, const QString &name)
{
    Place place;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (const auto header = sectionName(lines[i].text)) {
            if (place.header >= 0) {
                place.end = i;
                return place;
            }
            if (sameName(*header, section))
                place.header = place.lastEntry = place.lastNonBlank = i;
            continue;
        }
        if (place.header < 0)
            continue;
        if (!lines[i].text.trimmed().isEmpty())
            place.lastNonBlank = i;
        const auto entry = entryName(lines[i].text);
        if (!entry)
            continue;
        place.lastEntry = i;
        if (place.entry < 0 && sameName(*entry, name))
            place.entry = i;
    }
    if (place.header >= 0)
        place.end = lines.size();
    return place;
}

Index::Index(const QString &text) : m_text(text)
{
    QSet<QString> sections;
    bool firstOfItsName = false;
    QString section;
    for (const Line &line : splitLines(m_text)) {
        if (const auto header = sectionName(line.text)) {
            section = header->toCaseFolded(); // sections compared folded, as keyOf() folds
            firstOfItsName = !sections.contains(section);
            sections.insert(section);
            continue;
        }
        const auto entry = entryName(line.text);
        if (!firstOfItsName || !entry)
            continue;
        QString key = keyOf(section, *entry);
        if (!m_values.contains(key))
            m_values.insert(std::move(key), rawValue(line.text));
    }
}

std::optional<QStringView> Index::value(const QString &section, const QString &name) const
{
    const auto found = m_values.constFind(keyOf(section, name));
    if (found == m_values.constEnd())
        return std::nullopt;
    return *found;
}

QString Index::keyOf(QStringView section, QStringView name)
{
    // The section's length in front: names may hold any character, so no separator is safe.
    QString key = QString::number(section.size());
    key.reserve(key.size() + 1 + section.size() + name.size());
    key.append(QLatin1Char(':')).append(section).append(name);
    return std::move(key).toCaseFolded();
}

} // namespace core::ini
