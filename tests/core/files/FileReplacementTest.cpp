#include "core/files/DiskSync.h"
#include "core/files/FileReplacement.h"
#include "support/SlowDisk.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using core::FileReplacement;
using testing_support::SlowDisk;

namespace {

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

void put(const QString &path, const QByteArray &bytes, mode_t mode = 0644)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

mode_t modeOf(const QString &path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST(FileReplacement, AReaderOfTheOldFileKeepsItWholeAndTheNextReadSeesTheNewOne)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("acesso.ini"));
    put(path, "old contents\n");
    QFile reader(path);
    ASSERT_TRUE(reader.open(QIODevice::ReadOnly));

    FileReplacement file(path);
    ASSERT_TRUE(file.write("new\n")) << file.errorString().toStdString();

    EXPECT_EQ(reader.readAll(), "old contents\n");
    EXPECT_EQ(contents(path), "new\n");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("acesso.ini")});
}

TEST(FileReplacement, PermissionsAreKeptOrSetAsAsked)
{
    const struct
    {
        const char *name;
        std::optional<mode_t> before; // no file when unset
        std::optional<QFileDevice::Permissions> asked;
        mode_t after;
    } cases[] = {
        {"replaced file keeps its own", 0640, std::nullopt, 0640},
        {"replaced file gets the asked ones", 0644, QFileDevice::ReadOwner | QFileDevice::WriteOwner, 0600},
        {"new file gets the asked ones", std::nullopt, QFileDevice::ReadOwner | QFileDevice::WriteOwner, 0600},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("registro.ini"));
        if (c.before)
            put(path, "x", *c.before);
        FileReplacement file(path);
        if (c.asked)
            file.setPermissions(*c.asked);
        ASSERT_TRUE(file.write("y")) << file.errorString().toStdString();
        EXPECT_EQ(modeOf(path), c.after);
    }
}

struct Identity
{
    uid_t owner;
    gid_t group;
    mode_t mode;
};

// A file the writer may write keeps its mode and its group, and its owner where the system lets
// the writer keep it; a group the writer may not give the new file makes it write in place.
// Run as root, the writer is root itself and "nobody" (its effective user only: its groups stay
// root's); run as another user, the writer keeps a group of its own, and the in-place case
// cannot be made.
TEST(FileReplacement, AReplacedFileKeepsItsModeAndGroupOrIsWrittenInPlace)
{
    const bool root = ::geteuid() == 0;
    const passwd *nobody = ::getpwnam("nobody");
    const uid_t other = nobody ? nobody->pw_uid : 65534;
    const gid_t otherGroup = nobody ? nobody->pw_gid : 65534;
    // A group the user is in other than its own, when it has one.
    gid_t mine = ::getegid();
    gid_t groups[64];
    const int count = ::getgroups(64, groups);
    for (int i = 0; i < count; ++i) {
        if (groups[i] != mine) {
            mine = groups[i];
            break;
        }
    }
    const struct
    {
        const char *name;
        bool asNobody;
        Identity before;
        Identity after;
        bool replaced; // a new file took the name; else the old one was written in place
    } cases[] = {
        {"the writer's group", false, {::geteuid(), mine, 0664}, {::geteuid(), mine, 0664}, true},
        {"root keeps the owner too", false, {other, otherGroup, 0640}, {other, otherGroup, 0640}, true},
        {"an owner that only root can give", true, {0, 0, 0664}, {other, 0, 0664}, true},
        {"a group the writer is not in", true, {0, otherGroup, 0666}, {0, otherGroup, 0666}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (!root && (c.asNobody || c.before.owner != ::geteuid()))
            continue; // only root makes a file of another user
        QTemporaryDir dir;
        ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
        const QString path = dir.filePath(QStringLiteral("acesso.ini"));
        const QByteArray encoded = QFile::encodeName(path);
        put(path, "old contents that are longer\n", c.before.mode);
        ASSERT_EQ(::chown(encoded.constData(), c.before.owner, c.before.group), 0);
        struct stat before;
        ASSERT_EQ(::stat(encoded.constData(), &before), 0);

        if (c.asNobody) {
            ASSERT_EQ(::seteuid(other), 0);
        }
        FileReplacement file(path);
        const bool written = file.write("new\n");
        if (c.asNobody) {
            ASSERT_EQ(::seteuid(0), 0);
        }

        ASSERT_TRUE(written) << file.errorString().toStdString();
        EXPECT_EQ(contents(path), "new\n");
        struct stat after;
        ASSERT_EQ(::stat(encoded.constData(), &after), 0);
        EXPECT_EQ(after.st_uid, c.after.owner);
        EXPECT_EQ(after.st_gid, c.after.group);
        EXPECT_EQ(after.st_mode & 07777, c.after.mode);
        EXPECT_EQ(after.st_ino != before.st_ino, c.replaced);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("acesso.ini")});
    }
}

