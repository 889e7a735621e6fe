/*
 * Exercises the station's settings area and registry functions (GravaRegistro, LeRegistro,
 * LeValorRegistro, SaveSetting, GetSetting, SaveSettingIfUnchanged) against text files under a
 * temporary folder named through an environment variable. The fixture points that variable at a
 * folder that does not exist yet. It flushes pending writes before its folders go away, and its
 * helpers write or read the registry file's raw bytes. Tests cover round trips, missing values,
 * hand-written files, line-preserving edits, encodings, file modes, refused and read-only writes,
 * and conditional writes. They also cover a background writer held back by HeldWriter, a read
 * racing a finished write through a FIFO, and a separate companion process writing at the same
 * time.
 */
#include "core/FileAccess.h"
#include "core/Windows1252.h"
#include "core/files/IniFile.h"
#include "core/log/ErrorLog.h"
#include "core/settings/ConfigStore.h"
#include "core/settings/KeyValueStore.h"
#include "core/settings/SettingsArea.h"
#include "core/settings/SettingsWriter.h"
#include "support/HeldWriter.h"
#include "support/ReadOnlyFile.h"
#include "support/SharedSettingsSection.h"
#include "support/StationFolder.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <chrono>
#include <future>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace core;
using testing_support::StationFolder;
using testing_support::HeldWriter;
namespace shared = testing_support::shared_section;

namespace {

// The fixture sets this variable to folder() and the companion process gets it too, so the
// registry and settings files used by every test land in the test's own temporary folder.
const QString RegistryEnvironment = QStringLiteral("CONTROLE_ACESSO_REGISTRO");

// Returns only the user, group and other rwx bits, so 0600 and 0700 compare directly. A path that
// cannot be stat'ed gives 0, which fails any of those checks.
mode_t permissionBits(const QString &path)
{
    // Zero-initialised so no field is left indeterminate when stat fails.
    struct stat status
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 0777 : 0;
}

// A registry folder of its own (inside a temporary folder, so its creation is tested too)
// and a program folder for the error log.
class SettingsArea : public ::testing::Test
{
protected:
    // Set in the constructor body, after m_parent exists, so the first access by any test resolves
    // into folder(), which is still uncreated; the store has to create it.
    SettingsArea() { qputenv(RegistryEnvironment.toUtf8(), folder().toUtf8()); }
    ~SettingsArea() override
    {
        // The destructor body runs before the members are destroyed, so m_parent's folder still
        // exists while pending writes reach it.
        flushSettings(); // while the folders are there
        qunsetenv(RegistryEnvironment.toUtf8());
    }

    // Only builds the path. Creating the folder is left to the code under test or to
    // writeRegistryFile.
    QString folder() const { return m_parent.filePath(QStringLiteral("registro")); }

