/*
 * Reads INI text line by line and keeps each line's offset and length within the text. It
 * recognises section headers and name=value entries and matches names without regard to case.
 * locate() finds where a section and key sit, so that the text can be edited in place, and Index
 * builds sorted look-up tables for value(). Every QStringView points into the text given to
 * splitLines, or into Index's own copy, so that text must outlive the views.
 */
#include "core/IniLines.h"

#include <algorithm>

namespace core::ini {

namespace {

int compareNames(QStringView a, QStringView b)
{
    // Sorting and matching share this one case-insensitive comparison, so the binary search and
    // the equality check agree.
    return a.compare(b, Qt::CaseInsensitive);
}

bool sameName(QStringView a, QStringView b)
{
    return compareNames(a, b) == 0;
}

std::optional<QStringView> sectionNameView(QStringView line)
{
    const QStringView trimmed = line.trimmed();
    if (!trimmed.startsWith(QLatin1Char('[')))
        return std::nullopt;
    const qsizetype close = trimmed.indexOf(QLatin1Char(']'));
    // For "[Net]", close is 4, so mid(1, 3) gives "Net". A header with no ']' takes the rest of
    // the line. The name is trimmed, so "[ A ]" names "A".
    return trimmed.mid(1, close < 0 ? -1 : close - 1).trimmed();
}

std::optional<QStringView> entryNameView(QStringView line)
{
    const QStringView trimmed = line.trimmed();
    const qsizetype equals = trimmed.indexOf(QLatin1Char('='));
    // A line without '=' is no entry. A line starting with ';' or '#' is a comment, even when it
    // contains '='.
    if (equals < 0 || trimmed.startsWith(QLatin1Char(';')) || trimmed.startsWith(QLatin1Char('#')))
        return std::nullopt;
    return trimmed.left(equals).trimmed();
}

// The first element whose name is not less than name, in a range sorted by name.
template<typename Range>
auto firstNamed(const Range &range, QStringView name)
{
    // lower_bound needs a range sorted by compareNames, and the Index constructor sorts both of
    // its levels that way.
    return std::lower_bound(range.begin(), range.end(), name,
                            [](const auto &element, QStringView n) { return compareNames(element.name, n) < 0; });
}

} // namespace

QList<Line> splitLines(const QString &text)
{
    QList<Line> lines;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        // next points past the '\n'. A last line without a newline ends at the end of the text,
        // and a trailing newline yields no empty final line.
        const qsizetype next = end < 0 ? text.size() : end + 1;
        if (end < 0)
            end = text.size();
        qsizetype length = end - start;
        // The '\r' of a CRLF ending is left out, so start + length is where the line's content
        // ends.
        if (length > 0 && text.at(start + length - 1) == QLatin1Char('\r'))
            --length;
        lines.append({start, length, QStringView(text).mid(start, length)});
        start = next;
    }
    return lines;
}

std::optional<QString> sectionName(QStringView line)
{
    if (const auto name = sectionNameView(line))
        return name->toString();
    return std::nullopt;
}

std::optional<QString> entryName(QStringView line)
{
    if (const auto name = entryNameView(line))
        return name->toString();
    return std::nullopt;
}

QStringView rawValue(QStringView line)
{
    // Without '=', indexOf gives -1, and adding 1 makes the whole line the value. Otherwise the
    // value is everything after the first '=', trimmed, with any quotes kept.
    return line.mid(line.indexOf(QLatin1Char('=')) + 1).trimmed();
}

Place locate(const QList<Line> &lines, const QString &section, const QString &name)
{
    Place place;
    // Only the first header whose name matches counts. The next header after it ends the section,
    // and any later section of the same name is never searched.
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
        // lastNonBlank also counts comment lines, so new keys go after them.
        if (!lines[i].text.trimmed().isEmpty())
            place.lastNonBlank = i;
        const auto entry = entryName(lines[i].text);
        if (!entry)
            continue;
        place.lastEntry = i;
        // When a key repeats within the section, the first one is the entry.
        if (place.entry < 0 && sameName(*entry, name))
            place.entry = i;
    }
    if (place.header >= 0)
        place.end = lines.size();
    return place;
}

Index::Index(const QString &text) : m_text(text)
{
    for (const Line &line : splitLines(m_text)) {
        if (const auto header = sectionNameView(line.text))
            m_sections.push_back({*header, {}});
        else if (const auto entry = entryNameView(line.text); entry && !m_sections.empty())
            m_sections.back().entries.push_back({*entry, rawValue(line.text)});
    }
    // Sorted stably, the first section and entry of each name lead their runs.
    const auto byName = [](const auto &a, const auto &b) { return compareNames(a.name, b.name) < 0; };
    const auto sameNames = [](const auto &a, const auto &b) { return sameName(a.name, b.name); };
    std::stable_sort(m_sections.begin(), m_sections.end(), byName);
    // The stable sort and unique keep only the first section of each name, together with its
    // entries. For "[A] k=1" followed later by "[a] k=2 j=3", only k=1 remains, and j is lost
    // along with the second section.
    m_sections.erase(std::unique(m_sections.begin(), m_sections.end(), sameNames), m_sections.end());
    for (Section &section : m_sections) {
        std::stable_sort(section.entries.begin(), section.entries.end(), byName);
        section.entries.erase(std::unique(section.entries.begin(), section.entries.end(), sameNames),
                              section.entries.end());
        section.entries.shrink_to_fit();
    }
    m_sections.shrink_to_fit();
}

std::optional<QStringView> Index::value(const QString &section, const QString &name) const
{
    const auto inSection = firstNamed(m_sections, section);
    if (inSection == m_sections.end() || !sameName(inSection->name, section))
        return std::nullopt;
    const auto entry = firstNamed(inSection->entries, name);
    if (entry == inSection->entries.end() || !sameName(entry->name, name))
        return std::nullopt;
    // The view points into m_text, so it stays valid only while this Index lives.
    return entry->value;
}

} // namespace core::ini
