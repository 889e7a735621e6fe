#include "core/startup/SingleInstance.h"

#include "core/FileAccess.h"
#include "core/ModalSeam.h"
#include "core/startup/Startup.h"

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
#include <signal.h>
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
    , m_lock(QDir(folder).filePath(LockFileName))
{
    // The lock lives as long as the process; a crashed instance's lock is recognised by its
    // process id, never by its age.
    m_lock.setStaleLockTime(0);
}

SingleInstance::Claim SingleInstance::claim()
{
    if (m_lock.isLocked() || m_lock.tryLock(0))
        return Claim::Held;
    if (m_lock.error() == QLockFile::LockFailedError && heldByLiveProcess())
        return Claim::AlreadyRunning;
    return Claim::Unusable;
}

// A lock whose process is gone stays only where it cannot be removed; its folder is then named.
bool SingleInstance::heldByLiveProcess() const
{
    qint64 pid = 0;
    QString host;
    QString application;
    if (!m_lock.getLockInfo(&pid, &host, &application))
        return false;
    if (!host.isEmpty() && host != QSysInfo::machineHostName())
        return true; // a station of another PC on a shared folder: its process cannot be looked at
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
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
    const int error = openError(m_lock.fileName(), FileUse::Read);
    return StationError(ErrorNumber::PermissionDenied,
                        QStringLiteral("A trava %1 não é de uma estação em execução e não pode ser usada (%2). Apague-a "
                                       "se nenhuma estação usa essa pasta.")
                            .arg(QFileInfo(m_lock.fileName()).absoluteFilePath(),
                                 error ? systemReason(error) : QStringLiteral("conteúdo não reconhecido")));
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
