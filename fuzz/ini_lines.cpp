// The INI lines of both stores: for every entry of the text, the index finds what a look-up
// among the lines finds (entries before the first header belong to no section).
#include "FuzzInput.h"
#include "core/files/IniLines.h"
#include "core/Windows1252.h"

using namespace core::ini;

constexpr qsizetype ComparedEntries = 16;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text =
        core::EncodedText::decode(fuzz::bytes(data, size), core::EncodedText::Encoding::Windows1252).text;
    const QList<Line> lines = splitLines(text);
    const Index index(text);
    std::optional<QString> section;
    qsizetype compared = 0; // a look-up among the lines walks them all: a few entries are enough
    for (const Line &line : lines) {
        fuzz::require(line.start >= 0 && line.start + line.length <= text.size(), "line inside the text");
        if (const auto name = sectionName(line.text)) {
            section = name;
            continue;
        }
        const auto name = entryName(line.text);
        if (!name || !section || ++compared > ComparedEntries)
            continue;
        const Place place = locate(lines, *section, *name);
        fuzz::require(place.entry < lines.size(), "entry inside the lines");
        const auto indexed = index.value(*section, *name);
        fuzz::require(place.entry < 0 ? !indexed : indexed && *indexed == rawValue(lines[place.entry].text),
                      "index agrees with the lines");
    }
    return 0;
}
