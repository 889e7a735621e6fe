#pragma once

#include <QDialog>
#include <functional>
#include <memory>

namespace core {

// Every modal window of the station opens through execModal(); tests install an answerer
// that inspects the dialog and returns its result without running a nested event loop.
using ModalAnswerer = std::function<int(QDialog &dialog)>;

int execModal(QDialog &dialog);
void setModalAnswerer(ModalAnswerer answerer); // an empty answerer restores QDialog::exec()

// A window shown and not waited for: it stays up until it is closed while the station goes on,
// and goes with the program if nobody closes it. The answerer sees it as it sees a modal one
// (its answer unused), and it is gone when that returns.
void showWithoutWaiting(std::unique_ptr<QDialog> dialog);

// A box that leaves the keyboard where it is, also without a window manager: shown without
// modality (a modal window takes the input focus on showing) and without activation, never
// accepting the focus, and waited for until it closes. The answerer answers it as it answers
// a modal one.
int execWithoutFocus(QDialog &dialog);

} // namespace core