TEST(FileReplacement, AFailedReplacementLeavesTheOldFileAndNoNewOne)
{
    QTemporaryDir dir;
    const QString folderInTheWay = dir.filePath(QStringLiteral("pasta"));
    ASSERT_TRUE(QDir().mkpath(folderInTheWay + QStringLiteral("/dentro")));
    const QString missingFolder = dir.filePath(QStringLiteral("nenhuma/arquivo.txt"));

    for (const QString &path : {folderInTheWay, missingFolder}) {
        SCOPED_TRACE(path.toStdString());
        FileReplacement file(path);
        EXPECT_FALSE(file.write("bytes"));
        EXPECT_TRUE(file.errorString().startsWith(path)) << file.errorString().toStdString();
    }
    EXPECT_TRUE(QFileInfo(folderInTheWay).isDir());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("pasta")});
}

TEST(FileReplacement, ALinkKeepsPointingAtTheReplacedFile)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("real.ini"));
    const QString link = dir.filePath(QStringLiteral("acesso.ini"));
    put(target, "old");
    ASSERT_TRUE(QFile::link(target, link));

    ASSERT_TRUE(FileReplacement(link).write("new"));

    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(contents(target), "new");
}

TEST(FileReplacement, TheWriterDoesNotWaitForTheDiskWhichSyncsTheFileAndItsFolderLater)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("acesso.ini"));
    SlowDisk disk;
    {
        core::DiskSync sync(disk.sync());
        FileReplacement file(path, sync);
        ASSERT_TRUE(file.write("first"));
        ASSERT_TRUE(file.write("second")); // returns with the first sync still held
        EXPECT_EQ(contents(path), "second");
        disk.letGo();
    }
    EXPECT_GE(disk.files(), 1);
    EXPECT_GE(disk.folders(), 1);
}

// A held sync passes over a file gone or emptied by its turn, and its folder: neither holds
// anything of it on the disk. One it synced before has its removal reach the folder, or its
// emptiness the disk, once.
TEST(FileReplacement, AHeldSyncPassesOverAFileGoneOrEmptiedByItsTurnUnlessItSyncedItBefore)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("desfazer.json"));
    using std::chrono::hours;
    using std::chrono::milliseconds;
    enum class Then { Stays, Removed, Emptied, EmptiedTwice };
    struct Case
    {
        const char *name;
        milliseconds hold;
        bool syncedFirst;
        Then then;
        int files, folders;
    } const cases[] = {
        {"gone before its turn", hours(1), false, Then::Removed, 0, 0},
        {"still there", hours(1), false, Then::Stays, 1, 1},
        {"synced, then gone", milliseconds(1), true, Then::Removed, 1, 2},
        {"emptied before its turn", hours(1), false, Then::Emptied, 0, 0},
        {"synced, then emptied, written and emptied again", milliseconds(1), true, Then::EmptiedTwice, 2, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SlowDisk disk;
        disk.letGo();
        {
            core::DiskSync sync(disk.sync(), c.hold);
            ASSERT_TRUE(FileReplacement(path, sync).write("{}"));
            if (c.syncedFirst) {
                const QDeadlineTimer bound(10000);
                while (disk.folders() == 0 && !bound.hasExpired())
                    std::this_thread::sleep_for(milliseconds(1));
                ASSERT_EQ(disk.folders(), 1);
            }
            if (c.then == Then::Removed) {
                ASSERT_TRUE(QFile::remove(path));
                sync.later(path, true);
            }
            if (c.then == Then::Emptied || c.then == Then::EmptiedTwice) {
                ASSERT_TRUE(QFile::resize(path, 0));
                sync.later(path, false);
            }
            if (c.then == Then::EmptiedTwice) {
                const QDeadlineTimer bound(10000);
                while (disk.files() < 2 && !bound.hasExpired())
                    std::this_thread::sleep_for(milliseconds(1));
                ASSERT_EQ(disk.files(), 2); // its emptiness reached the disk
                put(path, "{}");
                ASSERT_TRUE(QFile::resize(path, 0));
                sync.later(path, false);
            }
        } // what is still held runs now
        EXPECT_EQ(disk.files(), c.files);
        EXPECT_EQ(disk.folders(), c.folders);
        QFile::remove(path);
    }
}

