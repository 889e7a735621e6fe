/*
 * Tests of the settings layer over "acesso.ini" and of how its failures are reported. The tests
 * cover how LeIni reads and GravaIni edits a single line while every other byte and the file's
 * encoding stay as they were. They also cover the typed keys (FlagKey, TextKey, NumberKey, the
 * folder keys) and fileInFolder's name checks. Writes go through UnsavedSettings. flushSettings
 * waits for them, writeUnsavedSettings tries refused ones again, and endUnsavedSettings finishes
 * them at the program's end, naming in the error log what never reached a file. Failures reach the
 * status line through setWriteFailureShown or ShownWriteFailures, which also records when a
 * failure is withdrawn. A few error-log tests check key numbering within one second and how long
 * texts are cut.
 */
#include "core/FileAccess.h"
#include "core/ProgramExit.h"
#include "core/Windows1252.h"
#include "core/files/IniFile.h"
#include "core/log/ErrorLog.h"
#include "core/log/Errors.h"
#include "core/settings/ConfigStore.h"
#include "core/settings/KeyValueStore.h"
#include "core/settings/SettingKeys.h"
#include "core/settings/SettingsArea.h"
#include "core/settings/UnsavedSettings.h"
#include "support/FileSizeLimit.h"
#include "support/ForbiddenFile.h"
#include "support/ReadOnlyFile.h"
#include "support/RegistryFolder.h"
#include "support/ShownWriteFailures.h"
#include "support/StationFolder.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <mutex>
#include <thread>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace core;
using testing_support::ForbiddenFile;
using testing_support::StationFolder;

