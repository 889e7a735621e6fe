#include "app/StationProgram.h"

#include "core/FileAccess.h"
#include "core/ModalSeam.h"
#include "core/database/Database.h"
#include "core/settings/ConfigStore.h"
#include "core/settings/KeyValueStore.h"
#include "core/ProgramExit.h"
#include "core/startup/SingleInstance.h"
#include "core/window/MainWindow.h"
#include "support/DemoFolder.h"
#include "support/ForbiddenFile.h"
#include "support/VirtualDisplay.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLockFile>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <optional>

#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString Program = QStringLiteral(CONTROLE_ACESSO_PROGRAM);
constexpr int ProcessWaitMs = 30000;

// A second start while the station runs: the fingerprint images left behind go first, then only
// the small box appears (no window of the station is made before it), and the program ends.
TEST(StationProgram, ASecondStartShowsOnlyItsBoxAndEnds)
{
    testing_support::DemoFolder demo;
    const QDir folder(core::programFolder());
    for (const QString &name : {QStringLiteral("bio_101026_100000.raw"), QStringLiteral("bio_101026_100000.bmp")}) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QLockFile running(folder.filePath(core::SingleInstance::LockFileName));
    ASSERT_TRUE(running.tryLock(0));

    const QList<QWidget *> before = QApplication::allWidgets();
    QStringList madeBeforeTheBox;
    bool imagesLeftAtTheBox = true;
    QRect shownAt;
    Qt::WindowFlags flags;
    bool takesFocus = true;
    core::setModalAnswerer([&](QDialog &dialog) {
        demo.boxes.append({dialog.windowTitle(), static_cast<QMessageBox &>(dialog).text()});
        for (QWidget *widget : QApplication::allWidgets()) {
            if (!before.contains(widget) && widget != &dialog && !dialog.isAncestorOf(widget))
                madeBeforeTheBox << QString::fromLatin1(widget->metaObject()->className());
        }
        imagesLeftAtTheBox = !folder.entryList({QStringLiteral("bio_*")}, QDir::Files).isEmpty();
        flags = dialog.windowFlags();
        takesFocus = !dialog.testAttribute(Qt::WA_ShowWithoutActivating);
        dialog.show();
        shownAt = dialog.frameGeometry();
        dialog.hide();
        return int(QMessageBox::Ok);
    });

    EXPECT_EQ(runStation(), 1);

    EXPECT_TRUE(madeBeforeTheBox.isEmpty()) << madeBeforeTheBox.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(imagesLeftAtTheBox);
    ASSERT_EQ(demo.boxes.size(), 1);
    EXPECT_EQ(demo.boxes.at(0).title, QStringLiteral("Controle de acesso"));
    EXPECT_EQ(demo.boxes.at(0).text, QStringLiteral("Erro: uma instância do controle de acesso já está em execução. "
                                                    "Feche essa instância para poder executar novamente."));
    for (QWidget *widget : QApplication::allWidgets())
        EXPECT_EQ(qobject_cast<core::MainWindow *>(widget), nullptr) << "no station window after the box either";
    EXPECT_FALSE(core::Database::isOpen());

    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(shownAt.bottomRight(), screen.bottomRight() - QPoint(16, 16)) << "at the corner of the screen";
    EXPECT_LT(shownAt.width() * shownAt.height(), screen.width() * screen.height() / 4);
    EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(takesFocus);

    QTemporaryDir otherFolder;
    EXPECT_EQ(core::SingleInstance(otherFolder.path()).claim(), core::SingleInstance::Claim::Held)
        << "another station folder runs side by side";
}

// The lock belongs to the folder it is in: a copy of a running station's folder (cp -a copies
// the lock file, naming a live process of this PC) starts, while the folder it was copied from
// stays held until its station ends, which removes its lock file.
TEST(StationProgram, ACopiedLockFileIsNoRunningStation)
{
    QTemporaryDir original;
    QTemporaryDir copy;
    const QString lock = QDir(original.path()).filePath(core::SingleInstance::LockFileName);
    {
        core::SingleInstance running(original.path());
        ASSERT_EQ(running.claim(), core::SingleInstance::Claim::Held);
        ASSERT_TRUE(QFile::copy(lock, QDir(copy.path()).filePath(core::SingleInstance::LockFileName)));
        ASSERT_TRUE(QFile(lock).size() > 0);

        EXPECT_EQ(core::SingleInstance(copy.path()).claim(), core::SingleInstance::Claim::Held);
        EXPECT_EQ(core::SingleInstance(original.path()).claim(), core::SingleInstance::Claim::AlreadyRunning);
    }
    EXPECT_FALSE(QFile::exists(lock));
    EXPECT_EQ(core::SingleInstance(original.path()).claim(), core::SingleInstance::Claim::Held);
}

