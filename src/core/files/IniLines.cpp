#include "core/files/IniLines.h"

#include <algorithm>

namespace core::ini {

namespace {

bool sameName(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Calls f with each line of the text, without its line ending ("\n" or "\r\n").
template<typename F>
void forEachLine(const QString &text, F f)
{
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        const qsizetype next = end < 0 ? text.size() : end + 1;
        if (end < 0)
            end = text.size();
        qsizetype length = end - start;
        if (length > 0 && text.at(start + length - 1) == QLatin1Char('\r'))
            --length;
        f(Line{start, length, QStringView(text).mid(start, length)});
        start = next;
    }
}

// The name a line without surrounding blanks gives as a header, or as an entry.
std::optional<QStringView> headerIn(QStringView trimmed)
{
    if (!trimmed.startsWith(QLatin1Char('[')))
        return std::nullopt;
    const qsizetype close = trimmed.indexOf(QLatin1Char(']'));
    return trimmed.mid(1, close < 0 ? -1 : close - 1).trimmed();
}

std::optional<QStringView> entryIn(QStringView trimmed)
{
    const qsizetype equals = trimmed.indexOf(QLatin1Char('='));
    if (equals < 0 || trimmed.startsWith(QLatin1Char(';')) || trimmed.startsWith(QLatin1Char('#')))
        return std::nullopt;
    return trimmed.left(equals).trimmed();
}

// A hash of the name as sameName() folds it, character by character with simple case
// folding: names that compare equal have the same key.
quint64 nameKey(QStringView name)
{
    quint64 key = 14695981039346656037ULL; // FNV-1a over the folded code points
    const auto add = [&key](char32_t c) { key = (key ^ c) * 1099511628211ULL; };
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        if (c < 0x80) {
            add(c >= u'A' && c <= u'Z' ? char32_t(c - u'A' + u'a') : char32_t(c));
        } else if (QChar::isHighSurrogate(c) && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            add(QChar::toCaseFolded(QChar::surrogateToUcs4(c, name[i + 1].unicode())));
            ++i;
        } else {
            add(QChar::toCaseFolded(char32_t(c)));
        }
    }
    return key;
}

// Sorts by key, then by place in the text, so that the first of each name leads its run, and
// drops every element after the first of its name.
template<typename Elements, typename NameOf, typename PlaceOf>
void keepFirstOfEachName(Elements &elements, NameOf nameOf, PlaceOf placeOf)
{
    std::sort(elements.begin(), elements.end(), [&placeOf](const auto &a, const auto &b) {
        return a.key != b.key ? a.key < b.key : placeOf(a) < placeOf(b);
    });
    const auto sameNames = [&nameOf](const auto &a, const auto &b) {
        return a.key == b.key && sameName(nameOf(a), nameOf(b));
    };
    elements.erase(std::unique(elements.begin(), elements.end(), sameNames), elements.end());
    elements.squeeze();
}

// The first element of that name, in a range kept by keepFirstOfEachName(); end() when there
// is none.
template<typename Range, typename NameOf>
auto firstNamed(const Range &range, QStringView name, NameOf nameOf)
{
    const quint64 key = nameKey(name);
    auto element =
        std::lower_bound(range.begin(), range.end(), key, [](const auto &e, quint64 k) { return e.key < k; });
    for (; element != range.end() && element->key == key; ++element) {
        if (sameName(nameOf(*element), name))
            return element;
    }
    return range.end();
}

} // namespace

QList<Line> splitLines(const QString &text)
{
    QList<Line> lines;
    lines.reserve(text.count(QLatin1Char('\n')) + 1);
    forEachLine(text, [&lines](const Line &line) { lines.append(line); });
    return lines;
}

std::optional<QString> sectionName(QStringView line)
{
    if (const auto name = headerIn(line.trimmed()))
        return name->toString();
    return std::nullopt;
}

std::optional<QString> entryName(QStringView line)
{
    if (const auto name = entryIn(line.trimmed()))
        return name->toString();
    return std::nullopt;
}

QStringView rawValue(QStringView line)
{
    return line.mid(line.indexOf(QLatin1Char('=')) + 1).trimmed();
}

Place locate(const QList<Line> &lines, const QString &section, const QString &name)
{
    Place place;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QStringView trimmed = lines[i].text.trimmed();
        if (const auto header = headerIn(trimmed)) {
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
        if (!trimmed.isEmpty())
            place.lastNonBlank = i;
        const auto entry = entryIn(trimmed);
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
    forEachLine(m_text, [this](const Line &line) {
        const QStringView trimmed = line.text.trimmed();
        if (const auto header = headerIn(trimmed)) {
            if (!m_sections.isEmpty())
                m_sections.back().entries.squeeze();
            m_sections.append({*header, nameKey(*header), {}});
        } else if (const auto entry = entryIn(trimmed); entry && !m_sections.isEmpty()) {
            m_sections.back().entries.append({entry->data() - m_text.constData(), nameKey(*entry)});
        }
    });
    const auto nameOfElement = [this](const auto &element) { return this->nameOf(element); };
    keepFirstOfEachName(m_sections, nameOfElement, [](const Section &section) { return section.name.data(); });
    for (Section &section : m_sections)
        keepFirstOfEachName(section.entries, nameOfElement, [](const Entry &entry) { return entry.start; });
}

// The entry's line from its name on: the first "=" in it follows the name.
QStringView Index::lineFrom(const Entry &entry) const
{
    const qsizetype end = m_text.indexOf(QLatin1Char('\n'), entry.start);
    return QStringView(m_text).sliced(entry.start, (end < 0 ? m_text.size() : end) - entry.start);
}

// The name up to the first "=" after its start, which stands on the entry's own line.
QStringView Index::nameOf(const Entry &entry) const
{
    const qsizetype equals = m_text.indexOf(QLatin1Char('='), entry.start);
    return QStringView(m_text).sliced(entry.start, equals - entry.start).trimmed();
}

std::optional<QStringView> Index::value(const QString &section, const QString &name) const
{
    const auto nameOfElement = [this](const auto &element) { return this->nameOf(element); };
    const auto inSection = firstNamed(m_sections, section, nameOfElement);
    if (inSection == m_sections.end())
        return std::nullopt;
    const auto entry = firstNamed(inSection->entries, name, nameOfElement);
    if (entry == inSection->entries.end())
        return std::nullopt;
    return rawValue(lineFrom(*entry));
}

} // namespace core::ini
