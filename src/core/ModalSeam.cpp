#include "core/ModalSeam.h"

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

} // namespace core