// The box of a second start, as the program shows it (no answerer): no modal window, which
// would take the X input focus on showing where no window manager keeps it, and a window that
// accepts no focus. (The offscreen platform activates every window it shows, so the focus itself
// is checked on a bare X display below.)
TEST(StationProgram, ASecondStartsBoxIsNoModalWindowAndTakesNoFocus)
{
    testing_support::DemoFolder demo;
    core::setModalAnswerer({});
    QLockFile running(QDir(core::programFolder()).filePath(core::SingleInstance::LockFileName));
    ASSERT_TRUE(running.tryLock(0));

    bool shown = false;
    QWindow *modalWhileShown = nullptr;
    Qt::WindowFlags shownFlags;
    QTimer look;
    look.callOnTimeout([&] {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (auto *box = qobject_cast<QMessageBox *>(window); box && box->isVisible()) {
                shown = true;
                modalWhileShown = QGuiApplication::modalWindow();
                shownFlags = box->windowHandle()->flags();
                box->accept();
            }
        }
    });
    look.start(10);

    EXPECT_FALSE(core::SingleInstance(core::programFolder()).claimOrTell());

    ASSERT_TRUE(shown);
    EXPECT_EQ(modalWhileShown, nullptr);
    EXPECT_TRUE(shownFlags.testFlag(Qt::WindowDoesNotAcceptFocus));
}

