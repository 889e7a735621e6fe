#include "core/SingleInstance.h"

#include "core/ModalSeam.h"
#include "core/Startup.h"

#include <QDir>
#include <QEvent>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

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

} // namespace

SingleInstance::SingleInstance(const QString &folder) : m_lock(QDir(folder).filePath(LockFileName))
{
    // The lock lives as long as the process; a crashed instance's lock is recognised by its
    // process id, never by its age.
    m_lock.setStaleLockTime(0);
}

bool SingleInstance::claim()
{
    return m_lock.isLocked() || m_lock.tryLock(0);
}

bool SingleInstance::claimOrTell()
{
    if (claim())
        return true;
    // The running station keeps its screen and its keyboard: what is typed meanwhile is its own.
    QMessageBox box(QMessageBox::Critical, Startup::StationTitle,
                    QStringLiteral("Erro: uma instância do controle de acesso já está em execução. "
                                   "Feche essa instância para poder executar novamente."),
                    QMessageBox::Ok);
    box.setWindowFlags(box.windowFlags() | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    box.setAttribute(Qt::WA_ShowWithoutActivating);
    box.installEventFilter(new CornerPlacement(&box));
    QTimer::singleShot(AlreadyRunningNoticeMs, &box, &QDialog::accept);
    execModal(box);
    return false;
}

} // namespace core