    // Stands in for a companion that edits the registry file by hand. The folder is created first
    // because nothing may have made it yet, and WriteOnly truncates any earlier content.
    void writeRegistryFile(const QByteArray &bytes) const
    {
        QDir().mkpath(folder());
        QFile file(registryFile());
        // ASSERT_TRUE inside a void helper returns from the helper only; the calling test goes on
        // and fails on its own checks.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Flushes first so queued writes are on disk before the bytes are taken. A missing file reads
    // as an empty array.
    QByteArray registryBytes() const
    {
        flushSettings();
        QFile file(registryFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QStringList errorLog() const { return m_station.errorLog(); }

    StationFolder m_station;
    QTemporaryDir m_parent;
};

// Runs one test per text in the list below, writing it both through the registry functions and
// through the settings area.
class SettingsAreaRoundTrip : public SettingsArea, public ::testing::WithParamInterface<QString>
{
};

// Each text must come back character for character from both stores, and neither write may add an
// error log line.
TEST_P(SettingsAreaRoundTrip, ValueReadsBackExactlyAsWritten)
{
    const QString &text = GetParam();
    GravaRegistro(RegistryCurrentUser, QStringLiteral("CARTAO\\CARTAO"), QStringLiteral("CARTAO"), text);
    SaveSetting(QStringLiteral("TREVALLINOR"), QStringLiteral("FACIAL"), QStringLiteral("FACIAL"), text);

    EXPECT_EQ(LeRegistro(QStringLiteral("CARTAO\\CARTAO"), QStringLiteral("CARTAO")), text);
    EXPECT_EQ(GetSetting(QStringLiteral("TREVALLINOR"), QStringLiteral("FACIAL"), QStringLiteral("FACIAL")), text);
    EXPECT_TRUE(errorLog().isEmpty()) << errorLog().join(u'\n').toStdString();
}

// The texts keep outer blanks, quotes and backslashes, a CRLF pair, the file's own syntax
// characters (brackets, equals, comment markers, a dword prefix) and accented letters. The store
// must quote or escape all of them, not interpret them.
INSTANTIATE_TEST_SUITE_P(Texts, SettingsAreaRoundTrip,
                         ::testing::Values(QStringLiteral("12345"), QStringLiteral("S"),
                                           QStringLiteral("  blanks kept  "), QStringLiteral("say \"hi\" C:\\dir\\"),
                                           QStringLiteral("two\r\nlines"), QStringLiteral("[x]=;#dword:5"),
                                           QStringLiteral("REDAÇÃO À ÉPOCA")));

TEST_F(SettingsArea, MissingAndEmptyValues)
{
    // Nothing has been written, so neither file exists; both readers give an empty string rather
    // than failing.
    EXPECT_EQ(LeRegistro(QStringLiteral("CARTAO\\CARTAO"), QStringLiteral("CARTAO")), QString()) << "no store yet";
    EXPECT_EQ(GetSetting(QStringLiteral("ACESSO"), QStringLiteral("ACESSO"), QStringLiteral("ACESSO")), QString());
    // With no stored value, GetSetting returns the caller's default.
    EXPECT_EQ(
        GetSetting(QStringLiteral("ACESSO"), QStringLiteral("ACESSO"), QStringLiteral("ACESSO"), QStringLiteral("x")),
        QStringLiteral("x"));

    GravaRegistro(RegistryCurrentUser, QStringLiteral("RETORNO\\RETORNO"), QStringLiteral("RETORNO"),
                  QStringLiteral("S"));
    // The sentinel shows that a missing value leaves the out-parameter untouched.
    QString value = QStringLiteral("untouched");
    // A missing value name inside an existing section and a missing section both give
    // RegistryValueMissing.
    EXPECT_EQ(LeValorRegistro(QStringLiteral("RETORNO\\RETORNO"), QStringLiteral("OUTRO"), value),
              RegistryValueMissing);
    EXPECT_EQ(LeValorRegistro(QStringLiteral("BIO\\BIO"), QStringLiteral("BIO"), value), RegistryValueMissing);
    EXPECT_EQ(value, QStringLiteral("untouched"));

    // Writing an empty QString stores an empty value; it does not delete the line.
    GravaRegistro(RegistryCurrentUser, QStringLiteral("RETORNO\\RETORNO"), QStringLiteral("RETORNO"), QString());
    EXPECT_EQ(LeValorRegistro(QStringLiteral("RETORNO\\RETORNO"), QStringLiteral("RETORNO"), value), RegistryValueRead);
    EXPECT_EQ(value, QString()) << "an empty write leaves the value present and empty";

    SaveSetting(QStringLiteral("BIOMETRIA"), QStringLiteral("BIOMETRIA"), QStringLiteral("CADASTRANDO"), QString());
    // A stored empty value wins over the default, so "default" is not returned.
    EXPECT_EQ(GetSetting(QStringLiteral("BIOMETRIA"), QStringLiteral("BIOMETRIA"), QStringLiteral("CADASTRANDO"),
                         QStringLiteral("default")),
              QString());
}

TEST_F(SettingsArea, ReadsWhatACompanionWroteByHand)
{
    // The hand-written file mixes a lower-case section name, blanks around names, a dword value,
    // an unquoted padded value, an unclosed quote, a malformed dword and a repeated section.
    writeRegistryFile("; kept by the card program\n"
                      "[cartao\\cartao]\n"
                      "  CARTAO = dword:4294967295\n"
                      "Typed =  0012345  \n"
                      "Broken=\"no closing quote\n"
                      "NotANumber=dword:12a\n"
                      "[CARTAO\\CARTAO]\n"
                      "Later=\"a second section of the same name is never read\"\n");

    struct Case
    {
        const char *valueName;
        int status;
        QString value;
    };
    // Names match without regard to case: "cartao" finds "  CARTAO", and the lower-case section is
    // found by "CARTAO\\CARTAO". dword:4294967295 reads as that decimal text. The unquoted value
    // is trimmed but keeps its leading zeros. Unreadable values leave "before" untouched, and only
    // the first of two same-named sections is consulted.
    const Case cases[] = {
        {"cartao", RegistryValueRead, QStringLiteral("4294967295")},
        {"typed", RegistryValueRead, QStringLiteral("0012345")},
        {"Broken", RegistryValueUnreadable, QStringLiteral("before")},
        {"NotANumber", RegistryValueUnreadable, QStringLiteral("before")},
        {"Later", RegistryValueMissing, QStringLiteral("before")},
    };
    for (const Case &c : cases) {
        QString value = QStringLiteral("before");
        EXPECT_EQ(LeValorRegistro(QStringLiteral("CARTAO\\CARTAO"), QString::fromUtf8(c.valueName), value), c.status)
            << c.valueName;
        EXPECT_EQ(value, c.value) << c.valueName;
    }
    // LeRegistro gives an empty string for a value LeValorRegistro reports as unreadable.
    EXPECT_EQ(LeRegistro(QStringLiteral("CARTAO\\CARTAO"), QStringLiteral("Broken")), QString());
}

TEST_F(SettingsArea, WriteEditsOneLineKeepsTheRestAndStaysPrivate)
{
    // CRLF line ends throughout and no newline after the last line, to show which layout the
    // rewrite keeps.
    writeRegistryFile("; kept by the card program\r\n"
                      "[CARTAO\\CARTAO]\r\n"
                      "CARTAO=\"777\"\r\n"
                      "; end of the card section\r\n"
                      "\r\n"
                      "[OUTRO]\r\n"
                      "x=1");

    // The section matches without regard to case and keeps the file's spelling, but the value line
    // takes the caller's "Cartao".
    GravaRegistro(RegistryCurrentUser, QStringLiteral("cartao\\cartao"), QStringLiteral("Cartao"), QString());
    // The new name goes right after the section's last value line, ahead of the trailing comment
    // and blank line.
    GravaRegistro(RegistryCurrentUser, QStringLiteral("CARTAO\\CARTAO"), QStringLiteral("NOVO"), QStringLiteral("1"));
    // An unknown section is appended at the end of the file. The unterminated "x=1" gets its line
    // end first, and every new line uses the file's CRLF.
    GravaRegistro(RegistryCurrentUser, QStringLiteral("BIO\\BIO"), QStringLiteral("BIO"), QStringLiteral("BIO"));

    EXPECT_EQ(registryBytes(), QByteArray("; kept by the card program\r\n"
                                          "[CARTAO\\CARTAO]\r\n"
                                          "Cartao=\"\"\r\n"
                                          "NOVO=\"1\"\r\n"
                                          "; end of the card section\r\n"
                                          "\r\n"
                                          "[OUTRO]\r\n"
                                          "x=1\r\n"
                                          "[BIO\\BIO]\r\n"
                                          "BIO=\"BIO\"\r\n"));
    // The file was made with the process umask by writeRegistryFile, yet after the write it is
    // readable and writable by its owner only.
    EXPECT_EQ(permissionBits(registryFile()), 0600u);
}

// A companion that writes Windows-1252 keeps its bytes; one that writes UTF-8 keeps UTF-8.
TEST_F(SettingsArea, AWriteKeepsTheEncodingTheCompanionWrote)
{
    struct Case
    {
        const char *name;
        // Captureless lambdas convert to this plain function pointer, so each case carries its own
        // encoder.
        QByteArray (*encode)(const QString &);
    };
    const Case cases[] = {
        {"Windows-1252", [](const QString &text) { return toWindows1252(text); }},
        {"UTF-8", [](const QString &text) { return text.toUtf8(); }},
        {"UTF-8 with its mark", [](const QString &text) { return QByteArray("\xEF\xBB\xBF") + text.toUtf8(); }},
    };
    // The comment line and Nome hold accented letters, so a rewrite in the wrong encoding would
    // change bytes outside the edited line.
    const QString before =
        QStringLiteral("; cartões da recepção\r\n[CARTAO\\CARTAO]\r\nNome=\"João\"\r\nCARTAO=\"1\"\r\n");
    const QString after =
        QStringLiteral("; cartões da recepção\r\n[CARTAO\\CARTAO]\r\nNome=\"João\"\r\nCARTAO=\"Ação\"\r\n");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case overwrites the whole file, so a case starts from the companion's bytes, not
        // from the previous case's result.
        writeRegistryFile(c.encode(before));
        // The read checks the decoding before any write takes place.
        EXPECT_EQ(LeRegistro(QStringLiteral("CARTAO\\CARTAO"), QStringLiteral("Nome")), QStringLiteral("João"));

        GravaRegistro(RegistryCurrentUser, QStringLiteral("CARTAO\\CARTAO"), QStringLiteral("CARTAO"),
                      QStringLiteral("Ação"));
        // Compared byte for byte, so the byte-order mark in the third case must survive too.
        EXPECT_EQ(registryBytes(), c.encode(after));
    }
}

TEST_F(SettingsArea, NewStoreIsCreatedForItsOwnerAlone)
{
    SaveSetting(QStringLiteral("TREVALLINOR"), QStringLiteral("LIBERA"), QStringLiteral("LIBERA"), QStringLiteral("0"));
    // Flushed so the file is on disk before its bytes and modes are checked.
    ASSERT_TRUE(flushSettings());

    QFile file(settingsAreaFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The section is application and section joined by a backslash. A file the store creates
    // itself uses LF line ends, unlike the CRLF kept for a companion's file.
    EXPECT_EQ(file.readAll(), QByteArray("[TREVALLINOR\\LIBERA]\nLIBERA=\"0\"\n"));
    EXPECT_EQ(permissionBits(settingsAreaFile()), 0600u);
    // The folder, created by the store because the fixture only named it, is private to its owner
    // too.
    EXPECT_EQ(permissionBits(folder()), 0700u);
}

// A conditional write goes in only over the value its caller read; anything written since stays.
TEST_F(SettingsArea, AConditionalWriteKeepsAValueWrittenSinceTheRead)
{
    const QString app = QStringLiteral("ACESSO");
    // The default "missing" makes an absent value distinguishable from an empty one.
    const auto mailbox = [&] { return GetSetting(app, app, app, QStringLiteral("missing")); };

    // The expected old value is empty, and a value that does not exist yet matches it.
    EXPECT_TRUE(SaveSettingIfUnchanged(app, app, app, QString(), QStringLiteral("PRONTO"))) << "missing reads as empty";
    EXPECT_EQ(mailbox(), QStringLiteral("PRONTO"));

    SaveSetting(app, app, app, QStringLiteral("A00123")); // the companion, after the station's read
    // The stored A00123 differs from the expected PRONTO, so the call returns false and writes
    // nothing.
    EXPECT_FALSE(SaveSettingIfUnchanged(app, app, app, QStringLiteral("PRONTO"), QStringLiteral("PARE")));
    EXPECT_EQ(mailbox(), QStringLiteral("A00123"));

    // With the right expected value, the station's mailbox goes back to PRONTO.
    EXPECT_TRUE(SaveSettingIfUnchanged(app, app, app, QStringLiteral("A00123"), QStringLiteral("PRONTO")));
    EXPECT_EQ(mailbox(), QStringLiteral("PRONTO"));
    EXPECT_TRUE(errorLog().isEmpty()) << "a value that changed is no failure";
}

TEST_F(SettingsArea, AWriteThatChangesNothingDoesNotWaitForACompanionsLock)
{
    const QString app = QStringLiteral("ACESSO");
    SaveSetting(app, app, app, QStringLiteral("PRONTO"));
    ASSERT_TRUE(flushSettings());
    // The lock file sits beside the settings file, with ".lock" added to its name.
    QLockFile companion(settingsAreaFile() + QStringLiteral(".lock"));
    // tryLock(0) takes the lock at once or fails, so the companion holds it for the rest of the
    // test.
    ASSERT_TRUE(companion.tryLock(0));

    // Both calls below either match the stored PRONTO or fail its comparison, so none of them
    // changes the file. They return without needing the held lock and log nothing.
    SaveSetting(app, app, app, QStringLiteral("PRONTO"));
    EXPECT_TRUE(SaveSettingIfUnchanged(app, app, app, QStringLiteral("PRONTO"), QStringLiteral("PRONTO")));
    EXPECT_FALSE(SaveSettingIfUnchanged(app, app, app, QStringLiteral("A00123"), QStringLiteral("PARE")));
    EXPECT_TRUE(errorLog().isEmpty()) << errorLog().join(QLatin1Char('\n')).toStdString();
}

TEST_F(SettingsArea, RefusedWritesAreLoggedAndChangeNothing)
{
    // Only RegistryCurrentUser is accepted as the root; this other root is refused and logged.
    GravaRegistro(0x80000002, QStringLiteral("CARTAO\\CARTAO"), QStringLiteral("CARTAO"), QStringLiteral("1"));
    Clock::advance(1); // not a flood
    // A value name containing '=' could not be written as a key line, so it is refused.
    GravaRegistro(RegistryCurrentUser, QStringLiteral("CARTAO\\CARTAO"), QStringLiteral("A=B"), QStringLiteral("1"));
    // A section containing brackets is refused for the same reason.
    SaveSetting(QStringLiteral("ACESSO"), QStringLiteral("[ACESSO]"), QStringLiteral("ACESSO"), QStringLiteral("1"));

    // None of the three calls created either file.
    EXPECT_FALSE(QFile::exists(registryFile()));
    EXPECT_FALSE(QFile::exists(settingsAreaFile()));
    const QStringList log = errorLog();
    // One log line per refused call, each ending with the name of the refusing function.
    ASSERT_EQ(log.size(), 3);
    EXPECT_TRUE(log[0].endsWith(QStringLiteral(":: GravaRegistro"))) << log[0].toStdString();
    EXPECT_TRUE(log[2].endsWith(QStringLiteral(":: SaveSetting"))) << log[2].toStdString();
}

// A store the disk refuses (read-only, never a lock that no program holds) is told in the error
// log with its reason; what the station wrote still reads as written, and goes into the file once
// it takes writes again. A value another program writes there meanwhile is kept.
TEST_F(SettingsArea, AReadOnlyStoreIsReportedAndItsValuesHoldUntilWritten)
{
    const QString app = QStringLiteral("TREVALLINOR");
    const QString section = QStringLiteral("LIBERA");
    const QString card = QStringLiteral("CARTAO\\CARTAO");
    const struct
    {
        const char *name;
        bool folder; // else the files alone
        QString reason;
    } cases[] = {
        {"the folder", true, QStringLiteral("a pasta %1 é somente leitura").arg(folder())},
        {"the files", false, systemReason(EACCES)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype logged = errorLog().size();
        // Each case starts with values written and flushed, so the files exist before they are
        // made read-only.
        ASSERT_TRUE(SaveSetting(app, section, section, QStringLiteral("1")));
        ASSERT_TRUE(SaveSetting(app, app, app, QStringLiteral("A00123")));
        ASSERT_TRUE(GravaRegistro(RegistryCurrentUser, card, QStringLiteral("CARTAO"), QStringLiteral("123")));
        ASSERT_TRUE(flushSettings());
        {
            // In the folder case the whole folder becomes read-only. Otherwise the settings file
            // and, just below, the registry file each become read-only, for the rest of this
            // block.
            const testing_support::ReadOnlyFile readOnlyFolder(c.folder ? folder() : settingsAreaFile());
            const std::optional<testing_support::ReadOnlyFile> readOnlyRegistry =
                c.folder ? std::nullopt : std::optional<testing_support::ReadOnlyFile>(std::in_place, registryFile());
            // Each failure in a second of its own, not counted as a repeat.
            const auto settled = [] {
                ASSERT_TRUE(flushSettings());
                Clock::advance(1);
            };
            // The calls still return true: the values are accepted and kept in memory although the
            // disk refuses them.
            EXPECT_TRUE(SaveSetting(app, section, section, QStringLiteral("0")));
            settled();
            EXPECT_TRUE(SaveSettingIfUnchanged(app, app, app, QStringLiteral("A00123"), QStringLiteral("PRONTO")));
            settled();
            EXPECT_TRUE(GravaRegistro(RegistryCurrentUser, card, QStringLiteral("CARTAO"), {}));
            settled();
            // Retrying the held values while the store is still read-only adds no log line; the
            // count below stays at three.
            writeUnsavedSettings(); // still refused
            ASSERT_TRUE(flushSettings());
            // The station reads back what it wrote, while the file below still holds the old "1".
            EXPECT_EQ(GetSetting(app, section, section), QStringLiteral("0"));
            EXPECT_EQ(GetSetting(app, app, app), QStringLiteral("PRONTO"));
            EXPECT_EQ(LeRegistro(card, QStringLiteral("CARTAO")), QString());
            EXPECT_EQ(KeyValueStore(settingsAreaFile()).value(app + u'\\' + section, section).value,
                      QStringLiteral("1"));
        }
        // Only this case's lines are counted, because the loop's earlier case already logged its
        // own three.
        const QStringList log = errorLog().mid(logged);
        ASSERT_EQ(log.size(), 3) << log.join(u'\n').toStdString();
        for (const QString &line : log) {
            EXPECT_TRUE(line.contains(c.reason)) << line.toStdString();
            // The reason must be the read-only condition, never a lock.
            EXPECT_FALSE(line.contains(QStringLiteral("bloqueado"))) << line.toStdString();
        }

        // Another program's value comes first; the station's go in once the disk takes them.
        ASSERT_TRUE(KeyValueStore(registryFile()).setText(card, QStringLiteral("CARTAO"), QStringLiteral("456")));
        // The direct write is seen at once: the station's pending value gives way to it.
        EXPECT_EQ(LeRegistro(card, QStringLiteral("CARTAO")), QStringLiteral("456"));
        // With the disk writable again, the held settings go in. The held registry write is
        // dropped because the file no longer holds the value it was based on.
        writeUnsavedSettings();
        ASSERT_TRUE(flushSettings());
        const KeyValueStore area(settingsAreaFile());
        EXPECT_EQ(area.value(app + u'\\' + section, section).value, QStringLiteral("0"));
        EXPECT_EQ(area.value(app + u'\\' + app, app).value, QStringLiteral("PRONTO"));
        EXPECT_EQ(KeyValueStore(registryFile()).value(card, QStringLiteral("CARTAO")).value, QStringLiteral("456"));
        // The successful retry adds no log line.
        EXPECT_EQ(errorLog().size(), log.size() + logged);
        // Moves the clock on so the next case's failures are not treated as repeats of these.
        Clock::advance(1);
    }
}

// A write returns without waiting for the disk and reads back at once; the file has it, writes
// of one key in the order asked, once the writer has made them: for another reader of the file,
// and another program.
TEST_F(SettingsArea, WritesReadBackAtOnceAndReachTheFileInOrder)
{
    const QString app = QStringLiteral("ACESSO");
    const QString section = app + u'\\' + app;
    const QString card = QStringLiteral("CARTAO\\CARTAO");
    // Holds the background writer, so nothing reaches the file until release().
    HeldWriter disk;
    ASSERT_TRUE(SaveSetting(app, app, QStringLiteral("REALTIME"), QStringLiteral("first")));
    ASSERT_TRUE(SaveSetting(app, app, QStringLiteral("REALTIME"), QStringLiteral("second")));
    // A plain write and then a conditional write over it; the conditional one compares against the
    // pending PARE, not against the file.
    ASSERT_TRUE(SaveSetting(app, app, app, QStringLiteral("PARE")));
    ASSERT_TRUE(SaveSettingIfUnchanged(app, app, app, QStringLiteral("PARE"), QStringLiteral("PRONTO")));
    ASSERT_TRUE(GravaRegistro(RegistryCurrentUser, card, QStringLiteral("CARTAO"), QStringLiteral("123")));
    EXPECT_EQ(GetSetting(app, app, QStringLiteral("REALTIME")), QStringLiteral("second"));
    EXPECT_EQ(GetSetting(app, app, app), QStringLiteral("PRONTO"));
    EXPECT_EQ(LeRegistro(card, QStringLiteral("CARTAO")), QStringLiteral("123"));
    EXPECT_FALSE(QFile::exists(settingsAreaFile())) << "written by the caller";

    // Lets the writer run; flushSettings below then waits until the queued writes are on disk.
    disk.release();
    ASSERT_TRUE(flushSettings());
    const KeyValueStore area(settingsAreaFile());
    // Of the two queued writes to REALTIME, the file ends with the later one.
    EXPECT_EQ(area.value(section, QStringLiteral("REALTIME")).value, QStringLiteral("second"));
    EXPECT_EQ(area.value(section, app).value, QStringLiteral("PRONTO"));
    QProcess reader;
    // A separate process reads the files, showing the contents are on disk and not only in this
    // process.
    reader.start(QStringLiteral("cat"), {settingsAreaFile(), registryFile()});
    ASSERT_TRUE(reader.waitForFinished(30000));
    const QByteArray seen = reader.readAllStandardOutput();
    EXPECT_TRUE(seen.contains("REALTIME=\"second\"") && seen.contains("ACESSO=\"PRONTO\"")
                && seen.contains("CARTAO=\"123\""))
        << seen.toStdString();
    EXPECT_TRUE(errorLog().isEmpty()) << errorLog().join(u'\n').toStdString();
}

// A value reads as the last one asked for while the writer puts it in the file and lets it go,
// never as the file held it before.
TEST_F(SettingsArea, AValueReadWhileItsWriteEndsIsTheOneWritten)
{
    const QString app = QStringLiteral("ACESSO");
    const QString key = QStringLiteral("REALTIME");
    int stale = 0;
    // Each round writes 0, 1, … up to 199 and then reads 200 times while the writer may still be
    // finishing. The loop stops at the first round with a stale read.
    for (int written = 0; written < 200 && stale == 0; ++written) {
        ASSERT_TRUE(SaveSetting(app, app, key, QString::number(written)));
        for (int read = 0; read < 200; ++read)
            stale += GetSetting(app, app, key) != QString::number(written);
    }
    EXPECT_EQ(stale, 0);
}

// A read that finds the file as it was before the value's write, and sees the value let go once it
// has read: the write ended meanwhile, and the value is read again, never as the file held it
// before. The file's old bytes come through a pipe put in its place, so the write ends while the
// read waits for them.
TEST_F(SettingsArea, AValueWhoseWriteEndsWhileItsFileIsReadIsReadAgain)
{
    const QString app = QStringLiteral("ACESSO");
    const QString key = QStringLiteral("REALTIME");
    // "before" is written, flushed and its file bytes saved, to be fed later to a read that must
    // not believe them.
    ASSERT_TRUE(SaveSetting(app, app, key, QStringLiteral("before")));
    ASSERT_TRUE(flushSettings());
    QFile before(settingsAreaFile());
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray oldBytes = before.readAll();
    before.close();

    HeldWriter disk;
    ASSERT_TRUE(SaveSetting(app, app, key, QStringLiteral("after")));
    const QByteArray path = QFile::encodeName(settingsAreaFile());
    // The settings file is replaced by a FIFO, so a read opening it blocks until bytes are written
    // into it.
    ASSERT_EQ(::unlink(path.constData()), 0);
    ASSERT_EQ(::mkfifo(path.constData(), 0600), 0);

    QString seen;
    int pipe = -1;
    // seen is captured by reference and filled when the thread ends; app and key are copied.
    std::thread reader([&seen, app, key] { seen = GetSetting(app, app, key); });
    // Runs if an ASSERT leaves early. Opening the FIFO read-write and closing it gives the blocked
    // reader end-of-file, and joining avoids destroying a joinable std::thread, which would call
    // std::terminate.
    const auto joined = qScopeGuard([&] {
        if (!reader.joinable())
            return;
        ::unlink(path.constData()); // a read not yet under way finds no file
        if (pipe < 0)
            pipe = ::open(path.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (pipe >= 0)
            ::close(pipe);
        reader.join();
    });
    // The pipe opens for writing once the read has opened it.
    const QDeadlineTimer opened(10000);
    // A non-blocking write-only open of a FIFO fails while no reader has it open, so success means
    // the reader thread is inside its read. The loop gives up after ten seconds.
    while ((pipe = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0 && !opened.hasExpired())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GE(pipe, 0) << "the read never opened the settings file";

    // Removing the FIFO's name lets the released writer put a regular file at the path while the
    // reader still holds the FIFO open.
    ASSERT_EQ(::unlink(path.constData()), 0);
    disk.release();
    ASSERT_TRUE(flushSettings());
    // The old bytes go through in one write, and the close after it gives the reader end-of-file,
    // so the read finishes only after the write has ended.
    ASSERT_EQ(::write(pipe, oldBytes.constData(), size_t(oldBytes.size())), ssize_t(oldBytes.size()));
    ::close(pipe);
    // Marks the pipe as closed so the scope guard does not close it again.
    pipe = -1;
    reader.join();
    EXPECT_EQ(seen, QStringLiteral("after")) << "read as the file held it before the write that ended meanwhile";
    // A fresh read, from the new regular file, agrees.
    EXPECT_EQ(GetSetting(app, app, key), QStringLiteral("after"));
    EXPECT_TRUE(errorLog().isEmpty()) << errorLog().join(u'\n').toStdString();
}

// A conditional write asked while the writer is busy goes in only over the value the caller read:
// a value another program writes before the writer gets to it stays, and reads so.
TEST_F(SettingsArea, AConditionalWriteWaitingForTheWriterKeepsAnotherProgramsValue)
{
    const QString app = QStringLiteral("ACESSO");
    ASSERT_TRUE(SaveSetting(app, app, app, QStringLiteral("A00123")));
    ASSERT_TRUE(flushSettings());
    {
        // The writer stays held until this block ends, so the conditional write is queued, not yet
        // on disk.
        HeldWriter disk;
        ASSERT_TRUE(SaveSettingIfUnchanged(app, app, app, QStringLiteral("A00123"), QStringLiteral("PRONTO")));
        // The queued value already reads back before it reaches the file.
        EXPECT_EQ(GetSetting(app, app, app), QStringLiteral("PRONTO"));
        // Another program changes the file under the queued write, away from the A00123 it was
        // based on.
        ASSERT_TRUE(KeyValueStore(settingsAreaFile()).setText(app + u'\\' + app, app, QStringLiteral("A00124")));
    }
    ASSERT_TRUE(flushSettings());
    // Once released, the writer finds A00124 where it expected A00123 and leaves it, without
    // logging anything.
    EXPECT_EQ(GetSetting(app, app, app), QStringLiteral("A00124"));
    EXPECT_TRUE(errorLog().isEmpty()) << errorLog().join(u'\n').toStdString();
}

TEST_F(SettingsArea, ACompanionProcessWritesWhileTheStationReadsAndWrites)
{
    // Reads once before the companion runs, so the final check shows a later change by another
    // program is seen.
    EXPECT_EQ(GetSetting(QStringLiteral("TREVALLINOR"), QStringLiteral("LIBERA"), QStringLiteral("LIBERA")), QString());

    QProcess companion;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(RegistryEnvironment, folder());
    // The companion also gets the station's program folder, so its errors go to the log checked at
    // the end.
    environment.insert(QStringLiteral("CONTROLE_ACESSO_DIR"), m_station.path());
    companion.setProcessEnvironment(environment);
    companion.start(QStringLiteral(SETTINGS_AREA_COMPANION), {});
    ASSERT_TRUE(companion.waitForStarted(10000)) << companion.errorString().toStdString();

    // Start together: once the companion has written its first value, both write at once.
    const QDeadlineTimer ready(30000);
    // Waits until a whole line has arrived or the 30 seconds run out; the loop body is empty by
    // design.
    while (!companion.canReadLine() && companion.waitForReadyRead(int(ready.remainingTime()))) {
    }
    ASSERT_EQ(companion.readLine().trimmed(), QByteArray(shared::ReadyLine))
        << companion.readAllStandardError().toStdString();
    // The companion's first value is already in the store before both sides start writing.
    ASSERT_EQ(shared::readValue(u'C', 0), shared::expectedValue(0));
    // The single byte releases the companion, so the two processes write at the same time.
    companion.write("g");
    ASSERT_TRUE(companion.waitForBytesWritten(10000));
    QStringList torn;
    for (int i = 0; i < shared::ValueCount; ++i) {
        shared::writeValue(u'S', i);
        const QString seen = shared::readValue(u'C', i);
        // An empty read only means the companion has not written that value yet; any other
        // unexpected text is a torn or mixed value.
        if (!seen.isEmpty() && seen != shared::expectedValue(i))
            torn.append(seen);
    }
    EXPECT_TRUE(torn.isEmpty()) << torn.join(u',').toStdString();

    ASSERT_TRUE(companion.waitForFinished(60000));
    ASSERT_EQ(companion.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(companion.exitCode(), 0) << companion.readAllStandardError().toStdString();
    // After both finish, every value of both writers must be present; a missing one is a write
    // that another process's rewrite overwrote.
    QStringList lost;
    for (int i = 0; i < shared::ValueCount; ++i) {
        for (const QChar writer : {QChar(u'C'), QChar(u'S')}) {
            if (shared::readValue(writer, i) != shared::expectedValue(i))
                lost.append(writer + QString::number(i));
        }
    }
    EXPECT_TRUE(lost.isEmpty()) << lost.size() << " lost: " << lost.join(u',').toStdString();
    EXPECT_EQ(GetSetting(QStringLiteral("TREVALLINOR"), QStringLiteral("LIBERA"), QStringLiteral("LIBERA")),
              QStringLiteral("1"))
        << "a change of another program is seen at the next read";
    EXPECT_TRUE(errorLog().isEmpty()) << errorLog().join(u'\n').toStdString();
}

} // namespace