// A folder where no lock can be made is not taken for a running station: the start-up's fatal
// box names the folder and the system's reason, and the program ends before any window.
TEST(StationProgram, AFolderWhereNoLockCanBeMadeIsNamedWithItsReason)
{
    using testing_support::ForbiddenFile;
    const QString rights = QStringLiteral(" A estação grava nela o acesso.ini, o registro de erros e a trava "
                                          "controle-acesso.lock: dê ao usuário que executa a estação permissão de "
                                          "gravação nessa pasta, ou indique outra pasta em CONTROLE_ACESSO_DIR.");
    enum class Folder {
        Unwritable,
        UnwritableWithAStaleLock,
        AFile,
        Missing,
        MissingWithItsParents,
        MissingWithASlash,
        TheProgramsOwn
    };
    const struct
    {
        const char *name;
        Folder folder;
        int number;
        int reason;
    } cases[] = {
        {"a folder the user may not write", Folder::Unwritable, 70, EACCES},
        {"a lock left by a process that is gone, in such a folder", Folder::UnwritableWithAStaleLock, 70, EACCES},
        {"CONTROLE_ACESSO_DIR naming a file", Folder::AFile, 76, ENOTDIR},
        {"CONTROLE_ACESSO_DIR naming no folder", Folder::Missing, 76, ENOENT},
        {"CONTROLE_ACESSO_DIR naming no folder, nor its parents", Folder::MissingWithItsParents, 76, ENOENT},
        {"CONTROLE_ACESSO_DIR naming no folder, with trailing slashes", Folder::MissingWithASlash, 76, ENOENT},
        {"the program's own folder, not writable", Folder::TheProgramsOwn, 70, EACCES},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::DemoFolder demo;
        const QString acessoIni = demo.folder.iniPath();
        QString folder = demo.folder.makeDir(QStringLiteral("estacao"));
        folder.chop(1);
        switch (c.folder) {
        case Folder::Unwritable:
        case Folder::UnwritableWithAStaleLock:
            ASSERT_TRUE(QFile::copy(acessoIni, QDir(folder).filePath(QStringLiteral("acesso.ini"))));
            break;
        case Folder::AFile:
            folder = acessoIni;
            break;
        case Folder::Missing:
            folder = demo.folder.file(QStringLiteral("nenhuma"));
            break;
        case Folder::MissingWithItsParents:
            folder = demo.folder.file(QStringLiteral("nenhuma/mais/estacao"));
            break;
        case Folder::MissingWithASlash:
            folder = demo.folder.file(QStringLiteral("nenhuma//"));
            break;
        case Folder::TheProgramsOwn:
            folder = QCoreApplication::applicationDirPath();
            break;
        }
        if (c.folder == Folder::UnwritableWithAStaleLock) {
            const pid_t gone = ::fork();
            if (gone == 0)
                ::_exit(0);
            ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
            QFile lock(QDir(folder).filePath(core::SingleInstance::LockFileName));
            ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
            lock.write(QByteArray::number(gone) + "\ncontrole-acesso\n" + QSysInfo::machineHostName().toUtf8() + "\n");
        }
        // Named through CONTROLE_ACESSO_DIR, or (the program's own) by no name at all.
        core::setProgramFolder({});
        const QByteArray named = qgetenv("CONTROLE_ACESSO_DIR");
        if (c.folder == Folder::TheProgramsOwn)
            qunsetenv("CONTROLE_ACESSO_DIR");
        else
            qputenv("CONTROLE_ACESSO_DIR", QFile::encodeName(folder));
        int result = 0;
        {
            std::optional<ForbiddenFile> forbidden;
            if (c.folder == Folder::Unwritable || c.folder == Folder::UnwritableWithAStaleLock
                || c.folder == Folder::TheProgramsOwn)
                forbidden.emplace(folder, ForbiddenFile::Access::ReadOnly);
            result = runStation();
        }
        qputenv("CONTROLE_ACESSO_DIR", named);

        EXPECT_EQ(result, 1);
        ASSERT_EQ(demo.boxes.size(), 1);
        EXPECT_EQ(demo.boxes.at(0).title, QStringLiteral("Catraca"));
        EXPECT_EQ(
            demo.boxes.at(0).text,
            QStringLiteral("ERRO %1 - A pasta da estação %2 não pode ser gravada (%3).%4 na linha 0 em Form_Load ")
                .arg(QString::number(c.number), QDir::cleanPath(folder), core::systemReason(c.reason), rights));
        for (QWidget *widget : QApplication::allWidgets())
            EXPECT_EQ(qobject_cast<core::MainWindow *>(widget), nullptr);
        EXPECT_FALSE(core::Database::isOpen());
        EXPECT_FALSE(QFile::exists(demo.folder.file(QStringLiteral("nenhuma")))) << "the program makes no folder";
    }
}

// The launcher could not make the example station in the default folder: the program shows why
// in the start-up's box and ends, before any window, making nothing.
TEST(StationProgram, TheLaunchersFailureToMakeTheExampleIsShownInTheStartUpBox)
{
    testing_support::DemoFolder demo;
    const QString folder = demo.folder.file(QStringLiteral("controle-acesso"));
    const QString failure =
        QStringLiteral("mkdir: cannot create directory '%1.criando.7': Permission denied").arg(folder);
    core::setProgramFolder({});
    const QByteArray named = qgetenv("CONTROLE_ACESSO_DIR");
    qputenv("CONTROLE_ACESSO_DIR", QFile::encodeName(folder));
    qputenv("CONTROLE_ACESSO_FALHA_DO_EXEMPLO", (failure + QLatin1Char('\n')).toUtf8());
    const int result = runStation();
    qunsetenv("CONTROLE_ACESSO_FALHA_DO_EXEMPLO");
    qputenv("CONTROLE_ACESSO_DIR", named);

    EXPECT_EQ(result, 1);
    ASSERT_EQ(demo.boxes.size(), 1);
    EXPECT_EQ(demo.boxes.at(0).title, QStringLiteral("Catraca"));
    EXPECT_EQ(demo.boxes.at(0).text,
              QStringLiteral("ERRO 76 - A pasta da estação %1 não existe e o exemplo não pôde ser criado nela (%2). "
                             "Corrija a causa e inicie a estação de novo, ou indique a pasta de uma estação em "
                             "CONTROLE_ACESSO_DIR. na linha 0 em Form_Load ")
                  .arg(folder, failure));
    for (QWidget *widget : QApplication::allWidgets())
        EXPECT_EQ(qobject_cast<core::MainWindow *>(widget), nullptr);
    EXPECT_FALSE(core::Database::isOpen());
    EXPECT_FALSE(QFile::exists(folder));
}

