#include "core/startup/SingleInstance.h"

#include "core/FileAccess.h"
#include "core/ModalSeam.h"
#include "core/startup/Startup.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QScreen>
#include <QSysInfo>
#include <QTimer>

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace core {

namespace {

// Keeps a window at the bottom-right corner of its screen's free area while it is shown, also
// when it sizes itself on showing.
class CornerPlacement : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *window = qobject_cast<QWidget *>(watched);
        const bool placing =
            event->type() == QEvent::Show || (event->type() == QEvent::Resize && window && window->isVisible());
        if (window && placing && window->screen()) {
            constexpr int Margin = 16;
            const QRect area = window->screen()->availableGeometry().adjusted(0, 0, -Margin, -Margin);
            QRect placed = window->frameGeometry();
            placed.moveBottomRight(area.bottomRight());
            window->move(placed.topLeft());
        }
        return false;
    }
};

// What making a new file in the folder meets: 0 when one can be made there (it is removed again).
int creationError(const QString &folder)
{
    QByteArray probe = QFile::encodeName(QDir(folder).filePath(QStringLiteral(".controle-acesso-XXXXXX")));
    const int handle = ::mkostemp(probe.data(), O_CLOEXEC);
    if (handle < 0)
        return errno;
    ::close(handle);
    ::unlink(probe.constData());
    return 0;
}

} // namespace

SingleInstance::SingleInstance(const QString &folder)
    : m_folder(QFileInfo(folder).absoluteFilePath())
    , m_lockPath(QDir(m_folder).filePath(LockFileName))
{
}

SingleInstance::~SingleInstance()
{
    if (m_handle < 0)
        return;
    // Removed while still locked: a station starting meanwhile makes a new one.
    ::unlink(QFile::encodeName(m_lockPath).constData());
    ::close(m_handle);
}

SingleInstance::Claim SingleInstance::claim()
{
    if (m_handle >= 0)
        return Claim::Held;
    const int handle = lockedFile();
    if (handle < 0) {
        m_lockError = errno;
        return m_lockError == EWOULDBLOCK ? Claim::AlreadyRunning : Claim::Unusable;
    }
    // A folder that takes no new file is no station folder, whatever lock it holds.
    if (creationError(m_folder) != 0) {
        ::close(handle);
        return Claim::Unusable;
    }
    // Who holds it, for a person who looks.
    const QByteArray holder = QByteArray::number(QCoreApplication::applicationPid()) + '\n'
                              + QCoreApplication::applicationName().toUtf8() + '\n'
                              + QSysInfo::machineHostName().toUtf8() + '\n';
    if (::ftruncate(handle, 0) != 0
        || ::pwrite(handle, holder.constData(), size_t(holder.size()), 0) != ssize_t(holder.size()))
        qWarning().noquote() << "the lock file" << m_lockPath << "does not name its holder:" << systemReason(errno);
    m_handle = handle;
    return Claim::Held;
}

int SingleInstance::lockedFile() const
{
    const QByteArray path = QFile::encodeName(m_lockPath);
    for (;;) {
        const int handle = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (handle < 0)
            return -1;
        if (::flock(handle, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(handle);
            errno = error;
            return -1;
        }
        struct stat opened;
        struct stat named;
        if (::fstat(handle, &opened) == 0 && ::stat(path.constData(), &named) == 0 && opened.st_dev == named.st_dev
            && opened.st_ino == named.st_ino)
            return handle;
        ::close(handle); // removed by the station that held it, which has ended: try the new name
    }
}

StationError SingleInstance::unusable() const
{
    if (const int error = creationError(m_folder)) {
        return StationError(isMissing(error) ? ErrorNumber::PathNotFound : ErrorNumber::PermissionDenied,
                            QStringLiteral("A pasta da estação %1 não pode ser gravada (%2). A estação grava nela o "
                                           "acesso.ini, o registro de erros e a trava %3: dê ao usuário que executa a "
                                           "estação permissão de gravação nessa pasta, ou indique outra pasta em "
                                           "CONTROLE_ACESSO_DIR.")
                                .arg(m_folder, systemReason(error), LockFileName));
    }
    // The folder takes new files: the lock file in it is what cannot be used.
    return StationError(
        ErrorNumber::PermissionDenied,
        QStringLiteral("A trava %1 não é de uma estação em execução e não pode ser usada (%2). Apague-a "
                       "se nenhuma estação usa essa pasta.")
            .arg(m_lockPath, systemReason(m_lockError)));
}

bool SingleInstance::claimOrTell()
{
    switch (claim()) {
    case Claim::Held:
        return true;
    case Claim::Unusable:
        Startup::fatalBox(unusable());
        return false;
    case Claim::AlreadyRunning:
        break;
    }
    // The running station keeps its screen and its keyboard: what is typed meanwhile is its own.
    QMessageBox box(QMessageBox::Critical, Startup::StationTitle,
                    QStringLiteral("Erro: uma instância do controle de acesso já está em execução. "
                                   "Feche essa instância para poder executar novamente."),
                    QMessageBox::Ok);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.installEventFilter(new CornerPlacement(&box));
    QTimer::singleShot(AlreadyRunningNoticeMs, &box, &QDialog::accept);
    execWithoutFocus(box);
    return false;
}

} // namespace core
