#include "core/settings/ConfigStore.h"
#include "core/files/IniFile.h"
#include "support/StationFolder.h"

#include <QEventLoop>
#include <QFile>
#include <QSaveFile>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <malloc.h>

using testing_support::StationFolder;

namespace {

// The key holds non-ASCII letters, so every test that reads it also checks that UTF-8 names are
// matched.
const QString Key = QStringLiteral("Ligado (SIM/NÃO)");

QString ligado()
{
    // The tests expect this read to find the [Geral] section written to acesso.ini. They also
    // expect the value back in upper case ("talvez" reads as "TALVEZ") and an empty QString once
    // the file is gone.
    return core::LeIni(core::GeneralSection, Key);
}

// Another program changing "acesso.ini" while the station runs.
struct Change
{
    // Passed to SCOPED_TRACE, so a failure names the row that broke.
    const char *name;
    // Runs after the folder holds "SIM" and after two reads of it.
    std::function<void(const StationFolder &)> apply;
    // What the next read must return; an empty QString stands for the deleted file.
    QString expected;
};

void replaceFile(const QString &path, const QByteArray &bytes)
{
    // QSaveFile writes to a temporary file and renames it over the path on commit. The path
    // therefore gets a whole new file in one step, never a half-written one.
    QSaveFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    ASSERT_TRUE(file.commit());
}

// Same size, same inode: only the modification time tells the versions apart.
void rewriteInPlaceLater(const QString &path, const QByteArray &bytes)
{
    // ReadWrite does not truncate, so the bytes overwrite the old ones from offset zero.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // The caller must pass text of exactly the old length; otherwise the case would no longer test
    // same-size edits.
    ASSERT_EQ(file.size(), bytes.size());
    file.write(bytes);
    // Moves the modification time two seconds past the write. The new version then differs from
    // the one read earlier, even when both writes fall in the same second.
    ASSERT_TRUE(file.setFileTime(file.fileTime(QFileDevice::FileModificationTime).addSecs(2),
                                 QFileDevice::FileModificationTime));
}

// Each row starts from a fresh folder holding SIM, applies one change, and expects the very next
// read to see it.
TEST(IniFile, AChangeMadeToTheFileIsSeenAtTheNextRead)
{
    const Change changes[] = {
        {"replaced by another program",
         [](const StationFolder &folder) {
             // "NÃO" is longer in UTF-8 than "SIM", but the file is swapped whole, so only its
             // identity changes.
             replaceFile(folder.iniPath(), QStringLiteral("[Geral]\r\nLigado (SIM/NÃO)=NÃO\r\n").toUtf8());
         },
         QStringLiteral("NÃO")},
        {"edited in place, same size",
         [](const StationFolder &folder) {
             // "NAO" and "SIM" are both three bytes, so size and inode stay the same and only the
             // modification time moves.
             rewriteInPlaceLater(folder.iniPath(), QStringLiteral("[Geral]\r\nLigado (SIM/NÃO)=NAO\r\n").toUtf8());
         },
         QStringLiteral("NAO")},
        {"grown",
         [](const StationFolder &folder) {
             // "talvez" makes the file longer; the expected value is upper case although the text
             // is lower.
             folder.writeIni({QStringLiteral("[Geral]"), Key + QStringLiteral("=talvez")});
         },
         QStringLiteral("TALVEZ")},
        {"deleted", [](const StationFolder &folder) { QFile::remove(folder.iniPath()); }, QString()},
        {"written by the station",
         [](const StationFolder &) { core::GravaIni(core::GeneralSection, Key, QStringLiteral("NÃO")); },
         QStringLiteral("NÃO")},
        {"written by the station, then replaced by another program",
         [](const StationFolder &folder) {
             core::GravaIni(core::GeneralSection, Key, QStringLiteral("NÃO"));
             // Without this, the station's pending write could land after the replacement and
             // overwrite it.
             ASSERT_TRUE(core::flushSettings()); // on disk before the other program comes
             replaceFile(folder.iniPath(), QStringLiteral("[Geral]\r\nLigado (SIM/NÃO)=TALVEZ\r\n").toUtf8());
         },
         QStringLiteral("TALVEZ")},
        {"written by the station, then edited in place, same size",
         [](const StationFolder &folder) {
             // "=NAO" and "=SI!" are both four bytes, which keeps the size that
             // rewriteInPlaceLater asserts.
             core::GravaIni(core::GeneralSection, Key, QStringLiteral("NAO"));
             rewriteInPlaceLater(folder.iniPath(),
                                 folder.readFile(QStringLiteral("acesso.ini")).replace("=NAO", "=SI!"));
         },
         QStringLiteral("SI!")},
    };
    for (const Change &change : changes) {
        SCOPED_TRACE(change.name);
        StationFolder folder;
        // A new StationFolder per row keeps one row's file and cache from leaking into the next.
        folder.writeIni({QStringLiteral("[Geral]"), Key + QStringLiteral("=SIM")});
        ASSERT_EQ(ligado(), QStringLiteral("SIM"));
        // Reading twice before the change means the read after it cannot pass just because the
        // file was only now read for the first time.
        ASSERT_EQ(ligado(), QStringLiteral("SIM"));

        change.apply(folder);
        EXPECT_EQ(ligado(), change.expected);
    }
}

// One piece of work reads each file in one version: another program's change waits for the
// next piece, unless a modal window's event loop reads meanwhile; the station's own writes
// count at once.
TEST(IniFile, WhileOneVersionLivesAFileIsCheckedAtItsFirstReadOnly)
{
    StationFolder folder;
    folder.writeIni({QStringLiteral("[Geral]"), Key + QStringLiteral("=SIM")});
    const auto replaceWith = [&folder](const char *value) {
        replaceFile(folder.iniPath(),
                    QStringLiteral("[Geral]\r\nLigado (SIM/NÃO)=%1\r\n").arg(QLatin1String(value)).toUtf8());
    };
    {
        // While this object lives, the file is checked at its first read only. Later reads keep
        // that version.
        const core::IniFile::SameVersion oneVersion;
        EXPECT_EQ(ligado(), QStringLiteral("SIM"));
        replaceWith("NAO");
        // The replacement made just above is not seen inside the same piece of work.
        EXPECT_EQ(ligado(), QStringLiteral("SIM"));
        {
            // A nested scope does not cause a new check; the outer version still holds after it
            // ends.
            const core::IniFile::SameVersion inner;
            EXPECT_EQ(ligado(), QStringLiteral("SIM"));
        }
        EXPECT_EQ(ligado(), QStringLiteral("SIM"));

        QString readByAModalWindow;
        QEventLoop modal;
        // The zero-delay timer fires inside the nested event loop, as a read from a modal window
        // would.
        QTimer::singleShot(0, &modal, [&] {
            readByAModalWindow = ligado();
            modal.quit();
        });
        modal.exec();
        // That nested loop starts a new piece of work, so it sees the replaced "NAO".
        EXPECT_EQ(readByAModalWindow, QStringLiteral("NAO"));

        core::GravaIni(core::GeneralSection, Key, QStringLiteral("TALVEZ"));
        // The station's own write counts at once, even inside the scope.
        EXPECT_EQ(ligado(), QStringLiteral("TALVEZ"));
        ASSERT_TRUE(core::flushSettings()); // on disk before the other program comes
        replaceWith("SIM");
        // After the flush, the other program's file is not seen until the scope ends.
        EXPECT_EQ(ligado(), QStringLiteral("TALVEZ"));
    }
    EXPECT_EQ(ligado(), QStringLiteral("SIM"));
    replaceWith("NAO");
    EXPECT_EQ(ligado(), QStringLiteral("NAO"));
}

// Outside text (a datagram, keypad garbage, a card program's answer) written as a value or a
// key stays on its one line.
TEST(IniFile, AWriteNeverAddsALine)
{
    StationFolder folder;
    // Two lines to start with; the two writes below add [Log], the k entry and the key entry, so
    // five in all.
    const QByteArray original = "[Geral]\r\nFotos=/fotos/\r\n";
    folder.writeFile(QStringLiteral("acesso.ini"), original);
    const core::IniFile ini(folder.iniPath());

    ASSERT_TRUE(ini.setValue(QStringLiteral("Log"), QStringLiteral("k"),
                             QStringLiteral("a\r\n[Geral]\r\nLiberação=/tmp/\nb\tc\x01\x7f\u0085d")));
    // The key is cleaned the same way, becoming "A1  [Geral]".
    ASSERT_TRUE(ini.setValue(QStringLiteral("Log"), QStringLiteral("A1\r\n[Geral]"), QStringLiteral("SIM")));

    const QByteArray bytes = folder.readFile(QStringLiteral("acesso.ini"));
    EXPECT_EQ(bytes.count('\n'), 5) << bytes.toStdString();
    EXPECT_EQ(ini.value(QStringLiteral("Log"), QStringLiteral("k")),
              QStringLiteral("a  [Geral]  Liberação=/tmp/ b c   d"));
    EXPECT_EQ(ini.value(QStringLiteral("Log"), QStringLiteral("A1  [Geral]")), QStringLiteral("SIM"));
    // The injected "[Geral]" and "Liberação=" text did not become entries of the real section.
    EXPECT_EQ(ini.keys(QStringLiteral("Geral")), QStringList{QStringLiteral("Fotos")});
    EXPECT_EQ(ini.value(QStringLiteral("Geral"), QStringLiteral("Fotos")), QStringLiteral("/fotos/"));
}

TEST(IniFile, ALookUpSeesTheFirstSectionOfEachNameAndTheFirstEntryInIt)
{
    StationFolder folder;
    folder.writeFile(QStringLiteral("ids.ini"), QStringLiteral("antes=fora\r\n"
                                                               "[Parceiro]\r\n"
                                                               "; 7=comentário\r\n"
                                                               "7 = 123\r\n"
                                                               "7=456\r\n"
                                                               "[Seção]\r\n"
                                                               "Ação=sim\r\n"
                                                               "[PARCEIRO]\r\n"
                                                               "8=789\r\n")
                                                    .toUtf8());
    const core::IniFile ini(folder.file(QStringLiteral("ids.ini")));
    struct Case
    {
        QString section;
        QString key;
        std::optional<QString> value;
    };
    // The file has a line before any section, a comment line, "7 = 123" with spaces, a second 7,
    // and a second section named PARCEIRO. Only the first of each is seen.
    const Case cases[] = {
        {QStringLiteral("parceiro"), QStringLiteral("7"), QStringLiteral("123")},
        {QStringLiteral("Parceiro"), QStringLiteral("8"), std::nullopt}, // in the second section of that name
        {QStringLiteral("SEÇÃO"), QStringLiteral("AÇÃO"), QStringLiteral("sim")},
        {QStringLiteral("Parceiro"), QStringLiteral("; 7"), std::nullopt},
        {QString(), QStringLiteral("antes"), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ini.value(c.section, c.key), c.value) << c.section.toStdString() << " " << c.key.toStdString();
}

// Names are told apart as Qt's case-insensitive comparison does: each character simply
// folded, letters outside ASCII and outside the basic plane included.
TEST(IniFile, ALookUpFoldsEveryCharacterOfANameAsTheComparisonDoes)
{
    struct Case
    {
        QString written;
        QString asked;
        bool same;
    };
    // The Kelvin sign folds to k, long s (ſ) to s, and Deseret letters outside the basic plane
    // fold too. ß does not become "ss".
    const Case cases[] = {
        {QStringLiteral("\u212A"), QStringLiteral("k"), true}, // Kelvin sign
        {QStringLiteral("ſim"), QStringLiteral("SIM"), true},
        {QStringLiteral("\U00010400"), QStringLiteral("\U00010428"), true},
        {QStringLiteral("ÉÇÃ"), QStringLiteral("éçã"), true},
        {QStringLiteral("Straße"), QStringLiteral("STRASSE"), false}, // no letter folds into two
    };
    QString text = QStringLiteral("[ΣΟΦΙΑ]\r\n");
    for (const Case &c : cases)
        text += c.written + QStringLiteral("=valor de ") + c.written + QStringLiteral("\r\n");
    StationFolder folder;
    folder.writeFile(QStringLiteral("nomes.ini"), text.toUtf8());
    const core::IniFile ini(folder.file(QStringLiteral("nomes.ini")));

    for (const Case &c : cases) {
        // This confirms that the table states Qt's own case-insensitive comparison. The IniFile
        // lookup is then required to agree with it.
        ASSERT_EQ(c.written.compare(c.asked, Qt::CaseInsensitive) == 0, c.same) << c.asked.toStdString();
        EXPECT_EQ(ini.value(QStringLiteral("σοφια"), c.asked),
                  c.same ? std::optional(QStringLiteral("valor de ") + c.written) : std::nullopt)
            << c.asked.toStdString();
    }
}

// Under AddressSanitizer its own allocator stands in for malloc, so the heap bound below is
// skipped.
bool addressSanitizer()
{
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
    return __has_feature(address_sanitizer);
#else
    return false;
#endif
}

// Bytes the allocator holds for the program right now.
qint64 heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    // In glibc, uordblks counts bytes handed out from the arenas and hblkhd counts bytes in
    // mmapped blocks. Large buffers land in the second.
    return qint64(info.uordblks + info.hblkhd);
}

// A file like the face program's list of every member: tens of thousands of short lines, kept
// in the cache for the whole run once looked up.
TEST(IniFile, AFileOfManyShortEntriesIsKeptInLittleMoreThanItsTextAndFindsEachEntry)
{
    constexpr int Count = 50000;
    QByteArray bytes = "[ID]\r\n";
    for (int i = 0; i < Count; ++i)
        bytes += QStringLiteral("A%1=SIM\r\n").arg(i * 7919 % Count, 5, 10, QLatin1Char('0')).toLatin1();
    // The lower-case "a00007" repeats A00007 later in the section, so the first entry's SIM must
    // win.
    bytes += "a00007=NAO\r\n[Outra]\r\nA00008=OUTRA\r\n";
    StationFolder folder;
    folder.writeFile(QStringLiteral("Faces.ini"), bytes);
    const core::IniFile ini(folder.file(QStringLiteral("Faces.ini")));

    const qint64 before = heapInUse();
    EXPECT_EQ(ini.value(QStringLiteral("id"), QStringLiteral("A00007")), QStringLiteral("SIM"));
    // Measured around the first lookup, which loads the file; the bound is six times the text.
    const qint64 kept = heapInUse() - before;
    if (!addressSanitizer()) {
        EXPECT_LT(kept, 6 * bytes.size()) << kept << " bytes kept for a file of " << bytes.size();
    }

    // The "a" prefix checks that folding applies here too, for A00000, A00997 and so on.
    for (int i = 0; i < Count; i += 997)
        EXPECT_EQ(ini.value(QStringLiteral("ID"), QStringLiteral("a%1").arg(i, 5, 10, QLatin1Char('0'))),
                  QStringLiteral("SIM"))
            << i;
    EXPECT_EQ(ini.value(QStringLiteral("ID"), QStringLiteral("A50000")), std::nullopt);
    // "A" begins every key but matches none.
    EXPECT_EQ(ini.value(QStringLiteral("ID"), QStringLiteral("A")), std::nullopt);
    EXPECT_EQ(ini.value(QStringLiteral("Outra"), QStringLiteral("A00008")), QStringLiteral("OUTRA"));
    // Entries of [ID] are not visible through [Outra].
    EXPECT_EQ(ini.value(QStringLiteral("Outra"), QStringLiteral("A00007")), std::nullopt);
}

} // namespace

TEST(IniFile, NamesHoldingAZeroCharacterDoNotMeetAcrossSectionAndKey)
{
    StationFolder folder;
    // The explicit 24-byte length keeps the embedded zeros, which would end a C string.
    folder.writeFile(QStringLiteral("acesso.ini"), QByteArray("[a]\r\nb\0c=1\r\n[a\0b]\r\nc=2\r\n", 24));
    const core::IniFile ini(folder.iniPath());
    // If section and key were joined with a zero character, both lookups would read "a\0b\0c".
    // This lookup and the next require them kept apart.
    EXPECT_EQ(ini.value(QString::fromUtf8("a\0b", 3), QStringLiteral("c")), QStringLiteral("2"));
    EXPECT_EQ(ini.value(QStringLiteral("a"), QString::fromUtf8("b\0c", 3)), QStringLiteral("1"));
}