struct ProcessResult
{
    int exitCode = -1;
    QString out;
    QString err;
};

// The program (or the launcher) run with arguments and an environment of its own.
ProcessResult run(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(ProcessWaitMs)) << program.toStdString();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// An environment without any display, and a home and a station folder that are empty.
QProcessEnvironment withoutDisplay(const QTemporaryDir &home)
{
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    return environment;
}

// The launcher as the package installs it under the folder prefix: bin/controle-acesso beside
// lib/controle-acesso/, which holds the program (the real one unless another is given), and
// share/controle-acesso/, which holds what makes the example station.
// Copies a file, or a folder with everything in it, keeping the files' permissions.
void copyTree(const QString &source, const QString &destination)
{
    if (!QFileInfo(source).isDir()) {
        EXPECT_TRUE(QFile::copy(source, destination)) << source.toStdString();
        return;
    }
    EXPECT_TRUE(QDir().mkpath(destination)) << destination.toStdString();
    const QDir from(source);
    for (const QString &name : from.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        copyTree(from.filePath(name), QDir(destination).filePath(name));
}

// The package's files under prefix: the launcher, the program (a link to it, which its own user
// runs) and the example's parts. The example's parts are copies, not links into the checkout: the
// station's user may be another user, who need not be able to enter the checkout's folder.
QString installLauncher(const QString &prefix, const QString &program = Program)
{
    const QDir root(prefix);
    EXPECT_TRUE(root.mkpath(QStringLiteral("bin")) && root.mkpath(QStringLiteral("lib/controle-acesso"))
                && root.mkpath(QStringLiteral("share/controle-acesso/scripts")));
    const QString launcher = root.filePath(QStringLiteral("bin/controle-acesso"));
    EXPECT_TRUE(QFile::copy(QStringLiteral(CONTROLE_ACESSO_LAUNCHER), launcher));
    EXPECT_TRUE(QFile::link(program, root.filePath(QStringLiteral("lib/controle-acesso/controle-acesso"))));
    const QDir sources(QStringLiteral(STATION_SOURCE_DIR));
    for (const QString &part :
         {QStringLiteral("scripts/make-demo-station"), QStringLiteral("demo"), QStringLiteral("db")})
        copyTree(sources.filePath(part), root.filePath(QStringLiteral("share/controle-acesso/") + part));
    return launcher;
}

// Without a window manager, a second start leaves the keyboard with the running station: on a
// bare X display the station's window keeps the input focus while the second start's box is up.
TEST(StationProgram, WithoutAWindowManagerTheSecondStartLeavesTheKeyboardToTheStation)
{
    testing_support::VirtualDisplay display;
    if (!display.start())
        GTEST_SKIP() << display.error().toStdString();
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "xdotool (Debian package xdotool) is not installed";
    testing_support::DemoFolder demo;
    QProcessEnvironment environment = display.environment();
    environment.insert(QStringLiteral("CONTROLE_ACESSO_DIR"), demo.folder.path());
    const auto xdotool = [&](const QString &arguments) {
        return run(QStringLiteral("xdotool"), arguments.split(QLatin1Char(' ')), environment).out.trimmed();
    };

    QProcess station;
    station.setProcessEnvironment(environment);
    station.start(Program, {});
    ASSERT_TRUE(station.waitForStarted(ProcessWaitMs));
    // The person at the entrance clicks the station: its window takes the keyboard.
    const QString stationWindow =
        xdotool(QStringLiteral("search --sync --all --onlyvisible --pid %1 --name . windowfocus --sync getwindowfocus")
                    .arg(station.processId()));
    ASSERT_FALSE(stationWindow.isEmpty());

    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(Program, {});
    ASSERT_TRUE(second.waitForStarted(ProcessWaitMs));
    const QString box =
        xdotool(QStringLiteral("search --sync --all --onlyvisible --pid %1 --name .").arg(second.processId()));
    const QString focus = xdotool(QStringLiteral("getwindowfocus"));
    second.kill();
    second.waitForFinished(ProcessWaitMs);
    station.terminate();
    EXPECT_TRUE(station.waitForFinished(ProcessWaitMs));

    EXPECT_FALSE(box.isEmpty()) << "the second start shows its box";
    EXPECT_EQ(focus, stationWindow);
}

// --help and --version print and end, from the program or its launcher: no station folder is
// made and no station starts, with or without a display.
TEST(StationProgram, HelpAndVersionPrintAndEnd)
{
    QTemporaryDir home;
    QTemporaryDir prefix;
    const QString launcher = installLauncher(prefix.path());
    const QString station = QDir(home.path()).filePath(QStringLiteral("controle-acesso"));
    for (const QString &program : {Program, launcher}) {
        for (const QString &argument :
             {QStringLiteral("--help"), QStringLiteral("-h"), QStringLiteral("--version"), QStringLiteral("-v")}) {
            SCOPED_TRACE((program + QLatin1Char(' ') + argument).toStdString());
            const ProcessResult result = run(program, {argument}, withoutDisplay(home));
            EXPECT_EQ(result.exitCode, 0);
            const bool help = argument.contains(QLatin1Char('h'));
            EXPECT_TRUE(result.out.startsWith(help ? QStringLiteral("Uso: controle-acesso")
                                                   : QStringLiteral("controle-acesso " STATION_VERSION "\n")))
                << result.out.toStdString();
            EXPECT_EQ(result.err, QString());
            EXPECT_FALSE(QFile::exists(station));
        }
    }
}

// The user a station runs as: the test's own, or "nobody" where the test runs as root, whose
// rights would make every folder writable.
struct StationUser
{
    StationUser()
    {
        if (::geteuid() != 0)
            return;
        const passwd *nobody = ::getpwnam("nobody");
        uid = nobody ? nobody->pw_uid : 65534;
        gid = nobody ? nobody->pw_gid : 65534;
    }
    bool other() const { return uid != ::geteuid(); }
    // A folder made by the test becomes the station user's.
    void give(const QString &path) const
    {
        if (other()) {
            EXPECT_EQ(::chown(QFile::encodeName(path).constData(), uid, gid), 0) << path.toStdString();
        }
    }
    // Starts the process as this user.
    void runAs(QProcess &process) const
    {
        if (!other())
            return;
        process.setChildProcessModifier([uid = uid, gid = gid] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
                ::_exit(126);
        });
    }

    uid_t uid = ::geteuid();
    gid_t gid = ::getegid();
};

