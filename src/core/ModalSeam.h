#pragma once

#include <QDialog>
#include <functional>

namespace core {

// Every modal window of the station opens through execModal(); tests install an answerer
// that inspects the dialog and returns its result without running a nested event loop.
using ModalAnswerer = std::function<int(QDialog &dialog)>;

int execModal(QDialog &dialog);
void setModalAnswerer(ModalAnswerer answerer); // an empty answerer restores QDialog::exec()

} // namespace core
