#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

// The lines of an INI-style text as both of the station's stores read them: "[section]"
// headers and "name=value" entries, names matched without regard to case, the first section
// and the first entry of a name winning; lines starting with ';' or '#' are comments.
namespace core::ini {

// One line with its place in the text, so an edit can replace exactly that line.
struct Line
{
    qsizetype start;
    qsizetype length; // without the line ending
    QStringView text;
};

QList<Line> splitLines(const QString &text);
std::optional<QString> sectionName(QStringView line);
std::optional<QString> entryName(QStringView line);
// The text after "=", without surrounding blanks.
QStringView rawValue(QStringView line);

// Where an entry stands among the lines.
struct Place
{
    qsizetype header = -1;       // the section's header line, -1 when there is no such section
    qsizetype end = -1;          // the first line after the section
    qsizetype entry = -1;        // the entry's line, -1 when the section has none of that name
    qsizetype lastEntry = -1;    // the section's last entry (its header when it has none)
    qsizetype lastNonBlank = -1; // the section's last line that is not blank
};

Place locate(const QList<Line> &lines, const QString &section, const QString &name);

// The values of a text as locate() finds them, for texts read far more often than written:
// one pass over the lines, then each look-up is a binary search on a hash of the folded name.
// An entry is its place in the kept text and that hash, 16 bytes, so the index of a file of
// many short lines takes less than the text.
class Index
{
public:
    explicit Index(const QString &text);
    // The entry's rawValue(); nullopt when locate() finds no entry.
    std::optional<QStringView> value(const QString &section, const QString &name) const;

private:
    struct Entry
    {
        qsizetype start; // where the name starts in the text; name and value are read from there
        quint64 key;
    };
    struct Section
    {
        QStringView name;
        quint64 key;
        // A QList grows and gives back room with realloc(): a large one is not copied over.
        QList<Entry> entries; // by key, the first entry of each name only
    };

    QStringView lineFrom(const Entry &entry) const;
    QStringView nameOf(const Entry &entry) const;
    static QStringView nameOf(const Section &section) { return section.name; }

    QString m_text;
    QList<Section> m_sections; // by key, the first section of each name only

    friend class ::QTypeInfo<Section>;
};

} // namespace core::ini

// A section moves as its bytes (a view, a key and a list): a growing list of sections is
// reallocated, not rebuilt element by element.
Q_DECLARE_TYPEINFO(core::ini::Index::Section, Q_RELOCATABLE_TYPE);