// A file written again while its held sync waits is synced the whole hold after its last write:
// a version that lives shorter than the hold is never waited for.
TEST(FileReplacement, AFileWrittenAgainWaitsTheWholeHoldAgain)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("desfazer.json"));
    using Steady = std::chrono::steady_clock;
    const std::chrono::milliseconds hold(200);
    for (int attempt = 0; attempt < 5; ++attempt) {
        std::atomic<Steady::rep> firstSync{0};
        core::DiskSync sync(
            [&firstSync](int) {
                Steady::rep none = 0;
                firstSync.compare_exchange_strong(none, Steady::now().time_since_epoch().count());
                return true;
            },
            hold);
        const Steady::time_point start = Steady::now();
        ASSERT_TRUE(FileReplacement(path, sync).write("{}"));
        std::this_thread::sleep_for(hold / 4);
        const Steady::time_point rewritten = Steady::now();
        ASSERT_TRUE(FileReplacement(path, sync).write("{\"a\":1}"));
        if (Steady::now() - start >= hold / 2)
            continue; // the machine held this test up: the first version may have come due
        const QDeadlineTimer bound(10000);
        while (firstSync == 0 && !bound.hasExpired())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_NE(firstSync, 0);
        const Steady::duration waited = Steady::duration(firstSync.load()) - rewritten.time_since_epoch();
        EXPECT_GE(waited, hold) << "synced " << std::chrono::duration_cast<std::chrono::milliseconds>(waited).count()
                                << " ms after the file was written again";
        return;
    }
    GTEST_SKIP() << "the machine held every try up for half the hold";
}

// Removals close together share one held sync of their folder, and pass over the held syncs of
// the files they remove.
TEST(FileReplacement, RemovalsCloseTogetherShareOneHeldFolderSync)
{
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("outro.json"));
    const QStringList removed = {dir.filePath(QStringLiteral("a.json")), dir.filePath(QStringLiteral("b.json"))};
    SlowDisk disk;
    disk.letGo();
    {
        core::DiskSync sync(disk.sync(), std::chrono::hours(1));
        put(first, "{}");
        sync.later(first, false); // held: the removals wait behind it
        for (const QString &path : removed) {
            ASSERT_TRUE(FileReplacement(path, sync).write("{}"));
            sync.removeLater(path, {}, true);
        }
    } // what is still held runs now
    EXPECT_EQ(disk.files(), 1);
    EXPECT_EQ(disk.folders(), 1);
    for (const QString &path : removed)
        EXPECT_FALSE(QFile::exists(path));
}

// Runs work in a child process and returns what it reported.
template<typename Work>
QByteArray inChild(Work &&work)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return "pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        const QByteArray report = work();
        [[maybe_unused]] const ssize_t sent = ::write(channel[1], report.constData(), size_t(report.size()));
        ::_exit(0);
    }
    ::close(channel[1]);
    QByteArray report;
    char buffer[512];
    for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, got);
    ::close(channel[0]);
    ::waitpid(child, nullptr, 0);
    return report;
}

// What a write in place did in a child that runs under a file-size limit.
struct LimitedWrite
{
    bool written = false;
    QString error;
};

// Writes bytes over the file at path in a child process under a file-size limit (SIGXFSZ ignored,
// so a write past it fails with EFBIG). The child may write the file but not its folder: under
// root it becomes nobody, who owns the file; otherwise the folder is made read-only.
LimitedWrite writeUnderLimit(const QString &path, const QByteArray &bytes, rlim_t limit, bool reserveNothing)
{
    const passwd *nobody = ::getpwnam("nobody");
    const bool root = ::geteuid() == 0;
    const QByteArray folder = QFile::encodeName(QFileInfo(path).path());
    if (root) {
        EXPECT_EQ(::chown(QFile::encodeName(path).constData(), nobody ? nobody->pw_uid : 65534,
                          nobody ? nobody->pw_gid : 65534),
                  0);
    }
    EXPECT_EQ(::chmod(folder.constData(), root ? 0755 : 0555), 0);

    const QByteArray report = inChild([&]() -> QByteArray {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit size{limit, limit};
        if (::setrlimit(RLIMIT_FSIZE, &size) != 0
            || (root
                && (::setgid(nobody ? nobody->pw_gid : 65534) != 0 || ::setuid(nobody ? nobody->pw_uid : 65534) != 0)))
            return "0setup";
        core::DiskSync sync;
        FileReplacement file(path, sync);
        if (reserveNothing)
            file.setReserveSpace([](int, off_t) { return 0; });
        const bool written = file.write(bytes);
        return (written ? "1" : "0") + file.errorString().toUtf8();
    });
    EXPECT_EQ(::chmod(folder.constData(), 0755), 0);
    return {report.startsWith('1'), QString::fromUtf8(report.mid(1))};
}

