/*
 * Tests of SectionLog, which appends stamped entries to one section of an INI file, numbers
 * repeated stamps, and moves the oldest entries out through a callback once the section holds
 * twice its bound. Each test makes a file in a StationFolder and appends through logOf or a
 * SectionLog with its own callback. It then compares the file's bytes, or the keys IniFile reads
 * from it, with what is expected. An open QFile reader shows which appends only added bytes at the
 * end and which rewrote the file.
 */
#include "core/files/IniFile.h"
#include "core/log/SectionLog.h"
#include "support/StationFolder.h"

#include <QFile>
#include <gtest/gtest.h>

using core::IniFile;
using core::SectionLog;
using testing_support::StationFolder;

namespace {

// The section is found without regard to case: the UTF-8 case below continues an existing "[log]"
// section rather than adding "[LOG]".
const QString Section = QStringLiteral("LOG");
// Every append with the same stamp gets its own key: the first is the bare stamp, then " #2", "
// #3", and so on.
const QString Stamp = QStringLiteral("260310100000");

// keep defaults to 100, far above what these tests append, so only tests that pass a small keep
// ever move entries out. The callback collects the moved lines when asked and always reports
// success.
SectionLog logOf(const QString &path, qsizetype keep = 100, QStringList *moved = nullptr)
{
    return SectionLog(path, Section, keep, [moved](const QStringList &lines) {
        if (moved)
            *moved += lines;
        // Returning true lets SectionLog drop the moved lines from the file; the test with a
        // refusing callback shows they stay when it returns false.
        return true;
    });
}

// Every line goes at the end of the file: a reader that opened it before sees each one come.
TEST(SectionLog, LinesAreAppendedUnderTheKeysTheProfileServiceWouldGive)
{
    StationFolder folder;
    const QString path = folder.file(QStringLiteral("LogHenry.ini"));
    const SectionLog log = logOf(path);
    ASSERT_TRUE(log.append(Stamp, QStringLiteral("primeiro")));
    QFile reader(path);
    ASSERT_TRUE(reader.open(QIODevice::ReadOnly));
    // The reader stays open at the end of what it read, so each later readAll returns only the
    // bytes added since.
    QByteArray seen = reader.readAll();
    EXPECT_EQ(seen, QByteArray("[LOG]\r\n260310100000=primeiro\r\n"));

    // The CR and LF inside the value each become a space, so the entry stays on one line.
    ASSERT_TRUE(log.append(Stamp, QStringLiteral("segundo\r\ncom linha")));
    // A second SectionLog on the same path numbers its entry #3, so the count comes from the file
    // and not from the object that wrote before.
    ASSERT_TRUE(logOf(path).append(Stamp, QStringLiteral("ação"))); // another writer of the file
    // A new stamp starts again with a bare key.
    ASSERT_TRUE(log.append(QStringLiteral("260310100001"), QStringLiteral("quarto")));
    seen += reader.readAll();
    // The new file is Windows-1252 with CRLF: "ação" is stored as the bytes E7 E3.
    EXPECT_EQ(seen, QByteArray("[LOG]\r\n260310100000=primeiro\r\n260310100000 #2=segundo  com linha\r\n"
                               "260310100000 #3=a\xE7\xE3o\r\n260310100001=quarto\r\n"));
    // IniFile decodes the Windows-1252 bytes back to the same text, under the suffixed key.
    EXPECT_EQ(IniFile(path).value(Section, Stamp + QStringLiteral(" #3")), QStringLiteral("ação"));
}

// An existing file keeps its encoding and line ends: UTF-8 with LF stays so, and a missing final
// line end is added before the new entry. A missing section is added at the end, and an entry in a
// section followed by another goes in place, before that section.
TEST(SectionLog, AFileOfOtherHandsIsContinuedInItsOwnFormAndKeys)
{
    const struct
    {
        const char *name;
        QByteArray before;
        QByteArray after;
    } cases[] = {
        {"UTF-8, LF, no last line end, the section last", "[Geral]\nX=1\n[log]\n260310100000=ol\xC3\xA1",
         "[Geral]\nX=1\n[log]\n260310100000=ol\xC3\xA1\n260310100000 #2=a\xC3\xA7\xC3\xA3o\n"},
        {"without the section", "[Geral]\r\nX=1\r\n", "[Geral]\r\nX=1\r\n[LOG]\r\n260310100000=a\xE7\xE3o\r\n"},
        {"another section after it: edited in place", "[LOG]\r\n260310100000=velho\r\n[Outra]\r\nChave=1\r\n",
         "[LOG]\r\n260310100000=velho\r\n260310100000 #2=a\xE7\xE3o\r\n[Outra]\r\nChave=1\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        StationFolder folder;
        folder.writeFile(QStringLiteral("LogHenry.ini"), c.before);
        ASSERT_TRUE(logOf(folder.file(QStringLiteral("LogHenry.ini"))).append(Stamp, QStringLiteral("ação")));
        EXPECT_EQ(folder.readFile(QStringLiteral("LogHenry.ini")), c.after);
    }
}

// The file keeps between keep and twice keep entries; the oldest leave it in order, once
// moved out, and it is written again only then.
TEST(SectionLog, TheOldestEntriesMoveOutOnceTheFileHoldsTwiceTheBound)
{
    StationFolder folder;
    const QString path = folder.file(QStringLiteral("LogHenry.ini"));
    QStringList moved;
    // With keep 4 nothing moves while the section holds fewer than 8 entries.
    const SectionLog log = logOf(path, 4, &moved);
    for (int i = 1; i <= 7; ++i)
        ASSERT_TRUE(log.append(Stamp, QStringLiteral("linha %1").arg(i)));
    EXPECT_EQ(IniFile(path).keys(Section).size(), 7);
    EXPECT_TRUE(moved.isEmpty());

    // The 8th entry reaches twice the bound: the 4 oldest go to the callback as raw "key=value"
    // lines, leaving 4.
    ASSERT_TRUE(log.append(Stamp, QStringLiteral("linha 8")));
    EXPECT_EQ(moved, (QStringList{"260310100000=linha 1", "260310100000 #2=linha 2", "260310100000 #3=linha 3",
                                  "260310100000 #4=linha 4"}));
    ASSERT_TRUE(log.append(Stamp, QStringLiteral("linha 9")));
    // After the rewrite the 9th entry is keyed #9, not the bare stamp its first entry freed.
    EXPECT_EQ(folder.readFile(QStringLiteral("LogHenry.ini")),
              QByteArray("[LOG]\r\n260310100000 #5=linha 5\r\n260310100000 #6=linha 6\r\n260310100000 #7=linha 7\r\n"
                         "260310100000 #8=linha 8\r\n260310100000 #9=linha 9\r\n"));
}

// Entries that could not move out stay, and the next try comes `keep` lines later, not at
// every line.
TEST(SectionLog, OldestEntriesThatCannotMoveOutAreTriedAgainABoundLater)
{
    StationFolder folder;
    const QString path = folder.file(QStringLiteral("LogHenry.ini"));
    bool movable = false;
    // The callback refuses until movable is set, so every move tried before that fails.
    const SectionLog log(path, Section, 4, [&movable](const QStringList &) { return movable; });
    for (int i = 1; i <= 8; ++i)
        ASSERT_TRUE(log.append(Stamp, QStringLiteral("linha %1").arg(i)));
    // At the 8th entry the move was tried and refused, so all 8 entries stay.
    EXPECT_EQ(IniFile(path).keys(Section).size(), 8);

    QFile reader(path);
    ASSERT_TRUE(reader.open(QIODevice::ReadOnly));
    reader.readAll();
    for (int i = 9; i <= 11; ++i)
        ASSERT_TRUE(log.append(Stamp, QStringLiteral("linha %1").arg(i)));
    // The 9th to 11th entries only add to the end: the refused move is not tried again at each
    // line.
    EXPECT_EQ(reader.readAll().count('\n'), 3); // appended to the file as it was

    movable = true;
    // The 12th entry is keep (4) lines after the refused try, so the move is tried again. It
    // succeeds, and of the 12 entries the oldest 8 leave and the newest 4 stay.
    ASSERT_TRUE(log.append(Stamp, QStringLiteral("linha 12")));
    EXPECT_EQ(IniFile(path).keys(Section).size(), 4);
}

} // namespace