namespace {

// One LeIni case. When keepCase is false the expected text is upper-case, and "<app>" in it stands
// for the station folder path, upper-cased too in that case.
struct ReadCase
{
    const char *name;
    QString key;
    bool keepCase;
    QString expected;
};

class ConfigStoreRead : public ::testing::TestWithParam<ReadCase>
{
};

TEST_P(ConfigStoreRead, FollowsTheStationRules)
{
    StationFolder folder;
    // Fotos appears twice: only the first value is ever read. Spaces around the "=" of the
    // Liberação line do not stop it being found. Long holds 450 characters, which a read cuts to
    // 399.
    folder.writeIni({QStringLiteral("[GERAL]"), QStringLiteral("Fotos=c:\\academia\\fotos\\"),
                     QStringLiteral("Liberação = {app.path}\\lib\\"), QStringLiteral("Mixed={App.Path}"),
                     QStringLiteral("Fotos=second value is never read"), QStringLiteral("Quoted=\"sim\""),
                     QStringLiteral("Long=") + QString(450, QLatin1Char('x'))});
    const ReadCase &c = GetParam();
    QString expected = c.expected;
    // The program folder replaces "{app.path}" in the value, so the expected path follows the same
    // case rule as the rest of the value.
    expected.replace(QStringLiteral("<app>"), c.keepCase ? folder.path() : folder.path().toUpper());
    EXPECT_EQ(LeIni(QStringLiteral("Geral"), c.key, {}, c.keepCase), expected) << c.name;
}

// Key lookup ignores case ("LIBERAÇÃO" finds "Liberação"). Surrounding quotes are removed before
// upper-casing. A marker spelled "{App.Path}" is left as it stands.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigStoreRead,
    ::testing::Values(ReadCase{"missing key", QStringLiteral("Banco de Dados"), false, QString()},
                      ReadCase{"upper-cased", QStringLiteral("Fotos"), false, QStringLiteral("C:\\ACADEMIA\\FOTOS\\")},
                      ReadCase{"case kept", QStringLiteral("fotos"), true, QStringLiteral("c:\\academia\\fotos\\")},
                      ReadCase{"program folder", QStringLiteral("LIBERAÇÃO"), false, QStringLiteral("<app>\\LIB\\")},
                      ReadCase{"program folder kept", QStringLiteral("Liberação"), true,
                               QStringLiteral("<app>\\lib\\")},
                      ReadCase{"mixed-case marker stays", QStringLiteral("Mixed"), true, QStringLiteral("{App.Path}")},
                      ReadCase{"quotes removed", QStringLiteral("Quoted"), false, QStringLiteral("SIM")},
                      ReadCase{"cut to 399", QStringLiteral("Long"), true, QString(399, QLatin1Char('x'))}),
    [](const ::testing::TestParamInfo<ReadCase> &param) {
        // gtest accepts only letters, digits and underscores in parameter names, so "cut to 399"
        // becomes "cut_to_399".
        std::string name = param.param.name;
        std::replace_if(
            name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
        return name;
    });

// Reading a key from a folder without "acesso.ini" gives an empty text and does not create the
// file.
TEST(ConfigStore, MissingFileReadsEmptyAndWritesNothing)
{
    StationFolder folder;
    EXPECT_EQ(LeIni(QStringLiteral("Geral"), QStringLiteral("Fotos")), QString());
    EXPECT_FALSE(QFile::exists(folder.iniPath()));
}

TEST(ConfigStore, WriteEditsOneLineAndKeepsEveryOtherByte)
{
    StationFolder folder;
    // Holds a comment, a key with spaces around it and its "=", a blank line and a second section,
    // all of which must survive the edits byte for byte.
    const QByteArray original =
        "; station\r\n[Geral]\r\nFotos=x\r\n  Ligado (SIM/NÃO) = SIM \r\n\r\n[Outra]\r\na=1\r\n";
    folder.writeFile(QStringLiteral("acesso.ini"), original);

    // The section and key are matched without regard to case. The edited line keeps the key's
    // spelling from the file and loses its surrounding spaces.
    GravaIni(QStringLiteral("GERAL"), QStringLiteral("LIGADO (SIM/NÃO)"), QStringLiteral("NÃO"));
    QByteArray expected = original;
    expected.replace("  Ligado (SIM/NÃO) = SIM ", "Ligado (SIM/NÃO)=NÃO");
    EXPECT_EQ(folder.readFile(QStringLiteral("acesso.ini")), expected);

    // A new key goes right after the last key of its section, before the blank line that separates
    // the next section.
    GravaIni(QStringLiteral("Geral"), QStringLiteral("Nova"), QStringLiteral("1"));
    expected.replace("NÃO\r\n", "NÃO\r\nNova=1\r\n");
    EXPECT_EQ(folder.readFile(QStringLiteral("acesso.ini")), expected);

    // A section the file lacks is added at its end, with CRLF.
    GravaIni(QStringLiteral("Terceira"), QStringLiteral("k"), QStringLiteral("v"));
    expected += "[Terceira]\r\nk=v\r\n";
    EXPECT_EQ(folder.readFile(QStringLiteral("acesso.ini")), expected);
}

TEST(ConfigStore, KeepsTheFileEncodingAndFindsAccentedKeysInBoth)
{
    for (const bool utf8 : {true, false}) {
        StationFolder folder;
        const QString text = QStringLiteral("[Geral]\r\nDesativar transmissão Rodozor (SIM/NÃO)=SIM\r\n");
        // The same text stored once as UTF-8 and once as Windows-1252.
        folder.writeFile(QStringLiteral("acesso.ini"), utf8 ? text.toUtf8() : toWindows1252(text));

        EXPECT_TRUE(FlagKey(QStringLiteral("Desativar transmissão Rodozor (SIM/NÃO)")).on()) << utf8;
        GravaIni(QStringLiteral("Geral"), QStringLiteral("Ligado (SIM/NÃO)"), QStringLiteral("NÃO"));
        const QByteArray bytes = folder.readFile(QStringLiteral("acesso.ini"));
        // The written value keeps the file's encoding: UTF-8 bytes of "NÃO" appear only in the
        // UTF-8 file.
        EXPECT_EQ(bytes.contains(QStringLiteral("NÃO").toUtf8()), utf8);
        // The accented key is found in either encoding, with section and key in lower case.
        EXPECT_EQ(LeIni(QStringLiteral("geral"), QStringLiteral("ligado (sim/não)")), QStringLiteral("NÃO")) << utf8;
    }
}

TEST(ConfigStore, Windows1252FileEndingInAnAccentedLetterStaysWindows1252)
{
    // Its last byte alone looks like the start of a UTF-8 sequence.
    StationFolder folder;
    folder.writeFile(QStringLiteral("acesso.ini"), QByteArray("[Geral]\r\nNome=Caf\xE9"));

    // The lone E9 byte at the end is read as Windows-1252, giving "Café".
    EXPECT_EQ(IniFile(folder.iniPath()).value(QStringLiteral("Geral"), QStringLiteral("Nome")), QStringLiteral("Café"));
    GravaIni(QStringLiteral("Outra"), QStringLiteral("k"), QStringLiteral("v"));
    EXPECT_TRUE(folder.readFile(QStringLiteral("acesso.ini")).startsWith("[Geral]\r\nNome=Caf\xE9"));
}

TEST(ConfigStore, SharedFileBytesAreWrittenBackAsTheyWere)
{
    const QByteArray cases[] = {
        "Nome=Caf\xE9", // ends in what looks like the start of UTF-8
        "\xEF\xBB\xBF[Geral]\r\nA=\xEC"
        "A\r\n", // a byte-order mark in front of Windows-1252
        "\xEF\xBB\xBF[Geral]\r\nA=\xC3\xA9\r\n",
        "\xEF\xBB\xBF\xEF\xBB\xBF[Geral]", // a mark twice
        "\x81\x8D\x8F\x90\x9D",            // bytes Windows-1252 leaves undefined
    };
    // Whichever encoding is passed as the fallback, decoding and then encoding gives back the
    // exact bytes. That holds for a byte-order mark over Windows-1252 text, a doubled mark, and
    // bytes Windows-1252 leaves undefined.
    for (const QByteArray &bytes : cases)
        for (const auto plain : {EncodedText::Encoding::Utf8, EncodedText::Encoding::Windows1252})
            EXPECT_EQ(EncodedText::decode(bytes, plain).encode(), bytes) << bytes.toHex().toStdString();
}

TEST(ConfigStore, SharedFilesAreReadWholeOrNotAtAll)
{
    StationFolder folder;
    // Longer than one read, with a two-byte letter across every 16 KiB.
    QByteArray utf8 = QByteArray("[Geral]\r\nA=").append(QString(30000, QChar(0xE9)).toUtf8());
    folder.writeFile(QStringLiteral("long.ini"), utf8);
    const auto read = EncodedText::read(folder.file(QStringLiteral("long.ini")), EncodedText::Encoding::Windows1252);
    // Although Windows-1252 is the fallback, the whole file is recognised as UTF-8.
    ASSERT_TRUE(read);
    EXPECT_EQ(read->encoding, EncodedText::Encoding::Utf8);
    EXPECT_EQ(read->encode(), utf8);

    // A missing file and a folder named like an INI file both give no result rather than partial
    // text.
    EXPECT_FALSE(EncodedText::read(folder.file(QStringLiteral("missing.ini")), EncodedText::Encoding::Utf8));
    EXPECT_FALSE(EncodedText::read(folder.makeDir(QStringLiteral("folder.ini")), EncodedText::Encoding::Utf8));
}

TEST(ConfigStore, NewFileIsWindows1252WithCrLf)
{
    StationFolder folder;
    GravaIni(QStringLiteral("Geral"), QStringLiteral("Liberação"), QStringLiteral("x"));
    // A file GravaIni creates is Windows-1252, so "ç" and "ã" are the single bytes E7 and E3, with
    // CRLF line ends.
    EXPECT_EQ(folder.readFile(QStringLiteral("acesso.ini")), QByteArray("[Geral]\r\nLibera\xE7\xE3o=x\r\n"));
}

TEST(ConfigStore, YesNoRules)
{
    StationFolder folder;
    folder.writeIni({QStringLiteral("[Geral]"), QStringLiteral("A (SIM/NÃO)=sim"), QStringLiteral("B (SIM/NÃO)= sim "),
                     QStringLiteral("ENTER automático no sexto dígito (SIM/NÃO)= não "),
                     QStringLiteral("Finalizar o acesso no pulso rebote da catraca (SIM/NÃO)=")});
    // "sim" counts as on in any case.
    EXPECT_TRUE(FlagKey(QStringLiteral("A (SIM/NÃO)")).on());
    EXPECT_TRUE(FlagKey(QStringLiteral("B (SIM/NÃO)")).on()); // the INI service trims values
    EXPECT_FALSE(FlagKey(QStringLiteral("C (SIM/NÃO)")).on());
    // " não " reads as off once trimmed.
    EXPECT_FALSE(key::AutomaticEnter.on());
    // FinishOnRebound reads its empty value as on, as a missing key does under Reading::UnlessNao
    // below.
    EXPECT_TRUE(key::FinishOnRebound.on());
    EXPECT_TRUE(FlagKey(QStringLiteral("Missing (SIM/NÃO)"), FlagKey::Reading::UnlessNao).on());
}

TEST(ConfigStore, FolderSettingKeepsCaseAndAcceptsBothSeparators)
{
    StationFolder folder;
    folder.writeIni({QStringLiteral("[Geral]"), QStringLiteral("Fotos={app.path}\\Fotos Alunos"),
                     QStringLiteral("Banco de Dados=/srv/Academia/dados/")});
    // The "{app.path}" marker and the backslash after it become the folder path and "/". The name
    // keeps its case, and a final "/" is added.
    EXPECT_EQ(key::PhotoFolder.folder(), folder.path() + QStringLiteral("/Fotos Alunos/"));
    EXPECT_EQ(key::DataFolder.folder(), QStringLiteral("/srv/Academia/dados/"));
    // A key that is missing gives an empty text, without a separator added.
    EXPECT_EQ(key::ReleaseFolder.folder(), QString());
}

TEST(ConfigStore, TextAndNumberKeysKeepTheirCaseAndDefaults)
{
    StationFolder folder;
    folder.writeIni({QStringLiteral("[Geral]"), QStringLiteral("Usuario Intelbras=Admin"),
                     QStringLiteral("IP da catraca Henry 8x=host.Local"), QStringLiteral("Senha do DataCenter="),
                     QStringLiteral("Tempo de espera de passagem (default 8000)= 1500 "),
                     QStringLiteral("Tempo Timer Retorno (1000 é 1s,default em 250)=1,5"),
                     QStringLiteral("Arquivo do componente Comunicador TUPA={app.path}/lib.so"),
                     QStringLiteral("Nome da impressora=Fila do Treino")});
    // Keys of the families, made as their folders make them.
    const TextKey intelbrasUser{QStringLiteral("Usuario Intelbras"), TextKey::Case::Kept};
    // A TextKey without Case::Kept reads its value upper-cased, while written() returns it as
    // stored.
    const TextKey henryAddress{QStringLiteral("IP da catraca Henry 8x")};
    const NumberKey turnWaitMs{QStringLiteral("Tempo de espera de passagem (default 8000)"), 8000};
    const TextKey tupaLibrary{QStringLiteral("Arquivo do componente Comunicador TUPA"), TextKey::Case::Kept};
    EXPECT_EQ(intelbrasUser.value(), QStringLiteral("Admin"));
    EXPECT_EQ(key::WorkoutPrinter.value(), QStringLiteral("Fila do Treino"));
    EXPECT_EQ(henryAddress.value(), QStringLiteral("HOST.LOCAL"));
    EXPECT_EQ(henryAddress.written(), QStringLiteral("host.Local"));
    // An empty value reads as the key's default, and isSet reports it as not set.
    EXPECT_EQ(key::DataCenterPassword.value(), key::DataCenterPassword.defaultValue()); // empty reads the default
    EXPECT_FALSE(key::DataCenterPassword.isSet());
    // " 1500 " is trimmed and read as 1500. "1,5" below is not a whole number, so PulseEndMs falls
    // back.
    EXPECT_EQ(turnWaitMs.value(), 1500);
    EXPECT_EQ(key::PulseEndMs.value(), key::PulseEndMs.fallback()); // no whole number
    // "{app.path}" followed by "/" gives the folder path and a single "/".
    EXPECT_EQ(tupaLibrary.value(), folder.path() + QStringLiteral("/lib.so"));

    // A family key written through its own writer is read back by LeIni under the same name.
    key::checkinTolerance(1).write(QStringLiteral("20"));
    EXPECT_EQ(LeIni(QStringLiteral("Geral"), QStringLiteral("Tolerancia checkin e agendamento 1")),
              QStringLiteral("20"));
}

TEST(ConfigStore, NamesFromDataStayInsideTheirFolder)
{
    const QString folder = QStringLiteral("/dados/fotos/");
    // Names with dots inside them, or made only of dots beyond "..", stay as they are, joined to
    // the folder.
    for (const char *name : {"maria clara.jpg", "ana..jpg", "..ana.jpg", "...", ".foto"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(fileInFolder(folder, QString::fromLatin1(name)), folder + QString::fromLatin1(name));
    }
    // Empty names, "." and "..", any path with either separator, a drive or a network prefix, and
    // an absolute path all give an empty result.
    for (const char *name : {"", ".", "..", "../senhas.jpg", "sub/foto.jpg", "..\\foto.jpg", "C:\\fotos\\a.jpg",
                             "\\\\servidor\\a.jpg", "/etc/passwd"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(fileInFolder(folder, QString::fromLatin1(name)), QString());
    }
    // An empty folder gives an empty result even for a plain name.
    EXPECT_EQ(fileInFolder(QString(), QStringLiteral("a.jpg")), QString());
}

// "acesso.ini" a link to a file the user may write, in a folder they may not: settings and
// error-log lines are written in the file itself, and the link stays.
TEST(ConfigStore, ALinkedFileInAFolderTheUserMayNotWriteIsWrittenInPlace)
{
    StationFolder folder;
    const QString locked = folder.makeDir(QStringLiteral("travada"));
    const QString real = locked + QStringLiteral("real.ini");
    QFile::remove(folder.iniPath());
    {
        QFile file(real);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Geral]\r\nFotos=c:\\fotos\\\r\n");
    }
    ASSERT_TRUE(QFile::link(real, folder.iniPath()));
    const QByteArray encoded = QFile::encodeName(real);
    // When run as root, the target file is handed to another user (65534 if "nobody" is unknown),
    // so it is not owned by the writing process.
    if (::geteuid() == 0) {
        const passwd *nobody = ::getpwnam("nobody");
        ASSERT_EQ(::chown(encoded.constData(), nobody ? nobody->pw_uid : 65534, static_cast<gid_t>(-1)), 0);
    }
    ASSERT_EQ(::chmod(encoded.constData(), 0640), 0);
    struct stat before;
    ASSERT_EQ(::stat(encoded.constData(), &before), 0);
    {
        // While the folder is read-only, a new file cannot be created there, so both the setting
        // and the error-log line must go into the existing file through the link.
        testing_support::ForbiddenFile readOnlyFolder(QDir(locked).absolutePath(), ForbiddenFile::Access::ReadOnly);
        GravaIni(QStringLiteral("Geral"), QStringLiteral("Top do formPrincipal"), QStringLiteral("1200"));
        logError(QStringLiteral("Timer2_Timer"), QStringLiteral("Type mismatch"), 13);
        flushErrorLog();
    }

    EXPECT_TRUE(QFileInfo(folder.iniPath()).isSymLink());
    EXPECT_EQ(LeIni(QStringLiteral("Geral"), QStringLiteral("Top do formPrincipal")), QStringLiteral("1200"));
    EXPECT_EQ(folder.errorLog(), QStringList{QStringLiteral("(13) Type mismatch :: Timer2_Timer")});
    struct stat after;
    ASSERT_EQ(::stat(encoded.constData(), &after), 0);
    // The same inode and mode show the file was written where it was, not replaced; the last check
    // shows nothing else was left in the locked folder.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(QDir(locked).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("real.ini")});
}

// A setting that cannot be written is said where it can be: the error log's own failure and
// the setting's reach the status line (and standard error), each naming the file and the reason.
TEST(ConfigStore, AWriteThatFailsIsShownWithItsKeyFileAndReason)
{
    StationFolder folder;
    folder.writeIni({QStringLiteral("[Geral]"), QStringLiteral("Fotos=c:\\fotos\\")});
    const QByteArray before = folder.readFile(QStringLiteral("acesso.ini"));
    QStringList shown;
    std::mutex shownLock;
    // Writes fail on the writer's threads, so the collected texts are guarded by a mutex.
    setWriteFailureShown([&](const QString &text) {
        const std::lock_guard lock(shownLock);
        shown.append(text);
    });
    {
        // With the file read-only, the GravaIni write and the error-log line that reports its
        // failure are both refused.
        testing_support::ForbiddenFile readOnly(folder.iniPath(), ForbiddenFile::Access::ReadOnly);
        GravaIni(QStringLiteral("Geral"), QStringLiteral("Top do formPrincipal"), QStringLiteral("1200"));
        ASSERT_TRUE(flushSettings());
        flushErrorLog();
    }
    setWriteFailureShown({});

    // Nothing but the error log's line, written once the file takes it; then the setting too.
    const QByteArray after = folder.readFile(QStringLiteral("acesso.ini"));
    EXPECT_TRUE(after.startsWith(before) && after.mid(before.size()).startsWith("[Log de erros]"))
        << after.toStdString();
    // Once the file is writable again, the refused setting is written on request.
    writeUnsavedSettings();
    ASSERT_TRUE(flushSettings());
    EXPECT_EQ(IniFile(folder.iniPath()).value(QStringLiteral("Geral"), QStringLiteral("Top do formPrincipal")),
              QStringLiteral("1200"));
    // Exactly two texts: the setting's failure and the error log's own, in that order.
    ASSERT_EQ(shown.size(), 2) << shown.join(u'\n').toStdString();
    // The system's wording for a permission refusal, which the shown text must include.
    const QString reason = systemReason(EACCES);
    EXPECT_TRUE(shown[0].startsWith(
        QStringLiteral("A chave \"Top do formPrincipal\" da seção \"Geral\" não foi gravada: ") + folder.iniPath()))
        << shown[0].toStdString();
    EXPECT_TRUE(shown[0].contains(reason)) << shown[0].toStdString();
    // The error log could not keep the line either: the status line names it, and what it lost.
    EXPECT_TRUE(shown[1].startsWith(QStringLiteral("Log de erros não gravado (") + folder.iniPath()))
        << shown[1].toStdString();
    EXPECT_TRUE(shown[1].contains(QStringLiteral("\"Top do formPrincipal\""))
                && shown[1].endsWith(QStringLiteral(":: GravaIni")))
        << shown[1].toStdString();
}

// A setting the disk refuses (a full disk, here a file-size limit) still holds: it is read as
// written, tried again without success while the disk stays full, and written once it takes it;
// the status line names it until then.
TEST(ConfigStore, ASettingTheDiskRefusedHoldsAndIsWrittenOnceSpaceReturns)
{
    StationFolder folder;
    folder.writeIni({QStringLiteral("[Geral]"), QStringLiteral("Fotos=c:\\fotos\\"),
                     QStringLiteral("Top do formPrincipal=300"), QStringLiteral("Ligado (SIM/NÃO)=SIM")});
    testing_support::ShownWriteFailures failures(folder.path());
    const QString top = QStringLiteral("Top do formPrincipal");
    {
        // A file-size limit of 16 bytes, below the file's size, makes every write fail with EFBIG.
        const testing_support::FileSizeLimit fullDisk(16);
        GravaIni(QStringLiteral("Geral"), top, QStringLiteral("1200"));
        GravaIni(QStringLiteral("GERAL"), QStringLiteral("ligado (sim/não)"), QStringLiteral("NÃO"));
        // The refused value is read back as written, with section and key in a case other than the
        // one written.
        EXPECT_EQ(LeIni(QStringLiteral("geral"), top), QStringLiteral("1200"));
        // BannerOn reads the refused NÃO, not the SIM still in the file.
        EXPECT_FALSE(key::BannerOn.on());
        ASSERT_TRUE(flushSettings());
        // Trying again while the limit holds still fails, and the setting stays held.
        writeUnsavedSettings(); // the disk is still full
        ASSERT_TRUE(flushSettings());
        flushErrorLog();
        EXPECT_EQ(LeIni(QStringLiteral("Geral"), top), QStringLiteral("1200"));
    }
    // Once the limit is lifted the file still has the old value: nothing was written while it
    // held.
    EXPECT_EQ(IniFile(folder.iniPath()).value(QStringLiteral("Geral"), top), QStringLiteral("300"));
    {
        const QStringList shown = failures.shown();
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_TRUE(shown.constFirst().startsWith(QStringLiteral("A chave \"Top do formPrincipal\" da seção \"Geral\" "
                                                                 "não foi gravada: ")))
            << shown.constFirst().toStdString();
        EXPECT_TRUE(shown.constFirst().contains(systemReason(EFBIG))) << shown.constFirst().toStdString();
    }

    // Now the held settings are written; the two error-log lines follow on the flush.
    writeUnsavedSettings();
    ASSERT_TRUE(flushSettings());
    flushErrorLog();
    QStringList withdrawn = failures.withdrawn();

    const IniFile file(folder.iniPath());
    EXPECT_EQ(file.value(QStringLiteral("Geral"), top), QStringLiteral("1200"));
    EXPECT_EQ(file.value(QStringLiteral("Geral"), QStringLiteral("Ligado (SIM/NÃO)")), QStringLiteral("NÃO"));
    // Still three keys: the lower-case "ligado (sim/não)" replaced the existing line instead of
    // adding one.
    EXPECT_EQ(file.keys(QStringLiteral("Geral")).size(), 3);
    // One error-log line for each refused key.
    EXPECT_EQ(folder.errorLines("GravaIni"), 2);
    // Both failures are off the status line: the setting's last one and the error log's own.
    ASSERT_EQ(withdrawn.size(), 2) << withdrawn.join(u'\n').toStdString();
    // Sorted because the two withdrawals come in no fixed order.
    withdrawn.sort();
    EXPECT_TRUE(withdrawn[0].startsWith(QStringLiteral("A chave \"ligado (sim/não)\""))) << withdrawn[0].toStdString();
    EXPECT_TRUE(withdrawn[1].startsWith(QStringLiteral("Log de erros não gravado ("))) << withdrawn[1].toStdString();
}

// At the program's end the writes asked for are made before it goes on; a key whose file still
// refuses it is named in the error log.
TEST(ConfigStore, AtTheEndTheWritesAskedForAreMadeAndAKeyStillRefusedIsNamed)
{
    StationFolder folder;
    // RegistryFolder gives SaveSetting its own settings area for this test.
    const testing_support::RegistryFolder registry;
    folder.writeIni({QStringLiteral("[Geral]")});
    folder.writeFile(QStringLiteral("outro.ini"), "[Geral]\r\n");
    const QString other = folder.file(QStringLiteral("outro.ini"));
    {
        // The other file is read-only while endUnsavedSettings runs, so its key is still refused
        // at the end.
        const testing_support::ReadOnlyFile readOnly(other);
        GravaIni(QStringLiteral("Geral"), QStringLiteral("Top do formPrincipal"), QStringLiteral("1200"));
        SaveSetting(QStringLiteral("ACESSO"), QStringLiteral("ACESSO"), QStringLiteral("REALTIME"),
                    QStringLiteral("último"));
        GravaIni(QStringLiteral("Geral"), QStringLiteral("Chave"), QStringLiteral("1"), other);
        // Waits for the writes asked for: the values in "acesso.ini" and in the settings area are
        // checked right after it.
        endUnsavedSettings();
        EXPECT_EQ(IniFile(folder.iniPath()).value(QStringLiteral("Geral"), QStringLiteral("Top do formPrincipal")),
                  QStringLiteral("1200"));
        EXPECT_EQ(
            KeyValueStore(settingsAreaFile()).value(QStringLiteral("ACESSO\\ACESSO"), QStringLiteral("REALTIME")).value,
            QStringLiteral("último"));
    }
    const QStringList log = folder.errorLog();
    // The key refused to the end is named in the last error-log line.
    EXPECT_TRUE(log.last().startsWith(QStringLiteral("(0) A chave \"Chave\" não foi gravada até o fim do programa")))
        << log.join(u'\n').toStdString();
    // With the file writable again the held key goes in, so nothing is left pending after the
    // test.
    writeUnsavedSettings(); // this process goes on: the key goes in while its folder is there
    ASSERT_TRUE(flushSettings());
}

// A disk that does not answer at the end (here the settings area held by another program, so the
// write under way waits for it) holds the end only for its bound; the end then names exactly
// what is not in the files: the key whose write had not started, which never is, and the key
// whose write was under way, which the file may have.
TEST(ConfigStore, AtTheEndASlowDiskIsWaitedForOnlyItsBoundAndWhatDidNotReachTheFileIsNamed)
{
    StationFolder folder;
    const testing_support::RegistryFolder registry;
    folder.writeIni({QStringLiteral("[Geral]")});
    // Holding the settings area's lock file makes the SaveSetting write wait for the lock.
    QLockFile otherProgram(settingsAreaFile() + QStringLiteral(".lock"));
    QDir().mkpath(registryFolder());
    ASSERT_TRUE(otherProgram.tryLock(0));
    SaveSetting(QStringLiteral("ACESSO"), QStringLiteral("ACESSO"), QStringLiteral("CARTAO"), QStringLiteral("0"));
    GravaIni(QStringLiteral("Geral"), QStringLiteral("Top do formPrincipal"), QStringLiteral("1200"));
    QDeadlineTimer started(std::chrono::seconds(10));
    // Spins, for up to 10 s, until the CARTAO write has started and is blocked on the lock.
    while (!UnsavedSettings::instance().keys().underWay.contains(QStringLiteral("CARTAO")) && !started.hasExpired())
        std::this_thread::yield();
    ASSERT_FALSE(started.hasExpired());

    QElapsedTimer end;
    end.start();
    // A 50 ms bound: the end gives up while CARTAO is still waiting and Top has not started.
    endUnsavedSettings(std::chrono::milliseconds(50));
    const qint64 endMs = end.elapsed();
    otherProgram.unlock();
    ASSERT_TRUE(flushSettings());

    // Far under a second, although the lock was still held when the end returned.
    EXPECT_LT(endMs, 1000);
    // Only the write under way was made; the one not started never is, as the end said.
    EXPECT_EQ(KeyValueStore(settingsAreaFile()).value(QStringLiteral("ACESSO\\ACESSO"), QStringLiteral("CARTAO")).value,
              QStringLiteral("0"));
    // Top never reaches the file, even after flushSettings, because its write had not started at
    // the end.
    EXPECT_FALSE(IniFile(folder.iniPath()).value(QStringLiteral("Geral"), QStringLiteral("Top do formPrincipal")));
    const QStringList log = folder.errorLog();
    // Counts the log lines that begin with the given text.
    const auto said = [&log](const QString &start) {
        return std::count_if(log.cbegin(), log.cend(), [&start](const QString &line) { return line.startsWith(start); });
    };
    EXPECT_EQ(said(QStringLiteral("(0) A chave \"Top do formPrincipal\" não foi gravada até o fim do programa")), 1)
        << log.join(u'\n').toStdString();
    EXPECT_EQ(said(QStringLiteral("(0) A chave \"CARTAO\" estava em gravação no fim do programa")), 1)
        << log.join(u'\n').toStdString();
    // CARTAO is named only as under way, never also as not written.
    EXPECT_EQ(said(QStringLiteral("(0) A chave \"CARTAO\" não foi gravada")), 0) << log.join(u'\n').toStdString();
    // The process's end would not wait for the writer while a write is under way, and waits once it ended.
    EXPECT_TRUE(leftRunning().isEmpty()) << leftRunning().join(u';').toStdString();
    // A value asked after the end is written as any other.
    writeUnsavedSettings();
    ASSERT_TRUE(flushSettings());
}

TEST(ErrorLog, KeepsTwoErrorsOfTheSameSecond)
{
    StationFolder folder(QDateTime(QDate(2026, 12, 12), QTime(8, 30, 5)));
    logError(QStringLiteral("TimerClear_Timer"), QStringLiteral("Overflow"), 6);
    logError(QStringLiteral("Timer2_Timer"), QStringLiteral("Type mismatch"), 13);

    flushErrorLog();
    const IniFile ini(folder.iniPath());
    EXPECT_EQ(ini.value(ErrorLogSection, QStringLiteral("2026-12-12 08:30:05")),
              QStringLiteral("(6) Overflow :: TimerClear_Timer"));
    // The second error in the same second gets the key with " #2".
    EXPECT_EQ(ini.value(ErrorLogSection, QStringLiteral("2026-12-12 08:30:05 #2")),
              QStringLiteral("(13) Type mismatch :: Timer2_Timer"));
}

// Only an outside text longer than any line of the station's own loses its middle, never the
// procedure.
TEST(ErrorLog, AnOutsideTextOfManyThousandCharactersLosesItsMiddle)
{
    StationFolder folder;
    const QString datagram = QStringLiteral("|FACE|") + QString(60000, QLatin1Char('x'));
    logError(QStringLiteral("ExecutaComandoFacial"), datagram);
    logErrorLine(QStringLiteral("TESTA_ACESSO"), datagram);

    const QStringList values = folder.errorLog();
    ASSERT_EQ(values.size(), 2);
    EXPECT_TRUE(values[0].startsWith(QStringLiteral("(0) |FACE|xxx")));
    EXPECT_TRUE(values[0].endsWith(QStringLiteral("xxx :: ExecutaComandoFacial")));
    // logError keeps 4000 characters of the text; with " :: ExecutaComandoFacial" (24 characters)
    // the value has 4024.
    EXPECT_EQ(values[0].size(), 4000 + QStringLiteral(" :: ExecutaComandoFacial").size());
    // logErrorLine keeps the first 2000 characters, an ellipsis and the last 1999, also 4000 in
    // all, with no procedure appended.
    EXPECT_EQ(values[1], datagram.left(2000) + QStringLiteral("…") + datagram.right(1999));
}

// A start-up complaint in a long station folder keeps its whole line: the reason the system gave,
// the key and the file, in every form of its line.
TEST(ErrorLog, ALongLineIsKeptWhole)
{
    StationFolder folder;
    // 15 + 224 = 239 characters, so the folder alone makes the line long.
    const QString longFolder = QStringLiteral("/home/academia/") + QString(224, QLatin1Char('p'));
    const QString where =
        QStringLiteral("chave \"Porta de leitura para cartão Wiegand\" da seção \"Geral\" em %1/acesso.ini")
            .arg(longFolder);
    const QString reason =
        QStringLiteral("Não foi localizada a porta definida para utilização de leitor de cartão Wiegand {/dev/ttyUSB8} "
                       "(/dev/ttyUSB8: No such file or directory), essa opção não será utilizada.");
    // logFailure writes "(number) [context: ]reason (where) :: procedure", as the expected values
    // below spell out.
    const StationError failure(ErrorNumber::InvalidPort, reason, where);
    logFailure(QStringLiteral("Form_Load"), failure);
    logFailure(QStringLiteral("Form_Load"), failure, QStringLiteral("abrir"));
    // With 300 characters and the place, the text is still below the length at which a middle is
    // cut.
    logError(QStringLiteral("Catraca Henry"), QStringLiteral("sem porta: ") + QString(300, QLatin1Char('x')) + where);

    const QStringList values = folder.errorLog();
    ASSERT_EQ(values.size(), 3);
    const QString number = QStringLiteral("(%1) ").arg(int(ErrorNumber::InvalidPort));
    EXPECT_EQ(values[0], number + reason + QStringLiteral(" (%1) :: Form_Load").arg(where));
    EXPECT_EQ(values[1], number + QStringLiteral("abrir: ") + reason + QStringLiteral(" (%1) :: Form_Load").arg(where));
    EXPECT_EQ(values[2], QStringLiteral("(0) sem porta: ") + QString(300, QLatin1Char('x')) + where
                             + QStringLiteral(" :: Catraca Henry"));
}

TEST(ErrorLog, FindsTheFreeKeyOfASecondThatAlreadyHasManyLines)
{
    StationFolder folder(QDateTime(QDate(2026, 12, 12), QTime(8, 30, 5)));
    // The second already has its bare key and #2 to #2000.
    QStringList lines{QStringLiteral("[Log de erros]"), QStringLiteral("2026-12-12 08:30:05=(0) a :: x")};
    for (int n = 2; n <= 2000; ++n)
        lines.append(QStringLiteral("2026-12-12 08:30:05 #%1=(0) a :: x").arg(n));
    folder.writeIni(lines);

    logError(QStringLiteral("Timer2_Timer"), QStringLiteral("Type mismatch"), 13);
    flushErrorLog();
    // The new error takes the next free key, #2001.
    EXPECT_EQ(IniFile(folder.iniPath()).value(ErrorLogSection, QStringLiteral("2026-12-12 08:30:05 #2001")),
              QStringLiteral("(13) Type mismatch :: Timer2_Timer"));
}

} // namespace