// A file written in place (its folder may not be written) that cannot take its new text, as on
// a full disk or past a file-size limit, keeps its old text whole, and the write says so: the
// new length is reserved before the first byte goes over the old ones, and where the file system
// reserves nothing the old text is put back.
TEST(FileReplacement, AWriteInPlaceThatCannotEndLeavesTheOldTextWhole)
{
    QByteArray old = "[Geral]\r\n";
    for (int line = 0; old.size() < 13000; ++line)
        old += "Chave de configuracao numero " + QByteArray::number(line) + "=SIM\r\n";
    const QByteArray last = "[Digitais]\r\nUltima=";
    old += last + QByteArray(13789 - old.size() - last.size() - 2, 'x') + "\r\n";
    ASSERT_EQ(old.size(), 13789);
    QByteArray longer = old;
    longer.replace("numero 0=SIM", "numero 0=" + QByteArray(700, 'N'));

    for (const bool reserveNothing : {false, true}) {
        SCOPED_TRACE(reserveNothing ? "a file system that reserves nothing" : "the length reserved first");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("acesso.ini"));
        put(path, old);

        const LimitedWrite outcome = writeUnderLimit(path, longer, 14 * 1024, reserveNothing);

        EXPECT_FALSE(outcome.written);
        EXPECT_TRUE(outcome.error.startsWith(path) && outcome.error.contains(QStringLiteral("antigo foi mantido")))
            << outcome.error.toStdString();
        const QByteArray left = contents(path);
        EXPECT_EQ(left.size(), old.size());
        EXPECT_TRUE(left == old);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("acesso.ini")});
    }

    // Within the limit the same write goes through.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("acesso.ini"));
    put(path, old);
    const LimitedWrite outcome = writeUnderLimit(path, longer, 16 * 1024, false);
    EXPECT_TRUE(outcome.written) << outcome.error.toStdString();
    EXPECT_TRUE(contents(path) == longer);
}

// The same on a full file system: a small tmpfs mounted in a mount namespace of the child's own,
// so that nothing of it outlives the child, filled to its last byte; the file in a folder of root
// that the child, as nobody, may not write. Skipped where the test may not mount.
TEST(FileReplacement, AWriteInPlaceOnAFullFileSystemLeavesTheOldTextWhole)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a file system needs root";
    const passwd *nobody = ::getpwnam("nobody");
    const uid_t other = nobody ? nobody->pw_uid : 65534;
    const gid_t otherGroup = nobody ? nobody->pw_gid : 65534;
    QByteArray old = "[Geral]\r\n";
    for (int line = 0; line < 100; ++line)
        old += "Chave numero " + QByteArray::number(line) + "=SIM\r\n";
    old += "[Catraca]\r\nPorta=3\r\n[Digitais]\r\nBuffer=SIM\r\n";
    const QByteArray longer = QByteArray(old).replace("Chave numero 0=SIM", "Chave numero 0=" + QByteArray(9000, 'N'));
    QTemporaryDir dir;

    for (const bool reserveNothing : {false, true}) {
        SCOPED_TRACE(reserveNothing ? "a file system that reserves nothing" : "the length reserved first");
        const QByteArray report = inChild([&]() -> QByteArray {
            const QByteArray mountPoint = QFile::encodeName(dir.path());
            if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
                || ::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=64k,mode=0755") != 0)
                return "skip: " + QByteArray(std::strerror(errno));
            const QString path = dir.filePath(QStringLiteral("acesso.ini"));
            put(path, old);
            if (::chown(QFile::encodeName(path).constData(), other, otherGroup) != 0)
                return "chown";
            const int filler = ::open(mountPoint + "/enchimento", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            const QByteArray page(4096, 'f');
            while (::write(filler, page.constData(), size_t(page.size())) > 0) {
            }
            while (::write(filler, "f", 1) > 0) {
            }
            ::close(filler);
            if (::setgid(otherGroup) != 0 || ::setuid(other) != 0)
                return "setuid";
            core::DiskSync sync;
            FileReplacement file(path, sync);
            if (reserveNothing)
                file.setReserveSpace([](int, off_t) { return 0; });
            const bool written = file.write(longer);
            const QByteArray left = contents(path);
            return QByteArray(written ? "written " : "") + (left == old ? "old " : "changed ")
                   + file.errorString().toUtf8();
        });
        if (report.startsWith("skip: "))
            GTEST_SKIP() << report.toStdString();
        EXPECT_TRUE(report.startsWith("old ") && report.contains("antigo foi mantido")) << report.toStdString();
    }
}

} // namespace