// The launcher's cases, from the menu or the autostart: the example station is made only in the
// default folder ~/controle-acesso, and only where nothing is; a folder CONTROLE_ACESSO_DIR names
// goes to the program as it is named (whose start-up box says what is wrong with it); a failure to
// make the example goes to the program, which shows it. The program here is a stand-in that
// prints what it is given; the program's boxes are the cases above.
TEST(StationProgram, TheLauncherMakesTheExampleOnlyInTheDefaultFolderAndGivesTheProgramTheRest)
{
    const StationUser user;
    // Entered and read by everyone, written by its owner only.
    constexpr QFileDevice::Permissions Entered = QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                                 | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                                 | QFileDevice::ExeOther;
    QTemporaryDir place;
    ASSERT_TRUE(QFile::setPermissions(place.path(), Entered | QFileDevice::WriteOwner));
    const QDir root(place.path());
    const QString standIn = root.filePath(QStringLiteral("programa"));
    {
        QFile file(standIn);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n"
                   "printf '%s\\n' \"$CONTROLE_ACESSO_DIR\" \"${CONTROLE_ACESSO_FALHA_DO_EXEMPLO-(nenhuma)}\"\n");
        file.close();
        ASSERT_TRUE(file.setPermissions(Entered));
    }
    const QString launcher = installLauncher(root.filePath(QStringLiteral("usr")), standIn);
    const QString stationIni = QStringLiteral("[Geral]\nNome da estação=Recepção\n");

    enum class Home { Writable, NotWritable };
    const struct
    {
        const char *name;
        Home home;
        const char *named;    // CONTROLE_ACESSO_DIR under home (nullptr: not set)
        const char *existing; // a station folder that is there before the start
        const char *given;    // the folder the program gets
        bool exampleMade;
        bool failure;
    } cases[] = {
        {"the default folder absent: the example is made", Home::Writable, nullptr, nullptr, "controle-acesso", true,
         false},
        {"the default folder an existing station", Home::Writable, nullptr, "controle-acesso", "controle-acesso", false,
         false},
        {"the default folder absent, its parent not writable", Home::NotWritable, nullptr, nullptr, "controle-acesso",
         false, true},
        {"CONTROLE_ACESSO_DIR empty: the default folder", Home::Writable, "", nullptr, "controle-acesso", true, false},
        {"CONTROLE_ACESSO_DIR naming nothing, nor its parents", Home::Writable, "nope/deeper/station", nullptr,
         "nope/deeper/station", false, false},
        {"CONTROLE_ACESSO_DIR naming nothing, with a trailing slash", Home::Writable, "newst/", nullptr, "newst/",
         false, false},
        {"CONTROLE_ACESSO_DIR naming nothing in a folder not writable", Home::NotWritable, "station", nullptr,
         "station", false, false},
        {"CONTROLE_ACESSO_DIR naming the default folder, absent", Home::Writable, "controle-acesso", nullptr,
         "controle-acesso", false, false},
        {"CONTROLE_ACESSO_DIR naming an existing station", Home::Writable, "academia", "academia", "academia", false,
         false},
    };
    const QString homePath = root.filePath(QStringLiteral("home"));
    const auto homeWritable = [&homePath] {
        QFile::setPermissions(homePath, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        homeWritable();
        ASSERT_TRUE(QDir(homePath).removeRecursively() && QDir().mkpath(homePath));
        const QDir home(homePath);
        if (c.existing) {
            ASSERT_TRUE(home.mkpath(QString::fromUtf8(c.existing)));
            QFile ini(home.filePath(QString::fromUtf8(c.existing) + QStringLiteral("/acesso.ini")));
            ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
            ini.write(stationIni.toUtf8());
        }
        const QStringList before = home.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        // Not writable: the station user's rights, not root's, decide (the folder stays root's then).
        if (c.home == Home::Writable)
            user.give(homePath);
        else
            ASSERT_TRUE(QFile::setPermissions(homePath, Entered));

        QProcessEnvironment environment = withoutDisplay(place);
        environment.insert(QStringLiteral("HOME"), homePath);
        if (c.named)
            environment.insert(QStringLiteral("CONTROLE_ACESSO_DIR"),
                               *c.named ? home.filePath(QString::fromUtf8(c.named)) : QString());
        QProcess process;
        process.setProcessEnvironment(environment);
        user.runAs(process);
        process.start(launcher, {});
        ASSERT_TRUE(process.waitForFinished(ProcessWaitMs));
        const QString err = QString::fromUtf8(process.readAllStandardError());
        EXPECT_EQ(process.exitCode(), 0) << err.toStdString();
        const QString given = QString::fromUtf8(process.readAllStandardOutput());

        EXPECT_EQ(given.section(QLatin1Char('\n'), 0, 0), home.filePath(QString::fromUtf8(c.given)))
            << err.toStdString();
        const QString failure = given.section(QLatin1Char('\n'), 1).trimmed();
        if (c.failure) {
            EXPECT_TRUE(failure.contains(QStringLiteral("Permission denied"))) << failure.toStdString();
            EXPECT_TRUE(err.contains(failure)) << "said on standard error too";
        } else {
            EXPECT_EQ(failure, QStringLiteral("(nenhuma)"));
        }
        const QString example = home.filePath(QStringLiteral("controle-acesso"));
        QStringList after = before;
        if (c.exampleMade) {
            after << QStringLiteral("controle-acesso");
            EXPECT_TRUE(QFile::exists(example + QStringLiteral("/dados/database.sqlite")));
            EXPECT_TRUE(QFile::exists(example + QStringLiteral("/acesso.ini")));
            EXPECT_EQ(QFileInfo(example).ownerId(), user.uid);
        }
        EXPECT_EQ(home.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), after)
            << "nothing else made, nothing left behind";
        if (c.existing) {
            QFile ini(home.filePath(QString::fromUtf8(c.existing) + QStringLiteral("/acesso.ini")));
            ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
            EXPECT_EQ(QString::fromUtf8(ini.readAll()), stationIni) << "an existing station is left as it is";
        }
    }
    homeWritable();
}

