/*
 * Routes every dialog through one file-scope answerer. While an answerer is set, each entry point
 * hands the dialog to it instead of showing the dialog.
 */
#include "core/ModalSeam.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace core {

namespace {
ModalAnswerer modalAnswerer;
}

int execModal(QDialog &dialog)
{
    if (modalAnswerer)
        return modalAnswerer(dialog);
    return dialog.exec();
}

void setModalAnswerer(ModalAnswerer answerer)
{
    modalAnswerer = std::move(answerer);
}

void showWithoutWaiting(std::unique_ptr<QDialog> dialog)
{
    if (modalAnswerer) {
        // The answerer's result is dropped, and the dialog is destroyed when the unique_ptr goes
        // out of scope here.
        modalAnswerer(*dialog);
        return;
    }
    // Ownership is released: the dialog deletes itself on closing, or at quit if it is still open.
    QDialog *shown = dialog.release();
    shown->setAttribute(Qt::WA_DeleteOnClose);
    shown->setWindowModality(Qt::NonModal);
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, shown, [shown] { delete shown; });
    shown->show();
}

int execWithoutFocus(QDialog &dialog)
{
    // These flags are set before the answerer is checked, so an answerer sees the dialog as it
    // would be shown.
    dialog.setWindowModality(Qt::NonModal);
    dialog.setWindowFlag(Qt::WindowDoesNotAcceptFocus);
    dialog.setAttribute(Qt::WA_ShowWithoutActivating);
    if (modalAnswerer)
        return modalAnswerer(dialog);
    QEventLoop loop;
    // The result code from finished() ends the loop and becomes the return value.
    QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::exit);
    dialog.show();
    return loop.exec(QEventLoop::DialogExec);
}

} // namespace core