// Without a graphical session the program says so in Portuguese, not in Qt's words, whether no
// display is named or the one named cannot be opened.
TEST(StationProgram, WithoutAGraphicalSessionItSaysOneIsNeeded)
{
    QTemporaryDir home;
    QProcessEnvironment unreachable = withoutDisplay(home);
    unreachable.insert(QStringLiteral("DISPLAY"), QStringLiteral(":9999"));
    unreachable.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    unreachable.insert(QStringLiteral("CONTROLE_ACESSO_DIR"), home.path());
    for (const QProcessEnvironment &environment : {withoutDisplay(home), unreachable}) {
        SCOPED_TRACE(environment.value(QStringLiteral("DISPLAY")).toStdString());
        const ProcessResult result = run(Program, {}, environment);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_TRUE(result.err.contains(QStringLiteral("controle-acesso: não há sessão gráfica. A estação precisa de "
                                                       "uma tela")))
            << result.err.toStdString();
        EXPECT_FALSE(result.err.contains(QStringLiteral("Reinstalling"))) << result.err.toStdString();
    }
}

// SIGTERM ends a running station as its close button does: the program ends normally and lets
// its folder go, so the next start is not taken for a second instance.
TEST(StationProgram, SigtermEndsTheStationAndLetsItsFolderGo)
{
    testing_support::DemoFolder demo;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("CONTROLE_ACESSO_DIR"), demo.folder.path());
    process.setProcessEnvironment(environment);
    process.start(Program, {});
    ASSERT_TRUE(process.waitForStarted(ProcessWaitMs));
    // The database is open once the station is built and its start-up runs.
    const QString wal = QFileInfo(demo.databaseFile()).absoluteFilePath() + QStringLiteral("-wal");
    const QString lock = demo.folder.file(core::SingleInstance::LockFileName);
    const bool running = QTest::qWaitFor([&] { return QFile::exists(wal) && QFile::exists(lock); }, ProcessWaitMs);
    if (!running)
        process.kill();
    ASSERT_TRUE(running) << process.readAllStandardError().toStdString();

    ASSERT_EQ(::kill(pid_t(process.processId()), SIGTERM), 0);
    ASSERT_TRUE(process.waitForFinished(ProcessWaitMs));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    EXPECT_FALSE(QFile::exists(lock));
}

// Under a file-size limit that acesso.ini has passed (a full disk as the station meets it), the
// start-up's write of a default fails and is handled, rather than ending the program by SIGXFSZ;
// and Ctrl+C (SIGINT) ends it as SIGTERM does: normally, its folder let go.
TEST(StationProgram, UnderAFileSizeLimitItGoesOnAndCtrlCEndsItNormally)
{
    constexpr rlim_t Limit = 1 << 20;
    testing_support::DemoFolder demo;
    QByteArray ini = demo.folder.readFile(QStringLiteral("acesso.ini")) + "[Notas]\r\n";
    for (int line = 0; ini.size() <= qsizetype(Limit); ++line)
        ini += "Nota " + QByteArray::number(line) + "=" + QByteArray(100, 'n') + "\r\n";
    demo.folder.writeFile(QStringLiteral("acesso.ini"), ini);

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("CONTROLE_ACESSO_DIR"), demo.folder.path());
    process.setProcessEnvironment(environment);
    process.setChildProcessModifier([] {
        ::signal(SIGXFSZ, SIG_DFL);
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = Limit;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    process.start(Program, {});
    ASSERT_TRUE(process.waitForStarted(ProcessWaitMs));
    QByteArray errors;
    const bool refused = QTest::qWaitFor(
        [&] {
            errors += process.readAllStandardError();
            return errors.contains("\"Tolerancia checkin e agendamento 1\" da seção \"Geral\" não foi gravada")
                   || process.state() == QProcess::NotRunning;
        },
        ProcessWaitMs);
    ASSERT_TRUE(refused) << errors.toStdString();
    ASSERT_EQ(process.state(), QProcess::Running)
        << "exit status " << process.exitStatus() << ", " << errors.toStdString();

    ASSERT_EQ(::kill(pid_t(process.processId()), SIGINT), 0);
    ASSERT_TRUE(process.waitForFinished(ProcessWaitMs));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    EXPECT_FALSE(QFile::exists(demo.folder.file(core::SingleInstance::LockFileName)));
}

// SIGTERM with the settings area's folder not answering (every rename, sync and removal there
// held far longer than the close's bound: the start-up's writes of "CADASTRANDO" and "FACIAL"
// never reach it): the program ends within the close's bound, and its error log names exactly
// the keys that are not in their file, each once.
TEST(StationProgram, SigtermEndsWithinItsBoundWhenTheSettingsAreaDoesNotAnswer)
{
    testing_support::DemoFolder demo;
    QTemporaryDir registry;
    ASSERT_TRUE(registry.isValid());
    const QString area = registry.filePath(QStringLiteral("aplicativos.ini"));
    struct Key
    {
        QString section;
        QString name;
    };
    const QList<Key> asked = {{QStringLiteral("BIOMETRIA\\BIOMETRIA"), QStringLiteral("CADASTRANDO")},
                              {QStringLiteral("TREVALLINOR\\FACIAL"), QStringLiteral("FACIAL")}};
    for (const Key &key : asked) // the start-up empties them
        ASSERT_TRUE(core::KeyValueStore(area).setText(key.section, key.name, QStringLiteral("1")));
    core::flushSettings();

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("CONTROLE_ACESSO_DIR"), demo.folder.path());
    environment.insert(QStringLiteral("CONTROLE_ACESSO_REGISTRO"), registry.path());
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(SLOW_DISK_LIBRARY));
    environment.insert(QStringLiteral("SLOW_DISK_DIR"), QFileInfo(registry.path()).canonicalFilePath());
    environment.insert(QStringLiteral("SLOW_DISK_MS"), QStringLiteral("600000"));
    process.setProcessEnvironment(environment);
    process.start(Program, {});
    ASSERT_TRUE(process.waitForStarted(ProcessWaitMs));
    // Running, with a write of the settings area under way: its lock taken, held by the disk.
    const QString wal = QFileInfo(demo.databaseFile()).absoluteFilePath() + QStringLiteral("-wal");
    const QString lock = demo.folder.file(core::SingleInstance::LockFileName);
    const bool writing = QTest::qWaitFor(
        [&] {
            return QFile::exists(wal) && QFile::exists(lock)
                   && QDir(registry.path()).entryList(QDir::Files).size() > 1;
        },
        ProcessWaitMs);
    if (!writing)
        process.kill();
    ASSERT_TRUE(writing) << process.readAllStandardError().toStdString();

    QElapsedTimer close;
    close.start();
    ASSERT_EQ(::kill(pid_t(process.processId()), SIGTERM), 0);
    const bool ended = process.waitForFinished(int(std::chrono::milliseconds(core::CloseBound).count()) + 20000);
    const qint64 closeMs = close.elapsed();
    if (!ended) {
        process.kill();
        process.waitForFinished(ProcessWaitMs);
    }
    const QString errors = QString::fromUtf8(process.readAllStandardError());
    ASSERT_TRUE(ended) << "the close took more than its bound and a margin\n" << errors.toStdString();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << errors.toStdString();
    EXPECT_LT(closeMs, std::chrono::milliseconds(core::CloseBound).count() + 20000);
    EXPECT_TRUE(errors.contains(QStringLiteral("fechado sem esperar por: o gravador das configurações")))
        << errors.toStdString();

    // Each key is named once, as not written or as under way; none of them reached its file.
    const QStringList log = demo.folder.errorLog();
    QStringList named;
    static const QRegularExpression keyLine(
        QStringLiteral(R"re(^\(0\) A chave "([^"]+)" (não foi gravada até o fim do programa|estava em gravação no fim do programa))re"));
    for (const QString &line : log) {
        if (const QRegularExpressionMatch match = keyLine.match(line); match.hasMatch())
            named.append(match.captured(1));
    }
    named.sort();
    EXPECT_EQ(named, QStringList({QStringLiteral("CADASTRANDO"), QStringLiteral("FACIAL")})) << log.join(u'\n').toStdString();
    for (const Key &key : asked)
        EXPECT_EQ(core::KeyValueStore(area).value(key.section, key.name).value, QStringLiteral("1")) << key.name.toStdString();
}

} // namespace
